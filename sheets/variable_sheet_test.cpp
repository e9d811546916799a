/*
 * Drives the variable sheet and its subsheet as a user would, typing text into a field picked by
 * sheet letter, row and field letter, and compares the returned message, the variable record and
 * the drawn lines. An empty message means the entry was accepted. Some states are written straight
 * into the record to skip the entries that would lead there; the screen then stays stale until
 * something redraws it. Variables, units and rules live in one world, so entries inside a test
 * build on one another and their order matters.
 */
#include "sheets/variable_sheet.h"

#include <gtest/gtest.h>

#include <string>

#include "sheets/model_test_world.h"

namespace calvox {
namespace {

using testing::ModelWorld;

// GoogleTest builds a new fixture for every test, so rows, units and the solve flag do not leak
// from one test into the next. Cases looped over inside one test do share the world.
class VariableSheetTest : public ::testing::Test {
 protected:
  ModelWorld w;

  // A variable on row 0 in a given state, with an optional first guess.
  VariableRecord& variable_in(std::int16_t state, double value, bool first_guess = false) {
    // The name goes in first, since it creates the record that the next lines overwrite. On later
    // calls "x" is the row's own name and changes nothing. A fatal ASSERT cannot be used here
    // because the function returns a value.
    EXPECT_EQ(w.enter('v', 0, 'n', "x"), "");
    VariableRecord& v = *w.var_row(0);
    v.cell.state = state;
    v.cell.value = value;
    if (first_guess) v.set_first_guess(9.0);
    return v;
  }
};

TEST_F(VariableSheetTest, StatusChoices) {
  struct Case {
    std::int16_t state;
    bool first_guess;
    const char* entry;
    std::int16_t after;
    double value;
    const char* error;
  };
  const Case cases[] = {
      {kGuess, false, " ", kInput, 5, ""},
      {kComputed, false, " ", kComputed, 5, ""},
      {kInput, false, "b", kUnknown, 5, ""},
      {kGuess, false, "g", kInput, 5, ""},
      {kInput, false, "G", kGuess, 5, ""},
      {kUnknown, true, "G", kGuess, 9, ""},  // the first guess becomes the value
      {kError, true, "G", kGuess, 9, ""},
      {kUnknown, false, "G", kGuess, 5, ""},  // a guess with the unknown value
      {kComputed, false, "i", kInput, 5, ""},
      {kInput, false, "o", kComputed, 5, ""},
      {kComputed, false, "IG", kGuess, 5, ""},  // input, then guess
      {kInput, false, "GZ", kGuess, 5, ""},     // a bad second letter is ignored
      {kInput, false, "x", kInput, 5, "Status options: Input  Output  Guess  Blank"},
  };
  for (const Case& c : cases) {
    VariableRecord& v = variable_in(c.state, 5, c.first_guess);
    // Cleared after the setup, so a set flag below can only come from the status entry itself.
    w.solve_needed = false;
    EXPECT_EQ(w.enter('v', 0, 's', c.entry), c.error) << c.entry;
    EXPECT_EQ(v.cell.state, c.after) << c.entry << " from state " << c.state;
    EXPECT_EQ(v.cell.value, c.value) << c.entry;
    // The comparison is true when the expected message is empty: an accepted entry asks for a new
    // solve, a refused one does not.
    EXPECT_EQ(w.solve_needed, *c.error == 0) << c.entry;
    // The record is reused by the next case. A 9 left over from the kError case would make the
    // following "G" from kUnknown yield 9 instead of 5.
    v.clear_first_guess();
  }
}

TEST_F(VariableSheetTest, GuessNeedsAName) {
  // A value typed into an empty row makes an unnamed variable, which may hold an input but cannot
  // become a guess.
  EXPECT_EQ(w.enter('v', 2, 'i', "4"), "");
  EXPECT_EQ(w.enter('v', 2, 's', "G"), "No variable name");
  EXPECT_EQ(w.var_row(2)->cell.state, kInput);
  // A failed status entry into an empty row leaves the row empty.
  EXPECT_EQ(w.enter('v', 3, 's', "G"), "No variable name");
  EXPECT_EQ(w.var_row(3), nullptr);
}

TEST_F(VariableSheetTest, ValueThenNameMakesOneNamedVariable) {
  EXPECT_EQ(w.enter('v', 0, 'i', "2*3"), "");
  VariableRecord* unnamed = w.var_row(0);
  ASSERT_NE(unnamed, nullptr);
  // Name 0 marks a variable without a name.
  EXPECT_EQ(unnamed->name, 0);
  EXPECT_EQ(w.compiler.variables.size(), 0u) << "not in the variable table";
  EXPECT_EQ(w.enter('v', 0, 'c', "six"), "");
  EXPECT_EQ(w.enter('v', 0, 'n', "  speed "), "");
  // The blanks around the typed name are dropped, so the lookup finds plain "speed".
  VariableRecord* speed = w.var("speed");
  ASSERT_NE(speed, nullptr);
  // The row now points at the table's record, and the value and comment came along from the
  // unnamed one.
  EXPECT_EQ(w.var_row(0), speed);
  EXPECT_EQ(speed->cell.state, kInput);
  EXPECT_EQ(speed->cell.value, 6.0);
  EXPECT_EQ(w.shown('v', 0, 'c'), "six");
  // The screen shows the row: blank status, input, name.
  EXPECT_EQ(w.line(4).substr(0, 18), "   6         speed");
}

TEST_F(VariableSheetTest, RenamingMovesEverythingToTheNewName) {
  // Compiling the rule appends x on row 0 and z on row 1, which the refusal further down relies
  // on.
  ASSERT_EQ(w.enter('r', 0, 'r', "x = 2*z"), "");
  ASSERT_EQ(w.var_row(0), w.var("x"));
  VariableRecord& x = *w.var("x");
  EXPECT_EQ(w.enter('v', 0, 'i', "3"), "");
  EXPECT_EQ(w.enter('v', 0, 'u', "m"), "");
  EXPECT_EQ(w.enter('v', 0, 'c', "length"), "");
  // Set on the record directly, so the rename has a state, value, units, comment and first guess
  // to carry over.
  x.set_first_guess(1.5);

  EXPECT_EQ(w.enter('v', 0, 'n', "y"), "");
  VariableRecord& y = *w.var("y");
  EXPECT_EQ(w.var_row(0), &y);
  EXPECT_EQ(y.cell.state, kInput);
  EXPECT_EQ(y.cell.value, 3.0);
  EXPECT_EQ(y.display_unit, w.unit("m"));
  EXPECT_EQ(y.calculation_unit, w.unit("m"));
  ASSERT_TRUE(y.comment);
  EXPECT_EQ(y.comment->view(), "length");
  EXPECT_EQ(y.first_guess(), 1.5);
  // x stays in the table for the rule, keeps its units, loses the rest.
  EXPECT_EQ(x.cell.state, kUnknown);
  EXPECT_EQ(x.display_unit, w.unit("m"));
  EXPECT_FALSE(x.comment);
  EXPECT_FALSE(x.first_guess());
  const Node* equation = w.rule_row(0)->nodes;
  while (equation->next) equation = equation->next;
  // The compiled rule refers to x by the address of its cell. Renaming the row therefore has to
  // switch records and leave x where it is, not relabel it.
  EXPECT_EQ(equation->arg(0), &x.cell);

  // Typing the row's own name again changes nothing; a name in another row is refused.
  EXPECT_EQ(w.enter('v', 0, 'n', "y"), "");
  EXPECT_EQ(w.var_row(0), &y);
  EXPECT_EQ(w.var_row(1), w.var("z"));
  // z holds row 1 and y already has row 0; one variable may not occupy two rows, so the row stays
  // with z.
  EXPECT_EQ(w.enter('v', 1, 'n', "y"), "Variable already exists");
  EXPECT_EQ(w.var_row(1), w.var("z"));
  // Case matters: Y is another variable.
  EXPECT_EQ(w.enter('v', 1, 'n', "Y"), "");
  EXPECT_NE(w.var("Y"), &y);
}

TEST_F(VariableSheetTest, BlankNameLeavesAnUnnamedRow) {
  ASSERT_EQ(w.enter('v', 0, 'n', "a"), "");
  ASSERT_EQ(w.enter('v', 0, 'i', "7"), "");
  VariableRecord* a = w.var("a");
  // A blank name moves the contents to a new unnamed record, while a stays in the table, emptied.
  EXPECT_EQ(w.enter('v', 0, 'n', "   "), "");
  VariableRecord* row = w.var_row(0);
  ASSERT_NE(row, nullptr);
  EXPECT_NE(row, a);
  EXPECT_EQ(row->name, 0);
  EXPECT_EQ(row->cell.value, 7.0);
  EXPECT_EQ(a->cell.state, kUnknown);
  EXPECT_EQ(w.enter('v', 0, 'n', ""), "") << "blank over an unnamed row";
  // With no name to give up, the row keeps the very same record instead of getting another new
  // one.
  EXPECT_EQ(w.var_row(0), row);
  // Naming the unnamed row again uses the existing variable a.
  EXPECT_EQ(w.enter('v', 0, 'n', "a"), "");
  EXPECT_EQ(w.var_row(0), a);
  EXPECT_EQ(a->cell.value, 7.0);
}

TEST_F(VariableSheetTest, InvalidNamesAreRefusedBeforeAnythingChanges) {
  // One starts with a digit and the others contain a blank, a minus sign or a dot. The row starts
  // empty and must still be empty after each refusal.
  for (const char* bad : {"2x", "a b", "x-y", "a.b"}) {
    EXPECT_EQ(w.enter('v', 0, 'n', bad), "Invalid name") << bad;
    EXPECT_EQ(w.var_row(0), nullptr) << bad;
  }
  // After a leading letter, digits and the signs _ # $ % @ are accepted.
  EXPECT_EQ(w.enter('v', 0, 'n', "a_1#b$%@"), "");
  EXPECT_NE(w.var("a_1#b$%@"), nullptr);
}

TEST_F(VariableSheetTest, InputValues) {
  ASSERT_EQ(w.enter('v', 0, 'n', "x"), "");
  VariableRecord& x = *w.var("x");
  struct Case {
    const char* entry;
    std::int16_t before;
    std::int16_t after;
    const char* error;
  };
  // A remark after a quotation mark is ignored, so "3.5 \"remark" stores an input, but a remark
  // alone leaves nothing to evaluate. A blank entry erases inputs and guesses and yet leaves a
  // computed value alone, still counting as accepted.
  const Case cases[] = {
      {"3.5 \"remark", kUnknown, kInput, ""},
      {"  \"only a remark", kUnknown, kUnknown, "Expression cannot be evaluated"},
      {"", kInput, kUnknown, ""},
      {"", kInputOverdefined, kUnknown, ""},
      {"", kGuess, kUnknown, ""},
      {"", kComputed, kComputed, ""},  // an output stays
      {"4", kGuess, kGuess, ""},       // a guess stays a guess
      {"4", kComputed, kInput, ""},
      {"'red", kUnknown, kInput, ""},
      {"2.5", kInput, kInput, ""},
      {"1/0", kUnknown, kUnknown, "Division by zero"},
      {"nothing + 1", kUnknown, kUnknown, "Expression cannot be evaluated"},
  };
  for (const Case& c : cases) {
    // Only the state is put back between cases; the value carries over, which is why the table
    // does not compare values.
    x.cell.state = c.before;
    w.solve_needed = false;
    EXPECT_EQ(w.enter('v', 0, 'i', c.entry), c.error) << c.entry;
    EXPECT_EQ(x.cell.state, c.after) << c.entry;
    EXPECT_EQ(w.solve_needed, *c.error == 0) << c.entry;
  }
  x.cell.state = kUnknown;
  ASSERT_EQ(w.enter('v', 0, 'i', "'red"), "");
  EXPECT_EQ(w.shown('v', 0, 'i'), "'red");
}

TEST_F(VariableSheetTest, RejectedValuesReopenWhereTheEvaluationStopped) {
  ASSERT_EQ(w.enter('v', 0, 'n', "x"), "");
  struct Case {
    char field;
    const char* text;
    const char* error;
    std::size_t pos;
  };
  // Positions count from 0. In "2 + * 3" evaluation stops at the asterisk, index 4, and two
  // leading blanks do not shift it. "(1 + 2" is only found wrong at its end, position 6, while
  // "1/0" fails at 3, before the remark.
  const Case cases[] = {
      {'i', "(1 + 2", "Unmatched left parenthesis", 6},
      {'i', "2 + * 3", "Missing operand", 4},
      {'i', "  2 + * 3", "Missing operand", 4},      // counted after the leading blanks go
      {'i', "1/0 \"remark", "Division by zero", 3},  // evaluated to the end
      {'i', "nothing + 1", "Expression cannot be evaluated", 11},
      {'i', "\"only a remark", "Expression cannot be evaluated", 0},
  };
  for (const Case& c : cases) {
    w.go('v', 0, c.field);
    // The commit works on this buffer and leaves its position where evaluation stopped, so the
    // buffer itself is checked afterwards, not just the message.
    TextBuffer text(FieldEntry::kEditBufferCapacity, c.text);
    const Outcome err = w.ws.entry.commit(text);
    ASSERT_FALSE(err.ok()) << c.text;
    EXPECT_EQ(err.text.text(), c.error) << c.text;
    EXPECT_EQ(text.pos(), c.pos) << c.text;
  }
}

TEST_F(VariableSheetTest, ValueColumnsByState) {
  ASSERT_EQ(w.enter('v', 0, 'n', "x"), "");
  VariableRecord& x = *w.var("x");
  x.cell.value = 0.5;
  struct Case {
    std::int16_t state;
    const char* input;
    const char* output;
    const char* status;
  };
  // The state alone decides the column: input and guess states fill the input field, computed ones
  // the output field, and the unknown and error states neither, although .5 stays stored
  // throughout.
  const Case cases[] = {
      {kInput, ".5", "", " "},
      {kGuess, ".5", "", " Guess"},
      {kInputOverdefined, ".5", "", " > Overdefined"},
      {kComputed, "", ".5", " "},
      {kComputedError, "", ".5", " > Error"},
      {kComputedOverdefined, "", ".5", " > Overdefined"},
      {kUnknown, "", "", " "},
      {kError, "", "", " > Error"},
      {kUnitError, "", "", " ? Unit Error"},
  };
  for (const Case& c : cases) {
    x.cell.state = c.state;
    EXPECT_EQ(w.shown('v', 0, 'i'), c.input) << c.state;
    EXPECT_EQ(w.shown('v', 0, 'o'), c.output) << c.state;
    EXPECT_EQ(w.shown('v', 0, 's'), c.status) << c.state;
  }
  // The sheet's status column is two characters wide; the subsheet shows it all.
  x.cell.state = kInputOverdefined;
  // The state was written behind the sheet's back, so the windows have to be drawn before the line
  // is read.
  w.ws.windows.draw_windows();
  EXPECT_EQ(w.line(4).substr(0, 5), " > .5");
  w.open_subsheet(0);
  EXPECT_EQ(w.line(3), "Status:                       > Overdefined");
  // Values that do not fit are shown in exponent form or as ">".
  x.cell.state = kInput;
  // Rounding to 1.2346E11 takes nine characters where the plain number would need twelve.
  x.cell.value = 123456789012.0;
  EXPECT_EQ(w.shown('v', 0, 'i'), "1.2346E11");
  EXPECT_EQ(w.shown('v', 0, 'i', true), "1.2346E11") << "the width still applies";
  x.cell.value = -1e-300;
  EXPECT_EQ(w.shown('v', 0, 'i'), "-1E-300");
}

TEST_F(VariableSheetTest, UnitsConvertValuesBothWays) {
  // Two conversions are entered, ft to in and in to cm. None links ft and cm directly, so the
  // results below need the chain: 12 * 2.54 = 30.48 cm to the foot.
  ASSERT_EQ(w.enter('u', 0, 'f', "ft"), "");
  ASSERT_EQ(w.enter('u', 0, 't', "in"), "");
  ASSERT_EQ(w.enter('u', 0, 'm', "12"), "");
  ASSERT_EQ(w.enter('u', 1, 'f', "in"), "");
  ASSERT_EQ(w.enter('u', 1, 't', "cm"), "");
  ASSERT_EQ(w.enter('u', 1, 'm', "2.54"), "");

  ASSERT_EQ(w.enter('v', 0, 'n', "len"), "");
  VariableRecord& len = *w.var("len");
  // A first unit typed into the unit column becomes both units.
  ASSERT_EQ(w.enter('v', 0, 'u', "cm"), "");
  EXPECT_EQ(len.display_unit, w.unit("cm"));
  EXPECT_EQ(len.calculation_unit, w.unit("cm"));
  EXPECT_EQ(w.shown('v', 0, 'u'), "cm");
  // Replaces the whole cell, so the pointer back to the record has to be supplied again.
  len.cell = ValueCell{kInput, 30.48, &len};
  EXPECT_EQ(w.shown('v', 0, 'i'), "30.48");
  // Later only the display unit changes, and the value is shown converted.
  ASSERT_EQ(w.enter('v', 0, 'u', "ft"), "");
  EXPECT_EQ(len.calculation_unit, w.unit("cm"));
  EXPECT_EQ(w.shown('v', 0, 'i'), "1");
  EXPECT_EQ(w.shown('v', 0, 'i', true), "1");
  // Typed values are converted to the calculation unit.
  ASSERT_EQ(w.enter('v', 0, 'i', "2"), "");
  // 2 ft becomes 60.96 cm. The tolerance allows for rounding in the chained multiplication.
  EXPECT_NEAR(len.cell.value, 60.96, 1e-12);
  // No conversion known: the value is kept and shown behind "?".
  ASSERT_EQ(w.enter('v', 0, 'u', "kg"), "");
  EXPECT_EQ(w.shown('v', 0, 'i'), "?60.96");
  ASSERT_EQ(w.enter('v', 0, 'i', "5"), "");
  // With no path from kg to cm, the typed number is stored as it stands.
  EXPECT_EQ(len.cell.value, 5.0);
  EXPECT_EQ(w.shown('v', 0, 'u'), "kg");
  // A blank unit entry clears both units.
  ASSERT_EQ(w.enter('v', 0, 'u', " "), "");
  EXPECT_EQ(len.display_unit, 0);
  EXPECT_EQ(len.calculation_unit, 0);
  EXPECT_EQ(w.shown('v', 0, 'i'), "5");
}

TEST_F(VariableSheetTest, EditingAUnitWithAMissingPartStoresTheUnitItNames) {
  VariableRecord& x = variable_in(kInput, 1);
  x.display_unit = w.unit("ft");
  EXPECT_EQ(w.shown('v', 0, 'u'), "?ft");
  EXPECT_EQ(w.shown('v', 0, 'u', true), "ft");  // the text Edit starts from
  // The marker is only for display. Feeding the exact text back in must name the unit ft, and
  // since no calculation unit was set, it fills both.
  ASSERT_EQ(w.enter('v', 0, 'u', w.shown('v', 0, 'u', true)), "");
  EXPECT_EQ(x.display_unit, w.unit("ft"));
  EXPECT_EQ(x.calculation_unit, w.unit("ft"));

  x.display_unit = 0;
  x.calculation_unit = w.unit("kg");
  EXPECT_EQ(w.shown('v', 0, 'u'), "kg?");
  EXPECT_EQ(w.shown('v', 0, 'u', true), "kg");
}

TEST_F(VariableSheetTest, SubsheetFields) {
  ASSERT_EQ(w.enter('u', 0, 'f', "m"), "");
  ASSERT_EQ(w.enter('u', 0, 't', "mm"), "");
  ASSERT_EQ(w.enter('u', 0, 'm', "1000"), "");
  ASSERT_EQ(w.enter('v', 0, 'n', "d"), "");
  VariableRecord& d = *w.var("d");
  w.open_subsheet(0, 'u');
  EXPECT_EQ(w.line(2).substr(0, 33), std::string(20, '\xCD') + " VARIABLE: d ");
  EXPECT_EQ(w.commit("m"), "");
  EXPECT_EQ(d.calculation_unit, w.unit("m"));
  // Unlike the sheet's unit column, the subsheet sets the calculation unit alone, so the column
  // shows the missing display unit as a trailing question mark.
  EXPECT_EQ(d.display_unit, 0);
  EXPECT_EQ(w.shown('v', 0, 'u'), "m?");
  w.label_field('d');
  EXPECT_EQ(w.commit("mm"), "");
  EXPECT_EQ(d.calculation_unit, w.unit("m"));
  EXPECT_EQ(d.display_unit, w.unit("mm"));
  // The first guess is typed in the display unit and kept in the calculation unit.
  w.label_field('f');
  EXPECT_EQ(w.commit("250"), "");
  // 250 mm divided by 1000 is 0.25 m.
  EXPECT_EQ(d.first_guess(), 0.25);
  EXPECT_EQ(w.line(4), "First Guess:                 250");
  EXPECT_EQ(w.commit("'red"), "Invalid numeric value");
  EXPECT_EQ(d.first_guess(), 0.25);
  EXPECT_EQ(w.commit(""), "");
  EXPECT_FALSE(d.first_guess());
  // "G" takes the first guess as the value.
  EXPECT_EQ(w.commit("100"), "");
  w.label_field('s');
  EXPECT_EQ(w.commit("g"), "");
  EXPECT_EQ(d.cell.state, kGuess);
  // The first guess typed as 100 mm is kept as 0.1 m, and "G" copies it without converting again.
  EXPECT_EQ(d.cell.value, 0.1);
  w.label_field('o');
  EXPECT_EQ(w.commit("1"), "Field reserved for output");
  w.label_field('u');
  EXPECT_EQ(w.commit(""), "");
  EXPECT_EQ(d.calculation_unit, 0);
  EXPECT_EQ(w.shown('v', 0, 'u'), "?mm");
  w.label_field('c');
  EXPECT_EQ(w.commit("a comment"), "");
  EXPECT_EQ(w.line(9), "Comment:                     a comment");
}

TEST_F(VariableSheetTest, SubsheetOfADeletedVariableRefusesEntries) {
  EXPECT_EQ(w.enter('v', 0, 'i', "1"), "");
  Window& sub = w.open_subsheet(0, 'i');
  // Opening the subsheet made it the current window; this goes back to the variable sheet, so the
  // deletion happens while the subsheet is in the other window.
  w.ws.windows.switch_windows();
  // Deleting the row detaches the subsheet, then destroys the variable.
  VariableRecord* v = w.var_row(0);
  // The order matters. The variable is unnamed, so destroying it frees it; the subsheet and the
  // row must have let go of the pointer by then, and v must not be used afterwards.
  w.ws.windows.detach_object(v);
  set_row(w.ws.sheets.variable_sheet(), nullptr, 0);
  w.ws.sheets.variable_descriptor().destroy_row(v);
  w.ws.windows.draw_windows();
  w.ws.windows.switch_windows();
  EXPECT_EQ(w.ws.windows.current(), &sub);
  EXPECT_EQ(w.line(2), std::string(20, '\xCD') + " VARIABLE: " + std::string(49, '\xCD'));
  EXPECT_EQ(w.commit("2"), "Object deleted; subsheet no longer accessible");
}

TEST_F(VariableSheetTest, NamingARowMovesItsOpenSubsheet) {
  EXPECT_EQ(w.enter('v', 0, 'i', "1"), "");
  w.open_subsheet(0, 'i');  // the lower window shows the unnamed variable
  w.ws.windows.switch_windows();
  EXPECT_EQ(w.enter('v', 0, 'n', "k"), "");
  // Naming replaces the unnamed record by k's, so the open subsheet has to be pointed at the new
  // owner or it would go on showing a freed variable.
  EXPECT_EQ(w.ws.windows.other()->sheet->owner, w.var("k"));
  EXPECT_EQ(w.line(2).substr(20, 13), " VARIABLE: k ");
}

TEST_F(VariableSheetTest, UnitChangesRedrawTheVariablesThatUseThem) {
  ASSERT_EQ(w.enter('u', 0, 'f', "ft"), "");
  ASSERT_EQ(w.enter('u', 0, 't', "in"), "");
  ASSERT_EQ(w.enter('u', 0, 'm', "12"), "");
  ASSERT_EQ(w.enter('u', 1, 'f', "yd"), "");
  ASSERT_EQ(w.enter('u', 1, 't', "ft"), "");
  ASSERT_EQ(w.enter('u', 1, 'm', "3"), "");
  ASSERT_EQ(w.enter('v', 0, 'n', "a"), "");
  // The first unit becomes both, so 72 is entered in inches; yd then changes only the display,
  // giving 72 / 12 / 3 = 2.
  ASSERT_EQ(w.enter('v', 0, 'u', "in"), "");
  ASSERT_EQ(w.enter('v', 0, 'i', "72"), "");
  ASSERT_EQ(w.enter('v', 0, 'u', "yd"), "");
  ASSERT_EQ(w.enter('v', 1, 'n', "b"), "");
  ASSERT_EQ(w.enter('v', 1, 'i', "5"), "");
  // Variables above, unit sheet below with the cursor.
  w.go('v', 0, 'n');
  ASSERT_TRUE(w.ws.windows.window_command('u').ok());
  EXPECT_EQ(w.line(4).substr(0, 14), "   2         a");
  // The stale 5 on b's line serves as a probe: if the unit change redrew this row too, 6 would
  // appear.
  w.var("b")->cell.value = 6;  // changed behind the sheet's back: not redrawn
  w.go('u', 0, 'm');
  // With 24 in to the foot, a shows 72 / 24 / 3 = 1. Its units are not the edited pair, so
  // matching has to follow connected conversions.
  EXPECT_EQ(w.commit("24"), "");  // ft to in: a (yd over in) is connected through yd-ft
  EXPECT_EQ(w.line(4).substr(0, 14), "   1         a");
  EXPECT_EQ(w.line(5).substr(0, 14), "   5         b");
  EXPECT_EQ(w.line(15).substr(0, 23), "ft        in        24");
}

TEST_F(VariableSheetTest, RulesAppendTheirVariables) {
  ASSERT_EQ(w.enter('v', 0, 'n', "y"), "");
  // y already has a row and is not added twice; only x is appended, on row 1.
  ASSERT_EQ(w.enter('r', 0, 'r', "x = 2*y + 1"), "");
  EXPECT_EQ(w.var_row(0), w.var("y"));
  EXPECT_EQ(w.var_row(1), w.var("x"));
  EXPECT_EQ(w.line(5).substr(13, 1), "x");
  EXPECT_TRUE(w.solve_needed);
  // A rule that does not compile takes its new variables off the sheet again.
  EXPECT_NE(w.enter('r', 1, 'r', "q = p +"), "");
  // Rows are taken back to the count before the failed rule, leaving y and x, with 1 as the last
  // row index.
  EXPECT_EQ(last_row(w.ws.sheets.variable_sheet()), 1);
  EXPECT_NE(w.var("q"), nullptr) << "the variables stay in the table";
  EXPECT_EQ(w.rule_row(1), nullptr);
  // Only 32 variables are shown; the rest still work in the model.
  for (int r = 0; r < 5; ++r) {
    std::string rule = "s" + std::to_string(r) + " = 0";
    // Five rules bring one s and seven v variables apiece, 40 in all. With y and x that makes 42,
    // beyond the 32 rows, and the last, v34, must still exist in the table.
    for (int i = 0; i < 7; ++i) rule += " + v" + std::to_string(r * 7 + i);
    ASSERT_EQ(w.enter('r', 2 + r, 'r', rule), "");
  }
  EXPECT_EQ(last_row(w.ws.sheets.variable_sheet()), 31);
  EXPECT_NE(w.var("v34"), nullptr);
}

TEST_F(VariableSheetTest, DestroyingRowsKeepsNamedVariables) {
  ASSERT_EQ(w.enter('v', 0, 'n', "n1"), "");
  ASSERT_EQ(w.enter('v', 0, 'i', "3"), "");
  ASSERT_EQ(w.enter('v', 0, 'c', "kept?"), "");
  VariableRecord* n1 = w.var("n1");
  w.solve_needed = false;
  // Called directly, this clears the named record and keeps it in the table; the row still points
  // at it until the set_row below.
  w.ws.sheets.variable_descriptor().destroy_row(n1);
  EXPECT_TRUE(w.solve_needed);
  EXPECT_EQ(w.var("n1"), n1);
  EXPECT_EQ(n1->cell.state, kUnknown);
  EXPECT_FALSE(n1->comment);
  // The row must let go first, because a name that still sits in another row is refused.
  set_row(w.ws.sheets.variable_sheet(), nullptr, 0);
  // Typing the name again finds the same record.
  ASSERT_EQ(w.enter('v', 4, 'n', "n1"), "");
  EXPECT_EQ(w.var_row(4), n1);
}

}  // namespace
}  // namespace calvox
