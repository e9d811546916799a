/*
 * Compiles small sources held in strings and checks either the bytes that come out or the exact
 * place and wording of the errors. Built files are read back by following their stored offsets, so
 * a wrong offset shows up as wrong text. Most tests put a valid file with the required topics in
 * front of their own text, which leaves the text under test as the one source of errors.
 */
#include "help/compile_help.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace calvox::help {
namespace {

// The two topics every help file needs, in a file of their own.
const SourceFile kRequired{"base.txt",
                           "@topic !help\n@title Using help\nPgDn pages.\n"
                           "@topic /unknown\n@title No help here\nNothing.\n"};

// The required topics come first, so line numbers in t.txt still start at 1. Text placed before
// the first @topic of t.txt would join the /unknown topic instead of failing.
std::vector<SourceFile> with_required(std::string text) {
  return {kRequired, SourceFile{"t.txt", std::move(text)}};
}

// A reader of the built file, written from the layout alone.
class Reader {
 public:
  explicit Reader(std::string bytes) : bytes_(std::move(bytes)) {}

  // The line starting at offset `at`; `at` moves past its CR LF.
  std::string line(long& at) const {
    // The search is for the CR LF pair, so a lone LF does not end a line.
    const std::size_t end = bytes_.find("\r\n", static_cast<std::size_t>(at));
    EXPECT_NE(end, std::string::npos) << "no CR LF after offset " << at;
    // EXPECT_NE records the failure but goes on, so this return keeps substr() from running with
    // npos. The offset stays where it was.
    if (end == std::string::npos) return {};
    std::string s = bytes_.substr(static_cast<std::size_t>(at), end - static_cast<std::size_t>(at));
    at = static_cast<long>(end) + 2;
    return s;
  }
  // Undoes the three-digit encoding: "!!?" is 0, 0, 30 and gives 30. A line that is too short
  // yields -1 after the failed expectation.
  long encoded(long& at) const {
    std::string s = line(at);
    EXPECT_EQ(s.size(), 3u);
    for (char c : s) EXPECT_TRUE(c >= 33 && c <= 96) << "encoded character " << int(c);
    return s.size() < 3 ? -1 : (s[0] - 33) * 4096L + (s[1] - 33) * 64L + (s[2] - 33);
  }
  // std::stoi throws on an empty or non-numeric line, which also fails the test.
  int decimal(long& at) const { return std::stoi(line(at)); }

  struct Topic {
    std::vector<std::vector<std::string>> sections;
    std::vector<std::pair<std::string, long>> related;
  };
  // The offset is taken by value, so the caller's copy does not move.
  Topic topic(long at) const {
    Topic t;
    const int s = decimal(at);
    std::vector<long> offsets;
    for (int i = 0; i < s; ++i) offsets.push_back(encoded(at));
    const int r = decimal(at);
    for (int i = 0; i < r; ++i) {
      // The title is read in a statement of its own because both reads move the offset, and the
      // order in which call arguments are evaluated is not fixed. keys() and index() do the same.
      std::string title = line(at);
      t.related.emplace_back(title, encoded(at));
    }
    // Each section is reached through its stored offset, not by reading on after the record, so
    // the offsets themselves are tested. The loop variable is a copy that moves along the lines.
    for (long o : offsets) {
      const int n = decimal(o);
      std::vector<std::string> lines;
      for (int i = 0; i < n; ++i) lines.push_back(line(o));
      t.sections.push_back(lines);
    }
    return t;
  }

  // Key index and help index from the header.
  std::vector<std::pair<std::string, long>> keys() const {
    long at = 0;
    std::vector<long> h;
    for (int i = 0; i < 6; ++i) h.push_back(encoded(at));
    // The second header number locates the key index and the fourth says how many entries it has;
    // the index carries no count of its own.
    long p = h[1];
    std::vector<std::pair<std::string, long>> out;
    for (long i = 0; i < h[3]; ++i) {
      std::string k = line(p);
      out.emplace_back(k, encoded(p));
    }
    return out;
  }
  std::vector<std::pair<std::string, long>> index() const {
    // Skips four header lines of 5 bytes to reach the fifth, the offset of the help index list.
    long at = 4 * 5;
    long p = encoded(at);
    std::vector<std::pair<std::string, long>> out;
    // Unlike the key index, this list starts with its own decimal count.
    const int n = decimal(p);
    for (int i = 0; i < n; ++i) {
      std::string title = line(p);
      out.emplace_back(title, encoded(p));
    }
    return out;
  }

