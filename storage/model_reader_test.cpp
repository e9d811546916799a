#include "storage/model_reader.h"

#include <gtest/gtest.h>

#include "storage/storage_test_world.h"

namespace calvox::testing {
namespace {

// The window stacks as text: each window's sheet, geometry and cursor state.
std::string describe_windows(StorageWorld& w) {
  std::string s;
  // The current window's stack comes first, whatever its place on the screen, so expected strings
  // start with the window the cursor is in. With one window the second pair of brackets is empty:
  // "[...][]".
  for (Window* top : {w.ws.windows.current(), w.ws.windows.other()}) {
    s += "[";
    for (Window* p = top; p; p = p->next.get()) {
      // A subsheet has no letter of its own and shows as ">". It stands before the sheet it was
      // opened on, because the walk goes from the top of the stack down.
      char sheet = p->sheet->letter ? p->sheet->letter : '>';
      s += std::string(1, sheet) + " " + std::to_string(p->top_row) + "/" +
           std::to_string(p->height) + " " + std::to_string(p->form) + "," +
           std::to_string(p->cursor_row) + "," + std::to_string(p->cursor_column) + "," +
           std::to_string(p->first_label) + "," + std::to_string(p->heading_line) + "," +
           std::to_string(p->first_row) + ";";
    }
    s += "]";
  }
  return s;
}

// A model with every kind of field: rules with gaps, a conditional rule, a
// comment and a cancelled rule; inputs, an output, a guess with a first
// guess, a symbolic value, units, comments and an unnamed row with a value;
// two conversion rows; a subsheet open in the upper window.
void build_model(StorageWorld& w) {
  // ASSERT_EQ can only be used in a function returning void, which is why this helper returns
  // nothing. The rules go in first because the variable entries below count on the rows they
  // create. Rule rows 1 and 4 stay empty, so the file must carry row numbers and not just a
  // sequence.
  ASSERT_EQ(w.enter('r', 0, 'r', "area = width * depth  \"floor"), "");
  ASSERT_EQ(w.enter('r', 2, 'r', "IF area > 3 THEN cost = area * price"), "");
  ASSERT_EQ(w.enter('r', 3, 'r', "\" prices in dollars"), "");
  ASSERT_EQ(w.enter('r', 5, 'r', "spare = 2 * area"), "");
  ASSERT_EQ(w.enter('r', 5, 's', "c"), "");
  // The rules put area, width, depth, cost, price and spare on rows 0 to 5.
  ASSERT_EQ(w.enter('v', 1, 'i', "4"), "");
  ASSERT_EQ(w.enter('v', 1, 'u', "ft"), "");
  ASSERT_EQ(w.enter('v', 1, 'c', "inside wall"), "");
  ASSERT_EQ(w.enter('v', 2, 'i', "1/3"), "");
  ASSERT_EQ(w.enter('v', 2, 's', "g"), "");
  ASSERT_EQ(w.enter('v', 4, 'i', "'cheap"), "");
  ASSERT_EQ(w.enter('v', 8, 'i', "-2.5E-7"), "");  // unnamed, after a gap
  // The first guess 0.25 and the unit are typed into the subsheet of row 2, depth, separately from
  // the 1/3 on its row. commit() types into the field the cursor is on, so label_field() has to
  // come between the two.
  w.open_subsheet(2, 'f');
  ASSERT_EQ(w.commit("0.25"), "");
  w.label_field('u');
  ASSERT_EQ(w.commit("m"), "");
  w.ws.windows.close_subsheet();
  ASSERT_EQ(w.enter('u', 0, 'f', "ft"), "");
  ASSERT_EQ(w.enter('u', 0, 't', "in"), "");
  ASSERT_EQ(w.enter('u', 0, 'm', "12"), "");
  ASSERT_EQ(w.enter('u', 3, 'f', "C"), "");
  ASSERT_EQ(w.enter('u', 3, 't', "F"), "");
  ASSERT_EQ(w.enter('u', 3, 'm', "1.8"), "");
  ASSERT_EQ(w.enter('u', 3, 'a', "32"), "");
  // Sets the value without running a solve, so area is saved as computed. 1/7 has no finite
  // decimal form, which makes the later comparison of the two files a test of the number's digits
  // as well.
  set_computed_value(w.var("area")->cell, 1.0 / 7.0);
  // The upper window shows the variable sheet with the subsheet of row 3.
  w.go('v', 3, 'c');
  // The subsheet is left open on purpose: the saved window state then has two levels, and the
  // round trip must reopen the subsheet with its cursor on the same label.
  w.ws.windows.open_subsheet();
  w.label_field('c');
}

TEST(ModelReader, RoundTripGivesTheSameSheetsAndTheSameFile) {
  WorkDir dir;
  std::vector<std::string> variables, rules, units;
  std::string windows;
  {
    // This world ends with the block, before the second one is made. Only the copied strings and
    // the file remain, so whatever the second world shows must have come from the file.
    StorageWorld a;
    build_model(a);
    ASSERT_TRUE(a.save("m.qv"));
    variables = a.rows_of('v');
    rules = a.rows_of('r');
    units = a.rows_of('u');
    windows = describe_windows(a);
  }
  StorageWorld b;
  ASSERT_TRUE(b.load("m.qv"));
  EXPECT_EQ(b.rows_of('v'), variables);
  EXPECT_EQ(b.rows_of('r'), rules);
  EXPECT_EQ(b.rows_of('u'), units);
  EXPECT_EQ(describe_windows(b), windows);
  EXPECT_TRUE(b.solve_needed);
  EXPECT_EQ(b.var("area")->cell.state, kComputed);
  EXPECT_EQ(b.var("depth")->cell.state, kGuess);
  EXPECT_EQ(b.rule_row(5)->status, kStatusComment);
  // A cancelled rule has the same status as a comment row but keeps its compiled nodes. The loader
  // must therefore compile the text and apply the status as well; checking the status alone would
  // not tell the two apart.
  EXPECT_NE(b.rule_row(5)->nodes, nullptr);  // cancelled, not a comment
  EXPECT_EQ(b.rule_row(1), nullptr);
  ASSERT_TRUE(b.save("m2.qv"));
  EXPECT_EQ(read_file("m2.qv"), read_file("m.qv"));
}

TEST(ModelReader, BundledExamplesLoadAndSaveUnchanged) {
  std::string root(__FILE__);
  // Cuts the path compiled into the test at its last "/storage/", so
  // "/src/storage/model_reader_test.cpp" gives "/src" and the examples are sought in
  // "/src/examples/". The compiled path must contain that part, otherwise rfind() gives npos and
  // resize() throws.
  root.resize(root.rfind("/storage/"));
  const std::string examples = root + "/examples/";
  std::vector<std::string> names = files_in(examples);
  // Without a lower limit an empty or misplaced examples directory would let the loop below run
  // zero times and the test pass.
  EXPECT_GE(names.size(), 5u);
  WorkDir dir;
  for (const std::string& name : names) {
    StorageWorld w;
    write_file(name, read_file(examples + name));  // names stay short
    ASSERT_TRUE(w.load(name)) << name << ": " << w.message_line();
    EXPECT_EQ(w.message_line().find("Incomplete"), std::string::npos) << name;
    ASSERT_TRUE(w.save("again.qv")) << name;
    EXPECT_EQ(read_file("again.qv"), read_file(examples + name)) << name;
  }
}

TEST(ModelReader, HandWrittenFilesLoad) {
  WorkDir dir;
  struct Case {
    const char* name;
    std::string text;
  };
  // The same small model in three spellings: bare line feeds; the older signature with blanks
  // after it and no line end after the last line; and stray lines, an unknown section, capital
  // section letters and an unknown variable field that must all be passed over. The rule stands at
  // "#2" each time, so rule row 0 has to stay empty.
  const Case cases[] = {
      {"lf", "QV!2\n=v\n#1\n:n\nx\n:v\n3\n:s\ni\n=r\n#2\n:r\nx = 2 * y\n"},
      {"old signature",
       "QV!1  \r\n=v\r\n#1\r\n:n\r\nx\r\n:v\r\n3\r\n:s\r\ni\r\n=r\r\n#2\r\n:r\r\nx = 2 * y"},
      {"noise",
       "QV!2\r\nnote\r\n:z\r\nskipped\r\n=q\r\n=V\r\n#1\r\n:n\r\nx\r\nplain\r\n:v\r\n3\r\n"
       ":s\r\ni\r\n:q\r\nignored\r\n=R\r\n#2\r\n:r\r\nx = 2 * y\r\n"},
  };
  for (const Case& c : cases) {
    StorageWorld w;
    write_file("h.qv", c.text);
    ASSERT_TRUE(w.load("h.qv")) << c.name << ": " << w.message_line();
    ASSERT_NE(w.var_row(0), nullptr) << c.name;
    EXPECT_EQ(w.var("x")->cell.state, kInput) << c.name;
    EXPECT_EQ(w.var("x")->cell.value, 3.0) << c.name;
    ASSERT_NE(w.rule_row(1), nullptr) << c.name;
    EXPECT_EQ(w.rule_row(1)->text->view(), "x = 2 * y") << c.name;
    EXPECT_EQ(w.rule_row(0), nullptr) << c.name;
    // y is known to the rule but not shown: the file lists the variable sheet.
    EXPECT_EQ(last_row(w.ws.sheets.variable_sheet()), 0) << c.name;
  }
}

TEST(ModelReader, NotAStorageFileChangesNothing) {
  WorkDir dir;
  for (std::string text :
       {"QV!3\r\n=v\r\n#1\r\n:n\r\nx\r\n", "=v\r\n#1\r\n:n\r\nx\r\n", "", "QV!2x\r\n=v\r\n"}) {
    StorageWorld w;
    ASSERT_EQ(w.enter('r', 0, 'r', "a = 1"), "");
    // Cleared after the entry so that the check below can tell whether the refused load touched
    // it. The rule shows its variable a, so both sheets hold exactly row 0 before the load and
    // must hold the same after it.
    w.solve_needed = false;
    write_file("bad.qv", text);
    EXPECT_FALSE(w.load("bad.qv")) << text;
    EXPECT_EQ(w.message_line(), "Not a valid storage file (line 1)") << text;
    EXPECT_EQ(last_row(w.ws.sheets.variable_sheet()), 0);
    EXPECT_EQ(last_row(w.ws.sheets.rule_sheet()), 0);
    EXPECT_FALSE(w.solve_needed);
  }
}

// A guess whose name was blanked stays a guess on its unnamed row ("G" typed
// there is refused), and the saved model loads back as it was.
TEST(ModelReader, UnnamedGuessRowLoadsBack) {
  WorkDir dir;
  {
    StorageWorld a;
    ASSERT_EQ(a.enter('v', 0, 'n', "f"), "");
    ASSERT_EQ(a.enter('v', 0, 'i', "0.02"), "");
    ASSERT_EQ(a.enter('v', 0, 's', "G"), "");
    ASSERT_EQ(a.enter('v', 0, 'n', ""), "");
    ASSERT_EQ(a.var_row(0)->name, 0);
    ASSERT_EQ(a.var_row(0)->cell.state, kGuess);
    EXPECT_EQ(a.enter('v', 0, 's', "I"), "");
    EXPECT_EQ(a.enter('v', 0, 's', "G"), "No variable name");
    // The steps above leave the row as an input that refuses "G" while it has no name. To get the
    // unnamed guess back for the save, the name is typed again, "G" is accepted, and the name is
    // blanked once more.
    ASSERT_EQ(a.enter('v', 0, 's', "I"), "");
    ASSERT_EQ(a.enter('v', 0, 'n', "f"), "");
    ASSERT_EQ(a.enter('v', 0, 's', "G"), "");
    ASSERT_EQ(a.enter('v', 0, 'n', ""), "");
    ASSERT_TRUE(a.save("m.qv"));
  }
  StorageWorld b;
  // The loader must accept the guess status on a row without a name, although the same letter
  // typed there is refused. Applying the typing rule here would make a model that can be saved but
  // not loaded.
  ASSERT_TRUE(b.load("m.qv")) << b.message_line();
  ASSERT_NE(b.var_row(0), nullptr);
  EXPECT_EQ(b.var_row(0)->name, 0);
  EXPECT_EQ(b.var_row(0)->cell.state, kGuess);
  EXPECT_EQ(b.var_row(0)->cell.value, 0.02);
  ASSERT_TRUE(b.save("m2.qv"));
  EXPECT_EQ(read_file("m2.qv"), read_file("m.qv"));
}

TEST(ModelReader, BrokenFilesStopWithTheirMessage) {
  WorkDir dir;
  const std::string head = "QV!2\r\n";
  struct Case {
    const char* what;
    std::string body;
    const char* message;
    int rows_kept;  // variable sheet rows present afterwards
  };
  const Case cases[] = {
      {"row 0", crlf({"=v", "#1", ":n", "a", "#0", ":n", "b"}),
       "Incomplete load: VARIABLE SHEET (line 6)", 1},
      {"negative row", crlf({"=v", "#-3", ":n", "b"}), "Incomplete load: VARIABLE SHEET (line 3)",
       0},
      {"row not a number", crlf({"=v", "#x", ":n", "b"}),
       "Incomplete load: VARIABLE SHEET (line 3)", 0},
      {"junk in a section", crlf({"=v", "#1", ":n", "a", "=u", "hello"}),
       "Incomplete load: UNIT SHEET (line 7)", 1},
      {"unknown rule field", crlf({"=r", "#1", ":q", "x"}), "Incomplete load: RULE SHEET (line 4)",
       0},
      {"unknown unit field", crlf({"=u", "#1", ":n", "x"}), "Incomplete load: UNIT SHEET (line 4)",
       0},
      {"beyond the rule sheet", crlf({"=r", "#25", ":r", "a = 1"}),
       "Incomplete load: RULE SHEET (line 3)", 0},
      {"beyond the variable sheet", crlf({"=v", "#33", ":n", "a"}),
       "Incomplete load: VARIABLE SHEET (line 5)", 0},
      // The row made for the failing row does not stay.
      {"name twice", crlf({"=v", "#1", ":n", "a", "#2", ":n", "a"}),
       "Incomplete load: VARIABLE SHEET (line 8)", 1},
      {"a failing field after a stored one",
       crlf({"=v", "#1", ":n", "a", "#2", ":c", "x", ":n", "a"}),
       "Incomplete load: VARIABLE SHEET (line 10)", 2},
      {"marker without text", "=v\r\n#1\r\n:n", "Incomplete load: VARIABLE SHEET (line 4)", 0},
      {"bad unit factor", crlf({"=u", "#1", ":f", "a", ":m", "2*"}),
       "Incomplete load: UNIT SHEET (line 7)", 0},
      {"long line", crlf({"=v", "#1", ":c", std::string(203, 'c')}), "Line Too Long (line 5)", 0},
      {"line at the limit", crlf({"=v", "#1", ":c", std::string(202, 'c')}),
       "Loading b.qv: VARIABLE SHEET", 1},
  };
  for (const Case& c : cases) {
    StorageWorld w;
    write_file("b.qv", head + c.body);
    // The one case expected to load is recognised by its message: after a whole load the progress
    // line is still showing, while each stopped load has replaced it.
    EXPECT_EQ(w.load("b.qv"), std::string_view(c.message).starts_with("Loading")) << c.what;
    EXPECT_EQ(w.message_line(), c.message) << c.what;
    // last_row() is a 0-based index, so adding 1 turns an empty sheet's -1 into 0 rows. The count
    // shows whether a variable row made for a failing field was taken back.
    EXPECT_EQ(last_row(w.ws.sheets.variable_sheet()) + 1, c.rows_kept) << c.what;
    // A stopped load keeps what it has read, so a solve is needed then too. The load flag must be
    // down on the way out of failures as well as successes, or entries typed later would be
    // handled as if they were being loaded.
    EXPECT_TRUE(w.solve_needed) << c.what;
    EXPECT_FALSE(w.compiler.compiler.loading) << c.what;
  }
}

TEST(ModelReader, FieldsThatDoNotEvaluateKeepWhatTheyHad) {
  WorkDir dir;
  StorageWorld w;
  write_file("e.qv",
             crlf({"QV!2",   "=v", "#1", ":n", "x",  ":v", "2 +", ":f",       "'sym", ":n",
                   "9lives", "#2", ":n", "y",  ":v", "4",  ":v",  "nothing(", ":s",   "i"}));
  // Nothing that fails here stops the load: x keeps its name when "9lives" is refused, gets no
  // value from "2 +" and takes no symbolic first guess. For y the second value fails and the 4
  // read before it remains.
  ASSERT_TRUE(w.load("e.qv")) << w.message_line();
  EXPECT_EQ(w.var("x")->cell.state, kUnknown);
  EXPECT_FALSE(w.var("x")->first_guess());
  EXPECT_EQ(w.var_row(0), w.var("x"));
  EXPECT_EQ(w.var("y")->cell.value, 4.0);
  EXPECT_EQ(w.var("y")->cell.state, kInput);
}

TEST(ModelReader, UnparsedRulesAreKeptWithAWarning) {
  WorkDir dir;
  StorageWorld w;
  // Row 3 has a cancelling status after a text that does not compile. It has to stay unparsed,
  // because turning it into a plain comment would hide the error the warning speaks of.
  write_file("p.qv", crlf({"QV!2", "=r", "#1", ":r", "x = (y", "#2", ":r", "z = 2", "#3", ":r",
                           "q = (", ":s", "C"}));
  EXPECT_TRUE(w.load("p.qv"));
  EXPECT_EQ(w.message_line(), "Warning: parser errors detected during loading");
  ASSERT_NE(w.rule_row(0), nullptr);
  EXPECT_EQ(w.rule_row(0)->status, kStatusUnparsed);
  EXPECT_EQ(w.rule_row(0)->text->view(), "x = (y");
  EXPECT_EQ(w.rule_row(1)->status, kStatusUnsatisfied);
  EXPECT_EQ(w.rule_row(2)->status, kStatusUnparsed);
  // Saved again, the unparsed rule is written as it was typed.
  ASSERT_TRUE(w.save("p2.qv"));
  // The searched text runs straight on from the rule to "#2", so it also shows that no status
  // field is written for an unparsed rule.
  EXPECT_NE(read_file("p2.qv").find(crlf({"#1", ":r", "x = (y", "#2"})), std::string::npos);
}

TEST(ModelReader, MergesIntoSheetsThatHaveRows) {
  WorkDir dir;
  StorageWorld w;
  ASSERT_EQ(w.enter('v', 0, 'n', "p"), "");
  ASSERT_EQ(w.enter('v', 1, 'n', "x"), "");
  ASSERT_EQ(w.enter('v', 3, 'n', "y"), "");
  ASSERT_EQ(w.enter('u', 0, 'f', "ft"), "");
  ASSERT_EQ(w.enter('u', 0, 't', "in"), "");
  ASSERT_EQ(w.enter('u', 0, 'm', "12"), "");
  write_file("vars.qv", crlf({"QV!2",      "=v", "#1", ":n",  "x",  ":v", "3",  ":s", "i",  ":c",
                              "from file", "#2", ":n", "new", ":v", "5",  ":s", "i",  "#3", ":n",
                              "y",         ":s", "b",  "#4",  ":n", "",   ":v", "6",  ":s", "i"}));
  ASSERT_TRUE(w.load("vars.qv")) << w.message_line();
  // The sheet held p, x, a gap and y on rows 0, 1, 2 and 3. The file's x and y go to the rows that
  // already show them, "new" goes to row 4 and the unnamed row to row 5. The gap at row 2 is not
  // filled, and the file's own row numbers do not count in a merge.
  EXPECT_EQ(w.var_row(0), w.var("p"));
  EXPECT_EQ(w.var_row(1), w.var("x"));
  EXPECT_EQ(w.var("x")->cell.value, 3.0);
  EXPECT_EQ(w.var("x")->comment->view(), "from file");
  EXPECT_EQ(w.var_row(3), w.var("y"));
  EXPECT_EQ(w.var_row(4), w.var("new"));
  ASSERT_NE(w.var_row(5), nullptr);
  EXPECT_EQ(w.var_row(5)->name, 0);
  EXPECT_EQ(w.var_row(5)->cell.value, 6.0);

  // A unit file loaded twice doubles its rows; the first copy converts.
  write_file("units.qv", crlf({"QV!2", "=u", "#1", ":f", "ft", ":t", "in", ":m", "10", "#4", ":f",
                               "yd", ":t", "ft", ":m", "3"}));
  ASSERT_TRUE(w.load("units.qv"));
  ASSERT_TRUE(w.load("units.qv"));
  // One typed row and two loads of two rows make five, at 0 to 4. The file's gap between "#1" and
  // "#4" is closed when its rows are appended; otherwise the last row would lie further down.
  EXPECT_EQ(last_row(w.ws.sheets.unit_sheet()), 4);
  double in = 0;
  // Three rows now convert ft to in: row 0 with 12, rows 1 and 3 with 10. The lowest row must
  // decide, so a loaded file does not change a conversion already in use.
  EXPECT_TRUE(w.model.units().convert(w.unit("ft"), w.unit("in"), 1.0, in));
  EXPECT_EQ(in, 12.0);
  EXPECT_EQ(w.model.units().row(3)->multiply_by, 10.0);
}

TEST(ModelReader, UnitFileIntoAnEmptySheetKeepsItsRows) {
  WorkDir dir;
  StorageWorld w;
  write_file("units.qv", crlf({"QV!2", "=u", "#2", ":f", "ft", ":t", "in", ":m", "12", "#5", ":f",
                               "C", ":t", "F", ":m", "1.8", ":a", "32"}));
  ASSERT_TRUE(w.load("units.qv"));
  // In an empty sheet the file's numbers are kept: "#2" becomes row 1 and "#5" row 4, with the
  // gaps between them. This is the opposite of the merge into a sheet with rows, where the gaps
  // close.
  EXPECT_EQ(w.model.units().row(0), nullptr);
  ASSERT_NE(w.model.units().row(1), nullptr);
  ASSERT_NE(w.model.units().row(4), nullptr);
  EXPECT_EQ(w.model.units().row(4)->add_offset, 32.0);
  double f = 0;
  EXPECT_TRUE(w.model.units().convert(w.unit("C"), w.unit("F"), 100.0, f));
  // The factor is applied before the offset: 100 * 1.8 + 32 = 212. Adding first would give 237.6.
  EXPECT_EQ(f, 212.0);
}

TEST(ModelReader, RulesIntoAFullRuleSheet) {
  WorkDir dir;
  StorageWorld w;
  for (int i = 0; i < 24; ++i)
    ASSERT_EQ(w.enter('r', i, 'r', "a" + std::to_string(i) + " = 1"), "");
  write_file("r.qv", crlf({"QV!2", "=r", "#1", ":r", "b = 2"}));
  EXPECT_FALSE(w.load("r.qv"));
  EXPECT_EQ(w.message_line(), "Incomplete load: RULE SHEET (line 3)");
}

TEST(ModelReader, OutOfMemoryForARow) {
  WorkDir dir;
  StorageWorld w;
  write_file("m.qv", crlf({"QV!2", "=r", "#1", ":r", "b = 2"}));
  ASSERT_TRUE(w.memory.reserve(w.memory.available()));
  EXPECT_FALSE(w.load("m.qv"));
  EXPECT_EQ(w.message_line(), "Out of memory (line 3)");
}

// Loading needs no more memory than the model it makes holds: a saved model
// loads back into a budget of exactly what it takes, and not into less.
// (Making a variable row unnamed first and naming it then would take one
// record more than the model keeps.)
TEST(ModelReader, LoadsIntoABudgetOfWhatItTakes) {
  WorkDir dir;
  {
    StorageWorld a;
    for (int i = 0; i < 6; ++i) {
      const std::string name = "var" + std::to_string(i);
      ASSERT_EQ(a.enter('v', i, 'n', name), "");
      ASSERT_EQ(a.enter('v', i, 'i', std::to_string(i)), "");
    }
    ASSERT_TRUE(a.save("m.qv"));
  }
  std::size_t takes = 0;
  {
    StorageWorld b;
    ASSERT_TRUE(b.load("m.qv"));
    // This is what the model holds once loaded, which says nothing of a higher use on the way.
    // Loading again with exactly this budget shows that there was none: one temporary charge above
    // the final figure would make it fail.
    takes = b.memory.used();
  }
  StorageWorld exact(takes);
  EXPECT_TRUE(exact.load("m.qv")) << exact.message_line();
  EXPECT_EQ(exact.memory.used(), takes);
  ASSERT_TRUE(exact.save("again.qv"));
  EXPECT_EQ(read_file("again.qv"), read_file("m.qv"));
  // One byte less must fail, which shows that the budget is enforced and that the figure above has
  // no slack in it.
  StorageWorld less(takes - 1);
  EXPECT_FALSE(less.load("m.qv"));
}

TEST(ModelReader, BreakKeyEndsALoad) {
  WorkDir dir;
  StorageWorld w;
  write_file("m.qv", crlf({"QV!2", "=r", "#1", ":r", "b = 2"}));
  // The flag is already set when the load starts, so it is noticed with the first line. No section
  // has begun by then, and the message has no sheet title. The load must clear the flag, or the
  // same key press would end the next load as well.
  w.break_flag = 1;
  EXPECT_FALSE(w.load("m.qv"));
  EXPECT_EQ(w.message_line(), "Incomplete load (line 1)");
  EXPECT_EQ(w.break_flag, 0);
  EXPECT_EQ(w.rule_row(0), nullptr);
}

TEST(ModelReader, WithoutWindowLinesTheWindowsStay) {
  WorkDir dir;
  StorageWorld w;
  // Row 4 is away from the sheet's first row, so a window that was reset by the load would show in
  // the comparison. The file has sections for two other sheets, which the loader fills without
  // leaving a trace in the windows.
  w.go('r', 4, 'r');
  const std::string before = describe_windows(w);
  write_file("m.qv", crlf({"QV!2", "=v", "#1", ":n", "a", "=u", "#1", ":f", "x"}));
  ASSERT_TRUE(w.load("m.qv"));
  EXPECT_EQ(describe_windows(w), before);
  // The remembered cursors of the sheets the loader passed through stay too.
  w.ws.windows.select_sheet('u');
  EXPECT_EQ(w.ws.windows.current()->cursor_row, 0);
}

TEST(ModelReader, WindowLinesArrangeTheWindows) {
  WorkDir dir;
  struct Case {
    const char* what;
    std::vector<std::string_view> lines;
    std::string windows;
  };
  // B and T make the lower or upper window current and O sets the other one; the sheet letter and
  // the mode follow. The five figures are cursor row, cursor column, first label, heading line and
  // first row, in the order describe_windows() prints them after the form flag; ">" adds the
  // subsheet. One window takes 22 lines from row 2, two take 11 each from rows 2 and 13. In the
  // cut case 99, -2, -1, 0, 40 become 31, 0, 0, 1, 31.
  const Case cases[] = {
      {"lower current with the other above",
       {"%Bu,f,2,1,0,1,0", "%Or,f,1,1,0,1,0"},
       "[u 13/11 0,2,1,0,1,0;][r 2/11 0,1,1,0,1,0;]"},
      {"upper current with the other below",
       {"%Tr,f,5,0,0,1,0", "%Ov,f,0,2,0,1,0>t,3,0,0,8,0"},
       "[r 2/11 0,5,0,0,1,0;][> 13/11 1,3,0,0,8,0;v 13/11 0,0,2,0,1,0;]"},
      {"a scrolled window keeps its first row",
       {"%Tv,f,14,1,0,1,6", "%Or,f,0,1,0,1,0"},
       "[v 2/11 0,14,1,0,1,6;][r 13/11 0,0,1,0,1,0;]"},
      {"one window, figures cut to their limits",
       {"%TU,f,99,-2,-1,0,40"},
       "[u 2/22 0,31,0,0,1,31;][]"},
      {"a form on a table sheet stops",
       {"%Tv,t,0,0,0,1,0", "%Or,f,0,0,0,1,0"},
       "[v 2/22 0,0,1,0,1,0;][]"},
      {"unknown sheet letters are skipped",
       {"%Tx,f,1,1,0,1,0", "%Tu,f,1,1,0,1,0"},
       "[u 2/22 0,1,1,0,1,0;][]"},
      {"an unknown code stops", {"%Xv,f,0,0,0,1,0", "%Tu,f,1,1,0,1,0"}, "[r 2/22 0,0,1,0,1,0;][]"},
  };
  for (const Case& c : cases) {
    StorageWorld w;
    std::string text = crlf({"QV!2"});
    for (std::string_view l : c.lines) text += std::string(l) + "\r\n";
    write_file("w.qv", text);
    // Every case loads, including those whose window lines stop early: a fault there ends the
    // arranging but does not count as a failed load. After an unknown code the later "%Tu" line is
    // not applied, whereas an unknown sheet letter skips just its own line.
    ASSERT_TRUE(w.load("w.qv")) << c.what;
    EXPECT_EQ(describe_windows(w), c.windows) << c.what;
  }
}

// What breaks the limits of a window state in any window on the screen,
// empty when every window keeps them.
std::string window_limit_fault(StorageWorld& w) {
  // Faults are collected rather than asserted one by one, so a failing case lists everything wrong
  // in both stacks, each entry with the full window state before it.
  std::string faults;
  for (Window* top : {w.ws.windows.current(), w.ws.windows.other()}) {
    for (Window* p = top; p; p = p->next.get()) {
      const SheetDescriptor& d = p->descriptor();
      const std::string at = describe_windows(w) + ": ";
      // The mode decides what a window needs: labels in a form, columns in a table. A window in a
      // mode its sheet has no fields for would have nothing to put the cursor on.
      if (p->in_form() ? d.label_count() == 0 : d.column_count() == 0)
        faults += at + "mode without fields\n";
      if (p->cursor_row < 0 || p->cursor_row > p->last_possible_row())
        faults += at + "cursor row\n";
      // A sheet without columns would give a limit of -1 and reject even column 0, so the limit is
      // held at 0 or more.
      if (p->cursor_column < 0 || p->cursor_column > std::max(d.column_count() - 1, 0))
        faults += at + "cursor column\n";
      if (p->first_label < 0 || p->first_label > d.label_count()) faults += at + "first label\n";
      if (p->heading_line < 1) faults += at + "heading line\n";
      if (p->first_row < 0) faults += at + "first row\n";
      // Being inside the sheet is not enough: a first row of 25 with the cursor on row 1 satisfies
      // both row limits, yet the cursor would be off the screen.
      if (!p->is_visible(p->cursor_row)) faults += at + "cursor hidden\n";
      if (!p->current_field()) faults += at + "no field under the cursor\n";
    }
  }
  return faults;
}

TEST(ModelReader, DamagedWindowLinesLeaveSaneWindows) {
  WorkDir dir;
  struct Case {
    const char* what;
    std::vector<std::string_view> lines;
  };
  const Case cases[] = {
      {"a column the rule sheet lacks", {"%Tr,f,0,5,0,1,0"}},
      {"a row past the rule sheet", {"%Tr,f,40,0,0,1,30"}},
      {"every figure negative", {"%Tu,f,-3,-1,-4,-2,-5"}},
      {"a subsheet past its labels", {"%Tv,f,2,1,0,1,0>t,12,3,20,0,0"}},
      {"a scrolled window that hides its cursor", {"%Tv,f,1,0,0,1,25", "%Or,f,0,0,0,1,20"}},
      // A line that changes a window's sheet and then stops leaves the
      // window with that sheet's own cursor, not the state of the sheet
      // shown there before.
      {"a form on the rule sheet after a table", {"%Tv,f,0,5,0,1,0", "%Tr,t,0,0,0,1,0"}},
      {"a line cut short after the sheet", {"%Tv,f,30,5,0,1,25", "%Tr,f,3"}},
      {"an unknown mode after the sheet", {"%Tv,f,30,5,0,1,25", "%Tu,x,0,0,0,1,0"}},
      {"the other window stops", {"%Tr,f,1,1,0,1,0", "%Ov,f,20,5,0,1,15", "%Ou,t,0,0,0,1,0"}},
      {"the lower window stops after the upper one",
       {"%Bv,f,20,5,0,1,15", "%Or,f,2,1,0,1,0", "%Tu,f"}},
      {"a subsheet closed by a stopping line", {"%Tv,f,2,3,0,1,0>t,6,0,0,8,0", "%Tr,t,1,0,0,1,0"}},
      {"a table on the subsheet", {"%Tv,f,2,3,0,1,0>f,1,1,0,1,0"}},
  };
  for (const Case& c : cases) {
    std::string text = crlf({"QV!2", "=r", "#1", ":r", "x = 2"});
    for (std::string_view l : c.lines) text += std::string(l) + "\r\n";
    std::string saved;
    {
      StorageWorld w;
      write_file("w.qv", text);
      ASSERT_TRUE(w.load("w.qv")) << c.what;
      EXPECT_EQ(window_limit_fault(w), "") << c.what;
      ASSERT_TRUE(w.save("once.qv")) << c.what;
      // What the first save writes comes from windows already brought within their limits, so
      // loading and saving it again must change nothing. A difference would mean that some state
      // is corrected anew on each load.
      saved = read_file("once.qv");
    }
    StorageWorld again;
    ASSERT_TRUE(again.load("once.qv")) << c.what;
    EXPECT_EQ(window_limit_fault(again), "") << c.what;
    ASSERT_TRUE(again.save("twice.qv")) << c.what;
    EXPECT_EQ(read_file("twice.qv"), saved) << c.what;
  }
}

TEST(ModelReader, ValuesThatDoNotEvaluateLeaveTheFieldAsItWas) {
  WorkDir dir;
  // Different ways of giving no number: an unfinished expression, a value too large for a double,
  // a word that is not a number, a division by zero, a function argument out of range and a remark
  // with nothing before it.
  const std::string_view texts[] = {"1+", "1E999", "NAN", "1/0", "SQRT(-1)", "\" remark"};
  for (std::string_view bad : texts) {
    const std::string t(bad);
    // Into an empty sheet: the new variable gets no value and no first
    // guess, and the status that belongs to the value is not applied.
    {
      StorageWorld w;
      write_file("n.qv",
                 crlf({"QV!2", "=v", "#1", ":n", "x",  ":v", t,    ":s", "i",  "#2", ":n", "y",
                       ":s",   "b",  ":f", t,    "=u", "#1", ":f", "ft", ":t", "in", ":m", t}));
      EXPECT_FALSE(w.load("n.qv")) << t;
      EXPECT_EQ(w.message_line(), "Incomplete load: UNIT SHEET (line 24)") << t;
      EXPECT_EQ(w.var("x")->cell.state, kUnknown) << t;
      EXPECT_EQ(w.shown('v', 0, 'i'), "") << t;
      EXPECT_FALSE(w.var("y")->first_guess()) << t;
      ASSERT_NE(w.model.units().row(0), nullptr) << t;
      EXPECT_EQ(w.model.units().row(0)->multiply_by, 1.0) << t;
    }
    {
      StorageWorld w;
      write_file("a.qv", crlf({"QV!2", "=u", "#1", ":f", "C", ":t", "F", ":a", t}));
      EXPECT_FALSE(w.load("a.qv")) << t;
      ASSERT_NE(w.model.units().row(0), nullptr) << t;
      EXPECT_EQ(w.model.units().row(0)->add_offset, 0.0) << t;
    }
    // Merged over variables already on the sheet: each keeps its value,
    // state and first guess.
    {
      StorageWorld w;
      ASSERT_EQ(w.enter('v', 0, 'n', "x"), "");
      ASSERT_EQ(w.enter('v', 0, 'i', "5"), "");
      ASSERT_EQ(w.enter('v', 1, 'n', "y"), "");
      set_computed_value(w.var("y")->cell, 7.0);
      w.open_subsheet(1, 'f');
      ASSERT_EQ(w.commit("2"), "");
      w.ws.windows.close_subsheet();
      write_file("m.qv", crlf({"QV!2", "=v", "#1", ":n", "x", ":v", t, ":s", "o", "#2", ":n", "y",
                               ":v", t, ":s", "i", ":f", t}));
      // The file asks for output on x and input on y, but both follow a value that failed, so
      // neither status is applied. Otherwise the old 5 or the computed 7 would be kept under a
      // status meant for another value.
      ASSERT_TRUE(w.load("m.qv")) << t << ": " << w.message_line();
      EXPECT_EQ(w.var("x")->cell.state, kInput) << t;
      EXPECT_EQ(w.var("x")->cell.value, 5.0) << t;
      EXPECT_EQ(w.var("y")->cell.state, kComputed) << t;
      EXPECT_EQ(w.var("y")->cell.value, 7.0) << t;
      ASSERT_TRUE(w.var("y")->first_guess()) << t;
      EXPECT_EQ(*w.var("y")->first_guess(), 2.0) << t;
      EXPECT_EQ(last_row(w.ws.sheets.variable_sheet()), 1) << t;
    }
  }
  // An empty value line gives no value either; a later value in the row
  // that evaluates takes the status again.
  StorageWorld w;
  write_file("e.qv", crlf({"QV!2", "=v", "#1", ":n", "x", ":v", "", ":s", "i", "#2", ":n", "y",
                           ":v", "1+", ":v", "3", ":s", "i"}));
  ASSERT_TRUE(w.load("e.qv")) << w.message_line();
  EXPECT_EQ(w.var("x")->cell.state, kUnknown);
  EXPECT_EQ(w.var("y")->cell.state, kInput);
  EXPECT_EQ(w.var("y")->cell.value, 3.0);
}

// What a load drops and where it stops, each with its line (the signature
// is line 1): values that do not read and letters the variable sheet does
// not keep are dropped and the load goes on.
TEST(ModelReader, DiagnosticsNameTheLines) {
  WorkDir dir;
  using K = LoadNote::Kind;
  struct Case {
    const char* what;
    std::vector<std::string> lines;  // after the signature
    std::vector<LoadNote> notes;
  };
  // A value that does not read is noted at its text line, 7 for "1+", but an unknown letter at its
  // marker line, 10 for ":q". The ":s" after the failed value is passed over without a note. The
  // same letter q is dropped on the variable sheet and stops the load on the rule sheet.
  const Case cases[] = {
      {"whole", {"=v", "#1", ":n", "x", ":v", "2"}, {}},
      {"value and first guess that do not read, a letter not kept",
       {"=v", "#1", ":n", "x", ":v", "1+", ":s", "i", ":q", "?", "#3", ":n", "y", ":f", "SQRT(-1)"},
       {{K::kDropped, 7, "VARIABLE SHEET row 1: field v '1+' dropped: Missing operand"},
        {K::kDropped, 10, "VARIABLE SHEET row 1: field q dropped: unknown field letter"},
        {K::kDropped, 16,
         "VARIABLE SHEET row 3: field f 'SQRT(-1)' dropped: SQRT: Argument error"}}},
      {"dropped, then stopped",
       {"=v", "#1", ":n", "x", ":v", "1+", "=r", "#1", ":q", "a"},
       {{K::kDropped, 7, "VARIABLE SHEET row 1: field v '1+' dropped: Missing operand"},
        {K::kStopped, 10, "Incomplete load: RULE SHEET"}}},
      {"line too long",
       {"=r", "#1", ":r", std::string(300, 'a')},
       {{K::kStopped, 5, "Line Too Long"}}},
      {"not a storage file", {}, {}},
  };
  for (const Case& c : cases) {
    StorageWorld w;
    LoadDiagnostics d;
    w.storage.diagnostics = &d;
    std::vector<std::string> lines = c.lines;
    lines.insert(lines.begin(), std::string(c.lines.empty() ? "QV!9" : "QV!2"));
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    write_file("d.qv", text);
    w.load("d.qv");
    std::vector<LoadNote> want = c.notes;
    if (c.lines.empty()) want = {{K::kStopped, 1, "Not a valid storage file"}};
    EXPECT_EQ(d.notes.size(), want.size()) << c.what;
    // The sizes are compared with EXPECT, which goes on after a difference, so the loop runs over
    // the shorter list to keep the indexes within both.
    for (std::size_t i = 0; i < std::min(d.notes.size(), want.size()); ++i) {
      EXPECT_EQ(d.notes[i].kind, want[i].kind) << c.what << " " << i;
      EXPECT_EQ(d.notes[i].line, want[i].line) << c.what << " " << i;
      EXPECT_EQ(d.notes[i].text, want[i].text) << c.what << " " << i;
    }
  }
}

// After a load that stopped part-way the next save offers no name: saving
// what loaded over the file would lose the rest of it. A whole load keeps
// the name.
TEST(ModelReader, Utf8FilesReadAsTheirCharacters) {
  WorkDir dir;
  auto model = [](std::string_view unit, std::string_view comment) {
    return crlf({"QV!2", "=v", "#1", ":n", "T", ":v", "20", ":s", "i", ":u", std::string(unit),
                 ":c", std::string(comment)});
  };
  // The literals are split because a hex escape takes in all hex digits that follow: "\xF8C" or
  // "\x9B5" would be read as one overlong escape, as C and 5 are hex digits.
  const std::string cp437 = model(
      "\xF8"
      "C",
      "\x9B"
      "5 \xE0"
      "-rays");  // °C, ¢5 α-rays
  write_file("cp.qv", cp437);
  StorageWorld a;
  ASSERT_TRUE(a.load("cp.qv")) << a.message_line();
  ASSERT_TRUE(a.save("saved.qv"));
  // Compares the beginning only, since the save also writes its window lines after the model's
  // fields.
  EXPECT_TRUE(read_file("saved.qv").starts_with(cp437));
  struct Case {
    const char* what;
    std::string text;
    std::string comment;  // as loaded, code page 437
  };
  const Case cases[] = {
      {"UTF-8", model("°C", "¢5 α-rays"),
       "\x9B"
       "5 \xE0"
       "-rays"},
      {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + model("°C", "¢5 α-rays"),
       "\x9B"
       "5 \xE0"
       "-rays"},
      {"characters the code page lacks", model("°C", "€5 ✓"), "?5 ?"},
  };
  for (const Case& c : cases) {
    write_file("u.qv", c.text);
    StorageWorld b;
    // With a byte order mark the signature is not at the first byte, so the mark has to be passed
    // over before the first line is checked. Characters the code page lacks become "?" and do not
    // stop the load.
    ASSERT_TRUE(b.load("u.qv")) << c.what << ": " << b.message_line();
    EXPECT_EQ(std::string(b.compiler.names.name_text(b.var("T")->calculation_unit)),
              "\xF8"
              "C")
        << c.what;
    ASSERT_NE(b.var("T")->comment, nullptr) << c.what;
    EXPECT_EQ(b.var("T")->comment->view(), c.comment) << c.what;
  }
  // A line of 202 characters is not too long for being 404 bytes in UTF-8;
  // 203 are.
  for (const int n : {202, 203}) {
    std::string line;
    // Each é takes two bytes in UTF-8 and one, 0x82, in code page 437. The length limit has to be
    // applied after the conversion; counted in bytes, even the 202 characters would be refused.
    for (int i = 0; i < n; ++i) line += "é";
    write_file("l.qv", crlf({"QV!2", "=v", "#1", ":n", "x", ":c", line}));
    StorageWorld c;
    EXPECT_EQ(c.load("l.qv"), n == 202) << n << ": " << c.message_line();
    if (n == 202) {
      EXPECT_EQ(c.var("x")->comment->view(), std::string(202, '\x82'));
    }
  }
}

}  // namespace
}  // namespace calvox::testing
