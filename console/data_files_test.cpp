/*
 * Checks the search order for data files in a temporary tree with a working, a program and a share
 * directory, and the lookup of the running program's own path.
 */
#include "console/data_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "console/help_test_file.h"

namespace calvox {
namespace {

namespace fs = std::filesystem;

// Runs in a fresh working directory with a program directory beside it.
class DataFilesTest : public ::testing::Test {
 protected:
  testing::InstalledLayout layout;
  // Both references point into layout, which must therefore be declared before them.
  testing::TempDir& dir = layout.dir;
  const std::string& program = layout.program;
};

TEST_F(DataFilesTest, WorkingDirectoryThenProgramDirectoryThenShare) {
  EXPECT_EQ(find_data_file("CALVOX.HLP", program), std::nullopt);
  EXPECT_EQ(find_data_file("CALVOX.HLP", ""), std::nullopt);

  // Files are added from the least preferred place to the most preferred and none is removed, so
  // each new result proves that its place wins over the earlier ones.
  dir.write("prefix/share/calvox/CALVOX.HLP", "s");
  EXPECT_EQ(find_data_file("CALVOX.HLP", program), dir / "prefix/bin/../share/calvox/CALVOX.HLP");
  dir.write("prefix/bin/CALVOX.HLP", "b");
  EXPECT_EQ(find_data_file("CALVOX.HLP", program), dir / "prefix/bin/CALVOX.HLP");
  dir.write("work/calvox.hlp", "w");
  EXPECT_EQ(find_data_file("CALVOX.HLP", program), "calvox.hlp")
      << "a name differing only in letter case counts";
  dir.write("work/CALVOX.HLP", "W");
  EXPECT_EQ(find_data_file("CALVOX.HLP", program), "CALVOX.HLP");
}

TEST_F(DataFilesTest, TheFirstNameThatExistsIsUsedEvenIfItCannotBeRead) {
  dir.write("prefix/bin/CALVOX.HLP", "b");
  // The link's target does not exist, so the name is there but cannot be opened; the readable copy
  // beside the program must not be chosen instead.
  fs::create_symlink("missing/CALVOX.HLP", "CALVOX.HLP");
  EXPECT_EQ(find_data_file("CALVOX.HLP", program), "CALVOX.HLP");
}

TEST(DataFiles, RunningProgramPath) {
  std::string path = running_program_path();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_TRUE(fs::exists(path));
}

}  // namespace
}  // namespace calvox
