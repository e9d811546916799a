#include "app/unit_library.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "console/help_test_file.h"

namespace calvox {
namespace {

namespace fs = std::filesystem;

// A working directory and an installed program, with the library in
// prefix/share/calvox/units.
class UnitLibraryTest : public ::testing::Test {
 protected:
  testing::InstalledLayout layout;
  // References into layout, which must stay declared before them because members are initialised
  // in declaration order.
  testing::TempDir& dir = layout.dir;
  const std::string& program = layout.program;

  void SetUp() override {
    fs::create_directories(dir / "prefix/share/calvox/units");
    dir.write("prefix/share/calvox/units/length.qv", "QV!2\r\n");
  }
};

TEST_F(UnitLibraryTest, ABareNameNotInTheWorkingDirectoryIsALibraryFile) {
  const std::string installed = dir / "prefix/bin/../share/calvox/units/length.qv";
  EXPECT_EQ(unit_file_path("length", program), installed) << "the extension is added";
  EXPECT_EQ(unit_file_path("length.qv", program), installed);
  EXPECT_EQ(unit_file_path("LENGTH", program), installed) << "letter case does not matter";
  EXPECT_EQ(unit_file_path("mass", program), "mass") << "not in the library: kept as given";
  EXPECT_EQ(unit_file_path("length", ""), "length") << "no program directory";

  // The installed copy stays in place, so this result shows precedence. The steps must keep this
  // order: each adds a copy that wins over the earlier ones.
  fs::create_directories(dir / "prefix/bin/units");
  dir.write("prefix/bin/units/length.qv", "QV!2\r\n");
  EXPECT_EQ(unit_file_path("length", program), dir / "prefix/bin/units/length.qv")
      << "beside the program (the build tree) before share/calvox";
  // This relative path and "work/units" below are the same directory, so the expected result is
  // relative too.
  fs::create_directories("units");
  dir.write("work/units/length.qv", "QV!2\r\n");
  EXPECT_EQ(unit_file_path("length", program), "units/length.qv");
}

TEST_F(UnitLibraryTest, AFileOfTheWorkingDirectoryOrAPathIsUsedAsGiven) {
  dir.write("work/length.QV", "QV!2\r\n");
  EXPECT_EQ(unit_file_path("length", program), "length");
  EXPECT_EQ(unit_file_path("Length.qv", program), "Length.qv") << "a case variant is that file";
  // No such file exists; the "/" alone decides.
  EXPECT_EQ(unit_file_path("./nosuch", program), "./nosuch");
  EXPECT_EQ(unit_file_path("units/length", program), "units/length")
      << "a name with a directory is never looked up in the library";
}

// A directory or a device named as a unit file is refused as what it is,
// unless NAME.QV is there to be loaded.
TEST_F(UnitLibraryTest, ADirectoryOrADeviceIsNoUnitFile) {
  fs::create_directories("sub");
  fs::create_directories("both");
  dir.write("work/both.QV", "QV!2\r\n");
  dir.write("work/plain", "QV!2\r\n");
  const struct {
    std::string path, why;
  } cases[] = {
      {"sub", "sub: a directory, not a unit file"},
      {"/tmp", "/tmp: a directory, not a unit file"},
      {"/dev/null", "/dev/null: not a file (a device or a pipe), so not a unit file"},
      {"both", ""},    // both.QV is loaded
      {"plain", ""},   // a file: its load tells what is wrong
      {"nosuch", ""},  // nothing there: the load says so
  };
  for (const auto& c : cases) EXPECT_EQ(unit_file_refusal(c.path), c.why) << c.path;
}

}  // namespace
}  // namespace calvox
