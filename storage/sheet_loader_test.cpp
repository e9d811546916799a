#include "storage/sheet_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "compiler/compiler.h"
#include "eval/evaluator.h"
#include "functions/builtins.h"
#include "sheets/model_sheets.h"
#include "sheets/test_sheet.h"
#include "solver/direct_solver.h"
#include "solver/value_text.h"

namespace calvox {
namespace {

// The model sheets and a loader, with no worksheet: nothing is typed, no
// window is open, and the loader is given no windows to draw in.
struct LoaderWorld {
  LoaderWorld() {
    register_builtins(compiler.operators);
    direct.set_model(&model);
    direct.variables = &compiler.variables;
    compiler.compiler.loading = true;
  }

  // Applies the fields (letter, text) of one row at `index`, as the model
  // file does: false when the row was refused.
  bool row(SheetInstance& sheet, int index,
           std::initializer_list<std::pair<char, std::string_view>> fields) {
    if (loader.start_row(sheet, index) != SheetLoader::Start::kStarted) return false;
    bool ok = true;
    for (const auto& [letter, text] : fields) {
      TextBuffer line(202, text);
      if (!(ok = loader.apply_field(letter, line))) break;
    }
    loader.end_row(!ok);
    return ok;
  }

  VariableRecord* var(std::string_view name) {
    return compiler.variables.find(compiler.names.lookup(name));
  }
  std::string name_of(SymbolHandle h) { return std::string(compiler.names.name_text(h)); }

  Memory memory{Memory::kDefaultBudget};
  testing::QueueBackend backend;
  Screen screen{backend};
  SheetSet sheets{&memory};
  Windows windows{screen, sheets, &memory};
  CompilerContext compiler{memory};
  Evaluator ev;
  DirectSolver direct{ev, nullptr};
  ValueTextEvaluator values{compiler.compiler, direct};
  bool solve_needed = false;
  ModelSheets model{ModelParts{memory, compiler, ev, values, sheets, windows, solve_needed}};
  SheetLoader loader{model, &memory};
};

TEST(SheetLoader, FieldsGoThroughTheEntriesAtTheRowsIndex) {
  LoaderWorld w;
  SheetInstance& v = w.sheets.variable_sheet();
  ASSERT_TRUE(w.row(v, 2,
                    {{'n', "speed"},
                     {'v', "12.5"},
                     {'s', "i"},
                     {'u', "m"},
                     {'d', "km"},
                     {'c', "top speed"},
                     {'f', "3"}}));
  VariableRecord* speed = w.var("speed");
  ASSERT_NE(speed, nullptr);
  EXPECT_EQ(get_row(v, 2), speed) << "the named variable took the row made for it";
  EXPECT_EQ(last_row(v), 2);
  EXPECT_EQ(speed->cell.state, kInput);
  EXPECT_EQ(speed->cell.value, 12.5) << "no unit conversion while loading";
  EXPECT_EQ(w.name_of(speed->calculation_unit), "m");
  EXPECT_EQ(w.name_of(speed->display_unit), "km");
  ASSERT_TRUE(speed->comment);
  EXPECT_EQ(speed->comment->str(), "top speed");
  EXPECT_EQ(speed->first_guess(), 3.0);

  SheetInstance& r = w.sheets.rule_sheet();
  ASSERT_TRUE(w.row(r, 4, {{'r', "speed = dist / time"}, {'s', "C"}}));
  const RuleRow* rule = get_row(r, 4).as<RuleRow>();
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->text->str(), "speed = dist / time");
  EXPECT_EQ(rule->status, kStatusComment);
  EXPECT_EQ(last_row(v), 2) << "variables met while loading stay off the sheet";

  SheetInstance& u = w.sheets.unit_sheet();
  ASSERT_TRUE(w.row(u, 0, {{'f', "km"}, {'t', "m"}, {'m', "1000"}, {'a', "0.5"}}));
  const ConversionRow* c = get_row(u, 0).as<ConversionRow>();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(w.name_of(c->from), "km");
  EXPECT_EQ(w.name_of(c->to), "m");
  EXPECT_EQ(c->multiply_by, 1000.0);
  EXPECT_EQ(c->add_offset, 0.5);
}

TEST(SheetLoader, VariableFieldsThatDoNotLoadKeepWhatTheyHad) {
  LoaderWorld w;
  SheetInstance& v = w.sheets.variable_sheet();
  ASSERT_TRUE(w.row(v, 0, {{'n', "x"}, {'v', "4"}, {'s', "i"}, {'f', "2"}}));
  // A value that does not evaluate gives no value, so its state is not
  // applied either; letters this program does not keep are passed over.
  ASSERT_TRUE(w.row(v, 0, {{'n', "x"}, {'v', "1 +"}, {'s', "o"}, {'q', "?"}, {'f', "'a"}}));
  const VariableRecord* x = w.var("x");
  EXPECT_EQ(x->cell.state, kInput);
  EXPECT_EQ(x->cell.value, 4.0);
  EXPECT_EQ(x->first_guess(), 2.0) << "a first guess must be a real number";
  // The rule and unit sheets are read strictly.
  EXPECT_FALSE(w.row(w.sheets.rule_sheet(), 0, {{'q', "?"}}));
  EXPECT_FALSE(w.row(w.sheets.unit_sheet(), 0, {{'m', "'sym"}}));
}

TEST(SheetLoader, ARefusedRowLeavesNoRowBehind) {
  LoaderWorld w;
  SheetInstance& v = w.sheets.variable_sheet();
  ASSERT_TRUE(w.row(v, 0, {{'n', "x"}}));
  // x is on row 0 already: the name entry refuses it, and the row made for it goes.
  EXPECT_FALSE(w.row(v, 3, {{'n', "x"}, {'v', "1"}}));
  EXPECT_EQ(get_row(v, 3), nullptr);
  EXPECT_EQ(last_row(v), 0);
  // A row that took a field stays when a later one fails.
  SheetInstance& r = w.sheets.rule_sheet();
  EXPECT_FALSE(w.row(r, 1, {{'r', "a = 1"}, {'x', ""}}));
  EXPECT_NE(get_row(r, 1), nullptr);
  EXPECT_FALSE(w.row(r, 2, {{'x', ""}}));
  EXPECT_EQ(get_row(r, 2), nullptr);
  // A blank rule empties its row; the row's later fields find nothing to change.
  EXPECT_TRUE(w.row(r, 1, {{'r', ""}, {'s', "C"}}));
  EXPECT_EQ(get_row(r, 1), nullptr);
}

TEST(SheetLoader, RowsBeyondTheLimitOrMemoryAreNotStarted) {
  LoaderWorld w;
  EXPECT_EQ(w.loader.start_row(w.sheets.rule_sheet(), 24), SheetLoader::Start::kRefused);
  EXPECT_EQ(w.loader.start_row(w.sheets.variable_sheet(), 32), SheetLoader::Start::kRefused);
  // No create-row on the Disk Index descriptor.
  SheetInstance index;
  index.descriptor = &w.sheets.disk_index_descriptor();
  RowTable rows;
  index.rows = &rows;
  EXPECT_EQ(w.loader.start_row(index, 0), SheetLoader::Start::kRefused);
  ASSERT_TRUE(w.memory.reserve(w.memory.available()));
  EXPECT_EQ(w.loader.start_row(w.sheets.unit_sheet(), 0), SheetLoader::Start::kOutOfMemory);
  EXPECT_EQ(last_row(w.sheets.unit_sheet()), -1);
}

}  // namespace
}  // namespace calvox
