/*
 * Checks the help file reader against files that build_help makes in memory and the fixture writes
 * to a temporary directory. The expected offsets come from the same HelpImage as the bytes, so
 * nothing is hard-coded. Damage is made by patching or cutting those bytes before opening them,
 * and must show up as a failed read.
 */
#include "console/help_file.h"

#include <gtest/gtest.h>

#include "console/help_test_file.h"

namespace calvox {
namespace {

using testing::build_help;
using testing::HelpImage;
using testing::TempDir;
using testing::TopicSource;

// The cases sit on the edges of the range 33 to 96: a blank is 32 and 'a' is 97, so both are
// refused, while three backquotes (96) give the largest value, 63 * 4096 + 63 * 64 + 63 = 262143.
// Text after the third character is ignored.
TEST(HelpFile, EncodedNumbers) {
  struct Case {
    std::string_view line;
    std::optional<long> value;
  } cases[] = {
      {"!!!", 0},
      {"!!\"", 1},
      {"!\"!", 64},
      {"\"!!", 4096},
      {"```", 262143},
      {"!!&rest", 5},
      {"!!", std::nullopt},
      {"", std::nullopt},
      {" !!", std::nullopt},
      {"!!a", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_number(c.line), c.value) << c.line;
  for (long v : {0L, 63L, 64L, 4095L, 100000L, 262143L})
    EXPECT_EQ(decode_number(testing::encode_number(v)), v);
}

// The \x80 case fails if bytes are compared as signed characters, since 0x80 would then sort
// before 'z'.
TEST(HelpFile, KeyOrder) {
  struct Case {
    std::string_view a, b;
    int order;
  } cases[] = {
      {"e60", "e60", 0},         {"e60  ", "e60", 0}, {"e6", "e60", -1},
      {"e60", "e6", 1},          {"e7", "e60", 1},    {"c419", "e60", -1},
      {"!help", "/unknown", -1}, {"\x80", "z", 1},    {"pvv", "pvvs", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(compare_topic_keys(c.a, c.b), c.order) << c.a << " " << c.b;
}

class HelpFileTest : public ::testing::Test {
 protected:
  // Declared first and so destroyed last: the directory outlives the file object that reads from
  // it.
  TempDir dir;
  FileServices services;
  HelpFile file{services};

  // May be called repeatedly in one test, since HelpFile::open closes the previous file. A failed
  // ASSERT leaves this helper but not the calling test.
  void open(const std::string& bytes) {
    ASSERT_TRUE(file.open(dir.write("CALVOX.HLP", bytes)));
    ASSERT_TRUE(file.read_header());
  }
  // An absent key comes back as nullopt, while a damaged index fails the expectation.
  std::optional<long> find(std::string_view key) {
    std::optional<long> offset;
    EXPECT_TRUE(file.find(key, offset)) << key;
    return offset;
  }
};

TEST_F(HelpFileTest, FindsKeysAndStopsAtTheFirstLargerKey) {
  HelpImage image = build_help({
      {{"c419"}, "Storage", {{"s"}}},
      {{"e60", "e6x"}, "Numbers", {{"n"}}},
      {{"e703"}, "Zero", {{"z"}}},
  });
  open(image.bytes);
  EXPECT_EQ(find("e60"), image.topic["e60"]);
  EXPECT_EQ(find("e6x"), image.topic["e60"]) << "a second key of the same topic";
  EXPECT_EQ(find("e703"), image.topic["e703"]);
  EXPECT_EQ(find("c419 "), image.topic["c419"]) << "trailing blanks are ignored";
  EXPECT_EQ(find("e6"), std::nullopt) << "a prefix sorts before the longer key";
  EXPECT_EQ(find("e61"), std::nullopt);
  EXPECT_EQ(find("zzz"), std::nullopt);

  // The search stops at the first key larger than the one looked for, so a
  // key out of order behind it is not reached.
  HelpImage unsorted = build_help({{{"a"}, "A", {{"a"}}}, {{"c"}, "C", {{"c"}}}});
  // The key index is written ahead of the topic records, so the first match is the key and not the
  // section line with the same text.
  std::size_t at = unsorted.bytes.find("\r\nc\r\n");
  unsorted.bytes[at + 2] = 'b';
  unsorted.bytes.replace(unsorted.bytes.find("\r\na\r\n") + 2, 1, "d");  // keys d, b
  open(unsorted.bytes);
  EXPECT_EQ(find("b"), std::nullopt);
  EXPECT_EQ(find("d"), unsorted.topic["a"]);
}

TEST_F(HelpFileTest, ReadsTopicRecordsAndEntries) {
  HelpImage image = build_help({
      {{"x"}, "Topic X", {{"one", "two"}, {"three"}}, {{"y", ""}, {"y", "Other title"}}},
      {{"y"}, "Topic Y", {{"y"}}},
  });
  open(image.bytes);
  ASSERT_TRUE(file.seek(image.topic["x"]));
  TopicRecord record;
  ASSERT_TRUE(file.read_topic(record));
  EXPECT_EQ(record.sections, image.sections["x"]);
  ASSERT_EQ(record.related.size(), 2u);
  // The description gave an empty title, which build_help replaces with the title of the topic
  // pointed to.
  EXPECT_EQ(record.related[0].title, "Topic Y");
  EXPECT_EQ(record.related[1].title, "Other title");
  EXPECT_EQ(record.related[1].target, image.topic["y"]);

  ASSERT_TRUE(file.seek(record.sections[0]));
  long lines = 0;
  ASSERT_TRUE(file.read_line_count(lines));
  EXPECT_EQ(lines, 2);
  ASSERT_TRUE(file.read_text());
  EXPECT_EQ(file.line().view(), "one");

  ASSERT_TRUE(file.seek(file.header().index_list));
  long count = 0;
  ASSERT_TRUE(file.read_decimal(count));
  EXPECT_EQ(count, 2);
  std::string title;
  long target = 0;
  ASSERT_TRUE(file.read_entry(title, target));
  EXPECT_EQ(title, "Topic X");
  EXPECT_EQ(target, image.topic["x"]);
}

TEST_F(HelpFileTest, DamageIsReportedNotFollowed) {
  HelpImage image = build_help({{{"x"}, "X", {{"line"}}}});

  testing::patch(image, image.topic["x"], "0");  // a topic without sections
  open(image.bytes);
  TopicRecord record;
  ASSERT_TRUE(file.seek(image.topic["x"]));
  EXPECT_FALSE(file.read_topic(record));

  HelpImage empty_section = build_help({{{"x"}, "X", {{"line"}}}});
  testing::patch(empty_section, empty_section.sections["x"][0], "0");
  open(empty_section.bytes);
  long lines = 0;
  ASSERT_TRUE(file.seek(empty_section.sections["x"][0]));
  EXPECT_FALSE(file.read_line_count(lines));

  // The key index names an offset past the end of the file.
  HelpImage far = build_help({{{"x"}, "X", {{"line"}}}});
  // Skips the key line, "x" and CR LF, to reach its offset line. Seeking past the end still
  // succeeds; the damage shows at the first read there.
  testing::patch(far, far.key_index + 3, testing::encode_number(262143));
  open(far.bytes);
  std::optional<long> offset;
  ASSERT_TRUE(file.find("x", offset));
  ASSERT_TRUE(file.seek(*offset));
  EXPECT_FALSE(file.read_topic(record));

  // Cut short inside the header, and inside the key index.
  HelpFile cut(services);
  // Twelve bytes hold two five-byte header lines and two characters of the third. The patch made
  // to this image above lies at offset 38, beyond both cuts.
  ASSERT_TRUE(cut.open(dir.write("cut1", image.bytes.substr(0, 12))));
  EXPECT_FALSE(cut.read_header());
  HelpFile cut2(services);
  // The 30-byte header and the three-byte key line survive, so the key matches but its offset line
  // is missing.
  ASSERT_TRUE(cut2.open(dir.write("cut2", image.bytes.substr(0, 33))));
  ASSERT_TRUE(cut2.read_header());
  EXPECT_FALSE(cut2.find("x", offset));

  // A count line that is not a number.
  HelpImage letters = build_help({{{"x"}, "X", {{"line"}}}});
  testing::patch(letters, letters.topic["x"], "a");
  open(letters.bytes);
  ASSERT_TRUE(file.seek(letters.topic["x"]));
  EXPECT_FALSE(file.read_topic(record));
}

TEST_F(HelpFileTest, ReadsFailWhileABreakIsPending) {
  std::atomic<int> flag{0};
  FileServices with_break(&flag);
  HelpFile f(with_break);
  ASSERT_TRUE(f.open(dir.write("h", build_help({{{"x"}, "X", {{"line"}}}}).bytes)));
  // Raised after opening, so the failure comes from the header read.
  flag = 1;
  EXPECT_FALSE(f.read_header());
}

}  // namespace
}  // namespace calvox
