/*
 * Fills sheets through StorageWorld entries, saves them, and compares the whole file with the
 * expected CR LF lines, once for a full model and once for single-section files.
 */
#include "storage/model_writer.h"

#include <gtest/gtest.h>

#include "storage/storage_test_world.h"

namespace calvox::testing {
namespace {

TEST(ModelWriter, WritesTheDocumentedLayout) {
  WorkDir dir;
  StorageWorld w;
  // This one entry also puts x and y on the variable sheet, as rows 1 and 2, so the entries at
  // index 1 below belong to y.
  ASSERT_EQ(w.enter('r', 0, 'r', "x = y + 1"), "");
  ASSERT_EQ(w.enter('v', 1, 'i', "2"), "");
  ASSERT_EQ(w.enter('v', 1, 'u', "m"), "");
  ASSERT_EQ(w.enter('u', 0, 'f', "m"), "");
  ASSERT_EQ(w.enter('u', 0, 't', "cm"), "");
  ASSERT_EQ(w.enter('u', 0, 'm', "100"), "");
  // One window on the variable sheet, cursor on row 4, column 1, with the
  // subsheet of that row open on its label 2.
  w.ws.windows.window_command('1');
  w.ws.windows.select_sheet('v');
  w.go('v', 3, 'i');
  w.ws.windows.open_subsheet();
  w.label_field('i');
  ASSERT_TRUE(w.save("x.qv"));
  // Row 3 has no object and is absent, while row 4 is saved with an empty name. The window line
  // holds that row as index 3, not 4.
  EXPECT_EQ(read_file("x.qv"),
            crlf({"QV!2", "=v", "#1", ":n", "x",         ":s",
                  "b",    "#2", ":n", "y",  ":v",        "2",
                  ":s",   "i",  ":u", "m",  ":d",        "m",
                  "#4",   ":n", "",   ":s", "b",         "=u",
                  "#1",   ":f", "m",  ":t", "cm",        ":m",
                  "100",  "=r", "#1", ":r", "x = y + 1", "%Tv,f,3,1,0,1,0>t,2,0,0,8,0"}));
}

TEST(ModelWriter, VariableAndUnitFilesHoldOneSection) {
  WorkDir dir;
  StorageWorld w;
  ASSERT_EQ(w.enter('v', 0, 'n', "a"), "");
  ASSERT_EQ(w.enter('v', 1, 'i', "5"), "");  // unnamed
  ASSERT_EQ(w.enter('v', 2, 'n', "b"), "");
  ASSERT_EQ(w.enter('v', 4, 'n', "c"), "");
  ASSERT_EQ(w.enter('u', 1, 'f', "kg"), "");
  ASSERT_EQ(w.enter('u', 1, 't', "g"), "");
  ASSERT_TRUE(w.save("v.qv", SaveContent::kVariables));
  ASSERT_TRUE(w.save("u.qv", SaveContent::kUnits));
  // Index 1 has a value but no name, so it is dropped; indexes 0, 2 and 4 keep their places as #1,
  // #3 and #5.
  EXPECT_EQ(read_file("v.qv"), crlf({"QV!2", "=v", "#1", ":n", "a", ":s", "b", "#3", ":n", "b",
                                     ":s", "b", "#5", ":n", "c", ":s", "b"}));
  EXPECT_EQ(read_file("u.qv"), crlf({"QV!2", "=u", "#2", ":f", "kg", ":t", "g"}));
}

}  // namespace
}  // namespace calvox::testing
