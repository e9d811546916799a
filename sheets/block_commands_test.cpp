#include "sheets/block_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/key_script.h"
#include "console/messages.h"
#include "sheets/model_test_world.h"
#include "sheets/sheet_commands.h"

namespace calvox {
namespace {

using testing::ModelWorld;
using testing::TestField;

// ---- Moving rows in a table ----

// A table whose rows are the letters of `rows` ('.' is an empty slot): row
// objects at the letter's place in an array.
struct LetterTable {
  explicit LetterTable(std::string_view rows) {
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i] != '.')
        set_row(&table, &letters[static_cast<unsigned char>(rows[i])], static_cast<int>(i));
  }
  std::string text() {
    std::string s;
    for (int i = 0; i <= last_row(&table); ++i) {
      auto* c = get_row(&table, i).as<TestRow>();
      s += c ? static_cast<char>(c - letters) : '.';
    }
    return s;
  }
  RowTable table;
  TestRow letters[256] = {};
};

TEST(MoveRowRange, RangeEndsUpStartingAtTheDestination) {
  struct Case {
    const char* rows;
    int first, last, destination, limit;
    const char* after;
    int result;
  };
  const Case cases[] = {
      // Rows 2 and 3 to row 7, and back (1-based rows; indexes here).
      {"abcdefghij", 1, 2, 6, 32, "adefghbcij", 0},
      {"adefghbcij", 6, 7, 1, 32, "abcdefghij", 0},
      {"abcdefghij", 0, 0, 9, 32, "bcdefghija", 0},
      {"abcdefghij", 9, 9, 0, 32, "jabcdefghi", 0},
      // A destination inside the range moves it by the difference.
      {"abcdef", 1, 3, 2, 32, "aebcdf", 0},
      // Past the last row: the range moves into empty rows, leaving a gap.
      {"abc", 0, 1, 4, 32, "c...ab", 0},
      {"abcdef", 2, 2, 2, 32, "abcdef", 0},
      // Rows needed at or past the limit: nothing moves.
      {"abc", 0, 1, 23, 24, "abc", Msg::kNotEnoughRows},
      {"abc", 0, 1, 21, 24, "c....................ab", 0},
      {"abcdefghijklmnopqrstuvwx", 5, 6, 1, 24, "abcdefghijklmnopqrstuvwx", Msg::kNotEnoughRows},
  };
  for (const Case& c : cases) {
    LetterTable t(c.rows);
    const Outcome r = move_row_range(&t.table, RowRange{c.first, c.last}, c.destination, c.limit);
    EXPECT_EQ(r.message_number(), c.result)
        << c.rows << " " << c.first << ".." << c.last << " to " << c.destination;
    EXPECT_EQ(t.text(), c.after) << c.rows << " " << c.first << ".." << c.last << " to "
                                 << c.destination;
  }
}

// ---- The commands on the model sheets ----

class BlockCommandsTest : public ::testing::Test {
 protected:
  ModelWorld w;
  TextBuffer examine{200};
  FileServices files;
  SheetCommands commands{w.ws, w.model, examine, files, w.solve_needed};

  // A field's whole text in the exact number format.
  std::string exact(int row, int column) {
    TextBuffer out(200);
    const ColumnDef& c = w.ws.sheets.variable_descriptor().columns[column];
    if (RowObject o = get_row(w.ws.sheets.variable_sheet(), row)) c.display(o, out, 255, true);
    return out.str();
  }

  void keys(std::string_view script) {
    KeyScript s = parse_key_script(script);
    ASSERT_EQ(s.error, "");
    for (const ScriptItem& item : s.items) w.backend.keys.push_back(item.word);
  }
};

TEST_F(BlockCommandsTest, InsertRefusesRowsPastTheSheetLimit) {
  // The variable sheet keeps 32 rows: with the last at row 30, two more do not fit.
  w.enter('v', 30, 'n', "last");
  w.go('v', 0, 'n');
  EXPECT_EQ(commands.blocks.insert_rows_at(0, 2).message_number(), Msg::kNotEnoughRows);
  EXPECT_EQ(w.line(1), "Not enough rows available on sheet");
  EXPECT_EQ(w.var_row(30), w.var("last"));
  EXPECT_TRUE(commands.blocks.insert_rows_at(0, 1).ok());
  EXPECT_EQ(w.var_row(31), w.var("last"));
}

TEST_F(BlockCommandsTest, BlankStopsAtTheBreakKey) {
  for (int i = 0; i < 4; ++i) w.enter('v', i, 'i', std::to_string(i + 1));
  // The break key goes down while the second field is being blanked.
  ColumnDef& input = w.ws.sheets.variable_descriptor().columns[1];
  testing::TestFields replaced;
  TestField& blank = replaced.of(input);
  int blanked = 0;
  blank.store = [&](FieldInput& entry, RowObject row) {
    if (++blanked == 2) w.break_flag = 1;
    return blank.parse_before(entry, row);
  };
  w.go('v', 0, 'i');
  keys("<Down><Down><Down><Enter>");
  const int beeps = w.backend.beeps;
  commands.blocks.blank_fields();
  testing::TestFields::restore(input, blank);
  EXPECT_EQ(blanked, 2);
  EXPECT_EQ(w.backend.beeps, beeps + 1);  // the break's error tone, no message
  EXPECT_EQ(w.break_flag.load(), 0);
  EXPECT_EQ(w.shown('v', 0, 'i'), "");
  EXPECT_EQ(w.shown('v', 1, 'i'), "");
  EXPECT_EQ(w.shown('v', 2, 'i'), "3");
  EXPECT_EQ(w.shown('v', 3, 'i'), "4");
  EXPECT_EQ(w.ws.windows.current()->cursor_row, 0);
}

TEST_F(BlockCommandsTest, CopyFromASubsheetIntoAColumn) {
  w.enter('v', 0, 'n', "x");
  Window& sub = w.open_subsheet(0, 'f');
  EXPECT_EQ(w.commit("1/7"), "");
  w.label_field('i');
  EXPECT_EQ(w.commit("2/7"), "");
  w.label_field('f');
  // First guess and input value of x into the input column of rows 3 and 4
  // of the variable sheet in the other window.
  keys("<Down><Enter>;<Down><Down><Enter>");
  w.ws.windows.window_command('v');
  w.ws.windows.switch_windows();
  ASSERT_EQ(w.ws.windows.current(), &sub);
  commands.blocks.copy_fields();
  EXPECT_TRUE(w.backend.keys.empty());
  EXPECT_EQ(exact(2, 1), ".1428571428571428");
  EXPECT_EQ(exact(3, 1), ".2857142857142857");
}

}  // namespace
}  // namespace calvox
