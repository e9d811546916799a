#pragma once
// The help file: an indexed text file of CR LF lines.
//
// Layout (offsets are byte offsets from the start of the file):
// - Header: six encoded numbers H1..H6. H2 is the offset of the key index,
//   H4 its number of entries, H5 the offset of the help index list.
// - Key index: H4 pairs of lines, a topic key and the encoded offset of its
//   topic record, in ascending key order (compare_topic_keys).
// - Topic record: a decimal count S of sections, S encoded section offsets,
//   a decimal count R of related topics, R pairs of lines (title, encoded
//   offset of its topic record).
// - Section: a decimal count L of text lines, then the L lines.
// - Help index list: a decimal count N, then N pairs of lines (title,
//   encoded offset of its topic record).
//
// An encoded number is the first three characters of a line, each 33 to 96:
// (c0 - 33) * 4096 + (c1 - 33) * 64 + (c2 - 33). A decimal number is an
// optional sign and digits at the start of a line.
//
// Every read reports failure (false) when the file ends early, a read fails,
// a break is pending, or a number line is not a number: the caller treats
// them all as a damaged file.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/file_services.h"
#include "console/text_buffer.h"

namespace calvox {

inline constexpr std::string_view kHelpFileName = "CALVOX.HLP";
// The reserved topic keys: help on the viewer itself, and the topic for a
// key that is not in the index.
inline constexpr std::string_view kHelpOnHelpKey = "!help";
inline constexpr std::string_view kUnknownTopicKey = "/unknown";

// The value of an encoded number line; none when the line does not start
// with three characters in the range 33 to 96.
std::optional<long> decode_number(std::string_view line);

// The order of the key index: bytes compared unsigned, trailing blanks
// ignored, a prefix before the longer key. -1, 0 or 1.
int compare_topic_keys(std::string_view a, std::string_view b);

struct HelpHeader {
  long key_index = 0;
  long key_count = 0;
  long index_list = 0;
};

struct RelatedTopic {
  std::string title;
  long target = 0;
};

struct TopicRecord {
  std::vector<long> sections;
  std::vector<RelatedTopic> related;
};

class HelpFile {
 public:
  // Longer lines are cut and the rest of them skipped.
  static constexpr std::size_t kLineCapacity = 82;
  static constexpr std::size_t kNumberCapacity = 10;
  // What a title may hold (the related-topics lines are 48 columns).
  static constexpr std::size_t kTitleLength = 48;

  explicit HelpFile(FileServices& services) : file_(services) {}

  // False when the file cannot be opened.
  bool open(const std::string& path);
  void close() { file_.close(); }

  bool read_header();
  const HelpHeader& header() const { return header_; }

  // Searches the key index for `key`: the offset of its topic record, or
  // none when the index does not hold it; false when the file is damaged.
  bool find(std::string_view key, std::optional<long>& offset);

  bool seek(long position) { return file_.seek(position) == 1; }
  long tell() const { return file_.tell(); }

  // Reads a topic record at the current position (at least one section).
  bool read_topic(TopicRecord& out);
  // Reads a section's line count (at least one) at the current position.
  bool read_line_count(long& out);
  // Reads the next line into line().
  bool read_text();
  const TextBuffer& line() const { return line_; }
  // Reads an index list entry or a related topic: a title and an offset.
  bool read_entry(std::string& title, long& target);
  bool read_encoded(long& out);
  bool read_decimal(long& out);

 private:
  File file_;
  HelpHeader header_;
  TextBuffer line_{kLineCapacity};
  TextBuffer number_{kNumberCapacity};
};

}  // namespace calvox
