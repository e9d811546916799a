/*
 * Tests the line parser from a table, and the file reader on real files in a temporary working
 * directory. The fixture holds the four target flags at their starting values, and each file test
 * writes a file or leaves it absent, reads it and compares the flags. Together the tests cover
 * which lines are skipped, applied or rejected, and what remains applied after a rejection.
 */
#include "app/config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace calvox {
namespace {

using Kind = ConfigLine::Kind;
using S = ConfigSetting;

TEST(ConfigFile, Lines) {
  struct Case {
    const char* line;
    Kind kind;
    S setting;
    bool value;
  };
  const Case cases[] = {
      {"", Kind::kIgnored, S::kKeyHints, false},
      {"    ", Kind::kIgnored, S::kKeyHints, false},
      {"1 colour: N", Kind::kIgnored, S::kKeyHints, false},
      {"* Bottom line: Q", Kind::kIgnored, S::kKeyHints, false},
      {"Use colour: N", Kind::kSetting, S::kColourSet, false},
      {"  umbrella:y", Kind::kSetting, S::kColourSet, true},
      {"Bottom line:   Yes", Kind::kSetting, S::kKeyHints, true},
      {"B: n", Kind::kSetting, S::kKeyHints, false},
      {"Slow screen: Y", Kind::kSetting, S::kSnowAvoidance, true},
      {"solid lines: n", Kind::kSetting, S::kLineCharacters, false},
      {"Iteration extended: N", Kind::kSetting, S::kExtendedIteration, false},
      {"iterate:y", Kind::kSetting, S::kExtendedIteration, true},
      {"I: extended", Kind::kInvalid, S::kKeyHints, false},
      {"SO Y", Kind::kInvalid, S::kLineCharacters, false},  // no colon: the value is at the end
      {"B", Kind::kInvalid, S::kKeyHints, false},
      {"B: maybe", Kind::kInvalid, S::kKeyHints, false},
      {"X: Y", Kind::kInvalid, S::kKeyHints, false},
      {"SX: Y", Kind::kInvalid, S::kKeyHints, false},
      {"S", Kind::kInvalid, S::kKeyHints, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ConfigLine got = parse_config_line(c.line);
    EXPECT_EQ(got.kind, c.kind);
    // For ignored and invalid lines only the kind is checked, so the setting and value in those
    // rows of the table are placeholders.
    if (c.kind != Kind::kSetting) continue;
    EXPECT_EQ(got.setting, c.setting);
    EXPECT_EQ(got.value, c.value);
  }
}

// Changes the working directory of the whole process, because the reader is given no path. Tests
// using it therefore cannot run side by side in one process.
class ConfigFileRead : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("calvox_config_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The directory name includes the test's name, which keeps one test's file out of another's.
    std::filesystem::create_directories(dir_);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // Leaves the directory before deleting it, as some platforms refuse to remove the current one.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  // Binary mode keeps the line ends as the test spells them. The temporary stream closes at the
  // end of the statement, so the text is in the file before a read.
  void write(const char* text) { std::ofstream("calvox.cfg", std::ios::binary) << text; }
  bool read() { return read_configuration(files_, {colour_, key_hints_, plain_lines_, extended_}); }

  FileServices files_;
  // These start opposite to what the valid file asks for, so each applied line shows as a change.
  bool colour_ = true;
  bool key_hints_ = true;
  bool plain_lines_ = false;
  bool extended_ = true;

 private:
  std::filesystem::path dir_;
  std::filesystem::path old_;
};

TEST_F(ConfigFileRead, AbsentFileChangesNothing) {
  EXPECT_TRUE(read());
  EXPECT_TRUE(colour_);
  EXPECT_TRUE(key_hints_);
  EXPECT_FALSE(plain_lines_);
  EXPECT_TRUE(extended_);
}

TEST_F(ConfigFileRead, ValidFileAppliesEveryLine) {
  // The note and the empty line are skipped. The "Slow screen" line has no flag to check; it only
  // must not stop the read.
  write(
      "* my settings\r\n\r\nUse colour: n\r\nBottom line: N\r\nSolid lines: N\r\nSlow screen: "
      "y\r\nIteration extended: N\r\n");
  EXPECT_TRUE(read());
  EXPECT_FALSE(extended_);
  EXPECT_FALSE(colour_);
  EXPECT_FALSE(key_hints_);
  EXPECT_TRUE(plain_lines_);
}

TEST_F(ConfigFileRead, FirstInvalidLineStopsTheRead) {
  // "X" is a letter that names no setting, so the line is invalid, where a leading "*" would have
  // been skipped.
  write("Bottom line: N\nX-ray: Y\nUse colour: N\n");
  EXPECT_FALSE(read());
  EXPECT_FALSE(key_hints_);  // applied before the bad line
  EXPECT_TRUE(colour_);      // after it: not read
}

}  // namespace
}  // namespace calvox
