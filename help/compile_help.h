#pragma once
// The help file builder: compiles the help source (help/*.txt) into the
// indexed help file CALVOX.HLP that the help viewer reads.
//
// Source: printable ASCII lines. Directives at column 1:
//   @topic KEY [KEY ...]  starts a topic; each key (1 to 8 bytes) indexes it
//   @title TEXT           the topic's title (1 to 48 characters), once
//   @page                 ends the current section and starts the next
//   @see KEY [TITLE]      a related topic, after the topic's text
//   @# ...                a comment
// Every other line is a text line of at most 49 characters.
//
// Help file (lines end in CR LF; an encoded number is three characters
// 33..96 worth (c0-33)*4096 + (c1-33)*64 + (c2-33); counts are decimal):
//   six header lines H1..H6, encoded: H1 the format version (1), H2 the
//     offset of the key index, H3 the number of topics, H4 the number of
//     keys, H5 the offset of the help index list, H6 the offset of the first
//     topic record;
//   the key index: per key, in ascending byte order, the key and the encoded
//     offset of its topic record;
//   the help index list: the number of topics, then per topic, sorted by
//     title ignoring letter case, its title and encoded record offset;
//   per topic, in source order, its record (the number of sections, their
//     encoded offsets, the number of related topics, per related topic its
//     title and encoded record offset) followed by its sections (the number
//     of lines, then the lines).

#include <string>
#include <vector>

namespace calvox::help {

// Limits of the help file and of the viewer that shows it.
inline constexpr int kMaxKeyLength = 8;
inline constexpr int kMaxTitleLength = 48;
inline constexpr int kMaxLineLength = 49;
inline constexpr int kMaxSections = 19;
inline constexpr int kMaxRelated = 21;               // links on one page
inline constexpr int kRelatedColumns = 48;           // width of the related-topics area
inline constexpr int kMaxRelatedLines = 3;           // its height
inline constexpr int kMaxSectionLines = 32767;       // a 16-bit count
inline constexpr long kOffsetLimit = 64L * 64 * 64;  // encoded numbers are 0..262143
inline constexpr int kFormatVersion = 1;

struct SourceFile {
  std::string name;  // used in error messages
  std::string text;
};

struct BuildResult {
  std::string file;                 // the help file; empty when there are errors
  std::vector<std::string> errors;  // "FILE:LINE: message", in the order found
  bool ok() const { return errors.empty(); }
};

// Compiles the sources, read in the order given as one stream.
BuildResult compile_help(const std::vector<SourceFile>& sources);

// The three-character encoding of n (0 <= n < kOffsetLimit).
std::string encode_number(long n);

}  // namespace calvox::help
