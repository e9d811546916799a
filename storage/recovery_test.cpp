/*
 * Checks the recovery names, the unsaved-changes flag and the recovery write itself. The name
 * cases call recovery_file_name directly, while the others drive a StorageWorld through entries,
 * loads and saves and then ask its storage what it holds. Tests that touch files declare a WorkDir
 * first and use bare relative names. The last test joins the parts: a changed model goes out
 * through write_recovery_file and is loaded into a second world for comparison.
 */
#include "storage/recovery.h"

#include <gtest/gtest.h>

#include "storage/storage_test_world.h"

namespace calvox::testing {
namespace {

TEST(RecoveryFile, NameFromTheModels) {
  struct Case {
    const char* model;
    int n;
    const char* name;
  };
  // For "loan.REC7.qv" with n = 2, the stem "loan.REC7" loses its digits and then ".REC", matched
  // without regard to case, which leaves "loan" to take ".rec2.qv". "loan.record" keeps its whole
  // stem because its last four characters are "cord", not ".rec". For ".rec.qv" nothing is left of
  // the stem, so CALVOX stands in while the extension stays "qv".
  for (Case c :
       {Case{"loan.qv", 1, "loan.rec.qv"}, Case{"loan.qv", 2, "loan.rec2.qv"},
        Case{"examples/loan.QV", 1, "loan.rec.QV"}, Case{"", 1, "CALVOX.rec.QV"},
        Case{"", 3, "CALVOX.rec3.QV"}, Case{"notes", 1, "notes.rec.QV"},
        Case{"dir.d/notes", 1, "notes.rec.QV"}, Case{"a.b.qv", 1, "a.b.rec.qv"},
        // A recovered model gives the names of the one it came from.
        Case{"loan.rec.qv", 1, "loan.rec.qv"}, Case{"loan.REC7.qv", 2, "loan.rec2.qv"},
        Case{"loan.record.qv", 1, "loan.record.rec.qv"}, Case{".rec.qv", 1, "CALVOX.rec.qv"}})
    EXPECT_EQ(recovery_file_name(c.model, c.n), c.name) << c.model << " " << c.n;
  // The tail ".rec12.qv" takes 9 characters, so the stem is cut to kMaxName - 9. The last 11
  // characters are then two of the model's letters and the whole tail, which shows that the number
  // and extension survive the cut.
  const std::string longest = recovery_file_name(std::string(File::kMaxName, 'm') + ".qv", 12);
  EXPECT_EQ(longest.size(), File::kMaxName);
  EXPECT_EQ(longest.substr(longest.size() - 11), "mm.rec12.qv");
}

// Whether the model has changes not saved, through the ways it changes and
// is saved or loaded.
TEST(RecoveryFile, ChangesNotSavedAreThoseNotInTheFile) {
  WorkDir dir;
  StorageWorld w;
  EXPECT_FALSE(w.storage.has_unsaved_changes()) << "an empty model has nothing to lose";
  ASSERT_EQ(w.enter('r', 0, 'r', "a = 2 * b"), "");
  EXPECT_TRUE(w.storage.has_unsaved_changes());
  // The answer is typed ahead, since save_command is called only afterwards.
  w.type("m<Enter>");
  w.storage.save_command(SaveContent::kModel);
  EXPECT_FALSE(w.storage.has_unsaved_changes());
  EXPECT_EQ(w.storage.model_name(), "m.QV");
  w.go('r', 3, 'r');  // moving about is no change
  EXPECT_FALSE(w.storage.has_unsaved_changes());

  // A comment changes nothing a solve needs, and is still a change.
  w.solve_needed = false;
  ASSERT_EQ(w.enter('v', 0, 'c', "the area"), "");
  EXPECT_FALSE(w.solve_needed);
  EXPECT_TRUE(w.storage.has_unsaved_changes());
  w.type("vars<Enter>");
  w.storage.save_command(SaveContent::kVariables);
  EXPECT_TRUE(w.storage.has_unsaved_changes()) << "a variable file is not the model";
  w.type("<Enter>Y");
  w.storage.save_command(SaveContent::kModel);
  EXPECT_FALSE(w.storage.has_unsaved_changes());
  // A solve's result is saved with the model.
  set_computed_value(w.var("a")->cell, 6);
  EXPECT_TRUE(w.storage.has_unsaved_changes());
}

TEST(RecoveryFile, ALoadIntoAnEmptyModelIsNoChangeAMergeIs) {
  WorkDir dir;
  write_file("a.qv", crlf({"QV!2", "=r", "#1", ":r", "a = 1"}));
  write_file("b.qv", crlf({"QV!2", "=r", "#1", ":r", "b = 2"}));
  StorageWorld w;
  ASSERT_TRUE(w.load("a.qv"));
  EXPECT_FALSE(w.storage.has_unsaved_changes());
  EXPECT_EQ(w.storage.model_name(), "a.qv");
  ASSERT_TRUE(w.load("b.qv"));
  EXPECT_TRUE(w.storage.has_unsaved_changes());
  EXPECT_EQ(w.storage.model_name(), "a.qv") << "the model is still the first file's";

  // A unit file merged at start-up does not name the model either.
  write_file("u.qv", crlf({"QV!2", "=u", "#1", ":f", "ft", ":t", "in", ":m", "12"}));
  // A fresh world is needed here: the first one already bears the name "a.qv".
  StorageWorld units_only;
  ASSERT_TRUE(units_only.storage.merge_startup("u.qv"));
  EXPECT_EQ(units_only.storage.model_name(), "");
  EXPECT_FALSE(units_only.storage.has_unsaved_changes());
}

TEST(RecoveryFile, WrittenUnderAFreeNameEvenWithTheBreakFlagSet) {
  WorkDir dir;
  write_file("m.qv", crlf({"QV!2", "=r", "#1", ":r", "a = 1"}));
  // Takes the name for n = 1, so the write must go on to n = 2. The text is a marker, compared
  // again at the end to show that the file was not overwritten.
  write_file("m.rec.qv", "keep");
  std::vector<std::string> variables, rules;
  {
    StorageWorld w;
    ASSERT_TRUE(w.load("m.qv"));
    ASSERT_EQ(w.enter('r', 2, 'r', "c = a + 1"), "");
    ASSERT_EQ(w.enter('v', 0, 'u', "ft"), "");
    // Rows are captured before the write and outlive this world, so the reloaded model is compared
    // with what was in memory.
    variables = w.rows_of('v');
    rules = w.rows_of('r');
    w.break_flag = 1;  // what the termination signal leaves
    const RecoveryOutcome kept = write_recovery_file(w.storage);
    EXPECT_EQ(kept.path, "m.rec2.qv");
    EXPECT_EQ(kept.error, "");
  }
  EXPECT_EQ(read_file("m.rec.qv"), "keep");
  EXPECT_EQ(files_in("."), (std::vector<std::string>{"m.qv", "m.rec.qv", "m.rec2.qv"}));
  StorageWorld back;
  ASSERT_TRUE(back.load("m.rec2.qv")) << back.message_line();
  EXPECT_EQ(back.rows_of('v'), variables);
  EXPECT_EQ(back.rows_of('r'), rules);
}

}  // namespace
}  // namespace calvox::testing