 private:
  std::string bytes_;
};

// The values sit where a digit carries: 64 is 0, 1, 0 and 4096 is 1, 0, 0. The largest, 262143, is
// 63 three times, and 63 + 33 is the backquote.
TEST(CompileHelp, EncodesNumbersInThreeCharacters) {
  EXPECT_EQ(encode_number(0), "!!!");
  EXPECT_EQ(encode_number(64), "!\"!");
  EXPECT_EQ(encode_number(4096), "\"!!");
  EXPECT_EQ(encode_number(4096 + 2 * 64 + 3), "\"#$");
  EXPECT_EQ(encode_number(kOffsetLimit - 1), "```");
}

// The source mixes the cases the layout must handle: two keys on one topic, blank lines around and
// inside text, two sections, a link to a later topic without a title and one with its own.
TEST(CompileHelp, BuildsTheIndexedLayout) {
  BuildResult r =
      compile_help(with_required("@# a comment\n"
                                 "\n"
                                 "@topic c41 c4\n"
                                 "@title beta topic\n"
                                 "\n"
                                 "  indented line   \n"
                                 "\n"
                                 "second line\n"
                                 "\n"
                                 "@page\n"
                                 "page two\n"
                                 "@see c5\n"
                                 "@see !help Help on help\n"
                                 "\n"
                                 "@topic c5\n"
                                 "@title Alpha topic\n"
                                 "only line\n"));
  ASSERT_TRUE(r.ok()) << r.errors.front();
  Reader file(r.file);

  long at = 0;
  std::vector<long> header;
  for (int i = 0; i < 6; ++i) header.push_back(file.encoded(at));
  EXPECT_EQ(header[0], kFormatVersion);
  // Six encoded lines of 5 bytes each.
  EXPECT_EQ(header[1], 30) << "the key index follows the header";
  // Two topics from base.txt and two from t.txt, while c41 and c4 share a topic and so make five
  // keys.
  EXPECT_EQ(header[2], 4) << "topics";
  EXPECT_EQ(header[3], 5) << "keys";

  const auto keys = file.keys();
  std::vector<std::string> names;
  for (const auto& [k, o] : keys) names.push_back(k);
  // The source names c41 before c4, so this order can only come from sorting.
  EXPECT_EQ(names, (std::vector<std::string>{"!help", "/unknown", "c4", "c41", "c5"}))
      << "byte order, a prefix first";
  std::map<std::string, long> offset(keys.begin(), keys.end());
  EXPECT_EQ(offset["c4"], offset["c41"]) << "both keys index one topic";
  // base.txt is read first, so its first topic is also the first record.
  EXPECT_EQ(offset["!help"], header[5]) << "records in source order";

  Reader::Topic beta = file.topic(offset["c4"]);
  ASSERT_EQ(beta.sections.size(), 2u);
  EXPECT_EQ(beta.sections[0], (std::vector<std::string>{"  indented line", "", "second line"}))
      << "outer blank lines dropped, leading blanks kept, trailing blanks dropped";
  EXPECT_EQ(beta.sections[1], (std::vector<std::string>{"page two"}));
  ASSERT_EQ(beta.related.size(), 2u);
  // The link to c5 has no title, so it shows that of its target, which is defined further down.
  EXPECT_EQ(beta.related[0], std::make_pair(std::string("Alpha topic"), offset["c5"]));
  EXPECT_EQ(beta.related[1], std::make_pair(std::string("Help on help"), offset["!help"]));

  std::vector<std::string> titles;
  for (const auto& [title, o] : file.index()) {
    titles.push_back(title);
    // Each offset in the index must lead to a readable record with at least one section.
    EXPECT_EQ(file.topic(o).sections.empty(), false);
  }
  EXPECT_EQ(titles,
            (std::vector<std::string>{"Alpha topic", "beta topic", "No help here", "Using help"}))
      << "sorted ignoring letter case";
  // The first LF of the file must be the one in the first CR LF pair.
  EXPECT_EQ(r.file.find('\n'), r.file.find("\r\n") + 1) << "lines end in CR LF";
}

TEST(CompileHelp, RejectsMalformedSource) {
  // One bad source with the place and a part of the text of its first error; further errors are
  // not compared.
  struct Case {
    const char* what;
    std::string text;
    const char* where;    // "t.txt:LINE"
    const char* message;  // part of the message
  };
  const std::string long_line(kMaxLineLength + 1, 'x');
  const std::string long_title(kMaxTitleLength + 1, 't');
  std::string twenty_sections = "@topic a\n@title A\n";
  for (int i = 0; i < 20; ++i) twenty_sections += (i ? "@page\n" : "") + std::string("text\n");
  const Case cases[] = {
      {"line too long", "@topic a\n@title A\n" + long_line + "\n", "t.txt:3", "at most 49"},
      {"49 characters and trailing blanks are fine, then a long line",
       "@topic a\n@title A\n" + std::string(49, 'x') + "   \n" + long_line + "\n", "t.txt:4",
       "50 characters"},
      {"title too long", "@topic a\n@title " + long_title + "\ntext\n", "t.txt:2", "at most 48"},
      {"related title too long", "@topic a\n@title A\ntext\n@see a " + long_title + "\n", "t.txt:4",
       "at most 48"},
      {"missing @title", "@topic a\ntext\n", "t.txt:1", "no @title"},
      {"second @title", "@topic a\n@title A\n@title B\ntext\n", "t.txt:3", "second @title"},
      {"20 sections", twenty_sections, "t.txt:40", "at most 19 sections"},
      {"empty section", "@topic a\n@title A\ntext\n@page\n\n@topic b\n@title B\nx\n", "t.txt:4",
       "section 2 has no text"},
      {"unknown @see key", "@topic a\n@title A\ntext\n@see nothere\n", "t.txt:4",
       "\"nothere\", which no topic has"},
      {"@see without key", "@topic a\n@title A\ntext\n@see\n", "t.txt:4", "needs a key"},
      {"duplicate key", "@topic a\n@title A\ntext\n@topic b a\n@title B\ntext\n", "t.txt:4",
       "duplicate key \"a\" (first used at t.txt:1)"},
      {"duplicate of a key in another file", "@topic !help\n@title A\ntext\n", "t.txt:1",
       "first used at base.txt:1"},
      {"key too long", "@topic abcdefghi\n@title A\ntext\n", "t.txt:1", "longer than 8"},
      {"@topic without key", "@topic\n@title A\ntext\n", "t.txt:1", "at least one key"},
      {"non-ASCII byte", "@topic a\n@title A\ncaf\xc3\xa9\n", "t.txt:3", "byte 195"},
      {"tab", "@topic a\n@title A\n\tindented\n", "t.txt:3", "byte 9"},
      {"carriage return", "@topic a\n@title A\ntext\r\n", "t.txt:3", "byte 13"},
      {"empty topic", "@topic a\n@title A\n\n\n@topic b\n@title B\ntext\n", "t.txt:1", "no text"},
      {"topic with only related topics", "@topic a\n@title A\n@see !help\n", "t.txt:1", "no text"},
      {"text after @see", "@topic a\n@title A\ntext\n@see !help\nmore\n", "t.txt:5",
       "text after @see"},
      {"@page after @see", "@topic a\n@title A\ntext\n@see !help\n@page\nmore\n", "t.txt:5",
       "@page after @see"},
      {"unknown directive", "@topic a\n@title A\n@tilte B\ntext\n", "t.txt:3",
       "unknown directive @tilte"},
      {"related topics over three lines",
       "@topic a\n@title " + std::string(30, 'a') + "\ntext\n@see a\n@see a\n@see a\n@see a\n",
       "t.txt:7", "more than 3 lines"},
      {"more than 21 related topics",
       [] {
         std::string s = "@topic a\n@title A\ntext\n";
         for (int i = 0; i < 22; ++i) s += "@see a\n";
         return s;
       }(),
       "t.txt:25", "at most 21 related"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuildResult r = compile_help(with_required(c.text));
    // Must stop the case here, since front() on an empty list is undefined.
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.file.empty());
    const std::string& e = r.errors.front();
    // The place is cut at the first colon followed by a blank; the colon between file and line has
    // none.
    EXPECT_EQ(e.substr(0, e.find(": ")), c.where) << e;
    EXPECT_NE(e.find(c.message), std::string::npos) << e;
  }
}

TEST(CompileHelp, NeedsATopicBeforeAnyText) {
  // The files are one stream: text at the start of a later file belongs to
  // the last topic of the file before.
  std::vector<SourceFile> first = {SourceFile{"t.txt", "\nstray\n@title T\n"}, kRequired};
  BuildResult r = compile_help(first);
  // The blank first line is not an error, and the required topics that follow add none.
  ASSERT_EQ(r.errors.size(), 2u);
  EXPECT_EQ(r.errors[0], "t.txt:2: text before the first @topic");
  EXPECT_EQ(r.errors[1], "t.txt:3: @title before the first @topic");
  // The text continues /unknown, the last topic of base.txt.
  EXPECT_TRUE(compile_help({kRequired, SourceFile{"t.txt", "more for /unknown\n"}}).ok());
}

TEST(CompileHelp, RelatedTopicsFillThreeLinesExactly) {
  // Titles of 14 characters: three per line (14 + 3 + 14 + 3 + 14 = 48), so
  // nine fit in three lines and the tenth does not.
  std::string text = "@topic a\n@title " + std::string(14, 'a') + "\ntext\n";
  for (int i = 0; i < 9; ++i) text += "@see a\n";
  EXPECT_TRUE(compile_help(with_required(text)).ok());
  // The tenth title opens a fourth line.
  EXPECT_FALSE(compile_help(with_required(text + "@see a\n")).ok());
}

TEST(CompileHelp, RequiresTheHelpAndUnknownTopics) {
  BuildResult r = compile_help({SourceFile{"only.txt", "@topic !help\n@title H\ntext\n"}});
  // The source is otherwise valid, so the check for required keys is reached and misses just one.
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0], "only.txt:3: no topic has the required key /unknown");
}

TEST(CompileHelp, ReportsEveryErrorOfTheSource) {
  BuildResult r =
      compile_help(with_required("@topic a\n" + std::string(60, 'x') + "\n\xff\n@topic b\n"));
  std::vector<std::string> expected = {
      "t.txt:2: line is 60 characters long; at most 49 fit",
      "t.txt:3: byte 255 is not printable ASCII (32 to 126)",
      "t.txt:1: topic has no @title",
      "t.txt:1: topic has no text",
      "t.txt:4: topic has no @title",
      "t.txt:4: topic has no text",
  };
  EXPECT_EQ(r.errors, expected);
}

// A section takes 4 + 40 * 51 = 2044 bytes and a topic 102 + 19 * 2044 = 38938. Six topics stay
// below 262144; the seventh starts below it too, but its last section starts above it.
TEST(CompileHelp, RejectsAFileWhoseOffsetsOutgrowTheEncoding) {
  // Topics of 19 sections of 40 full lines: about 40 KB each.
  auto topics = [](int count) {
    std::string s;
    for (int t = 0; t < count; ++t) {
      s += "@topic t" + std::to_string(t) + "\n@title T" + std::to_string(t) + "\n";
      for (int p = 0; p < 19; ++p) {
        if (p) s += "@page\n";
        for (int l = 0; l < 40; ++l) s += std::string(49, 'x') + "\n";
      }
    }
    return s;
  };
  EXPECT_TRUE(compile_help(with_required(topics(6))).ok());
  BuildResult r = compile_help(with_required(topics(7)));
  // Layout stops at the first topic that is too far out, so there is one error.
  ASSERT_EQ(r.errors.size(), 1u);
  const int line_of_seventh = 1 + 6 * (2 + 18 + 19 * 40);
  EXPECT_EQ(r.errors[0].substr(0, r.errors[0].find(": ")),
            "t.txt:" + std::to_string(line_of_seventh));
  EXPECT_NE(r.errors[0].find("below 262144"), std::string::npos) << r.errors[0];
}

}  // namespace
}  // namespace calvox::help
