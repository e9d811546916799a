#include "app/table_run.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/engine.h"
#include "app/solve_output.h"
#include "app/solve_run.h"
#include "app/table_range.h"
#include "console/signals.h"
#include "console/text_buffer.h"
#include "storage/storage_test_world.h"

namespace calvox {
namespace {

using testing::crlf;
using testing::WorkDir;
using testing::write_file;
using Outcome = TableRow::Outcome;

// Kepler's equation, E found by iteration from a guess; M and E are shown in
// degrees. The guess is a parameter for the --chain test.
void write_kepler(const std::string& file = "kep.qv", const std::string& guess = "1.5") {
  // M comes from t, and E then follows from M and e. e, t and k are inputs with the values .5, .25
  // and 1, which the tests vary or set; r is computed last from E.
  write_file(file, crlf({"QV!2",
                         "=v",
                         "#1",
                         ":n",
                         "E",
                         ":v",
                         guess,
                         ":s",
                         "g",
                         ":u",
                         "rad",
                         ":d",
                         "deg",
                         "#2",
                         ":n",
                         "M",
                         ":u",
                         "rad",
                         ":d",
                         "deg",
                         "#3",
                         ":n",
                         "e",
                         ":v",
                         ".5",
                         ":s",
                         "i",
                         "#4",
                         ":n",
                         "t",
                         ":v",
                         ".25",
                         ":s",
                         "i",
                         "#5",
                         ":n",
                         "r",
                         "#6",
                         ":n",
                         "k",
                         ":v",
                         "1",
                         ":s",
                         "i",
                         "=u",
                         "#1",
                         ":f",
                         "rad",
                         ":t",
                         "deg",
                         ":m",
                         "57.29577951308232",
                         "=r",
                         "#1",
                         ":r",
                         "M = 2 * PI() * t",
                         "#2",
                         ":r",
                         "M = E - e * SIN(E)",
                         "#3",
                         ":r",
                         "r = k * (1 - e * COS(E))"}));
}

// A symbolic value and an IF rule.
void write_colours() {
  // c copies the input paint, and stop becomes 1 only when c is 'red. Another colour leaves stop
  // without a value, so a value kept from the row before would be noticed.
  write_file("colour.qv", crlf({"QV!2",      "=v",
                                "#1",        ":n",
                                "c",         "#2",
                                ":n",        "paint",
                                ":v",        "'red",
                                ":s",        "i",
                                "#3",        ":n",
                                "stop",      "=r",
                                "#1",        ":r",
                                "c = paint", "#2",
                                ":r",        "IF c = 'red THEN stop = 1"}));
}

TableRequest kepler_request(std::vector<Variation> variations) {
  TableRequest r;
  r.model = "kep";
  r.variations = std::move(variations);
  return r;
}

// Null when the name is absent. The pointer leads into `r`, so the report must outlive it.
const VariableResult* find(const SolveReport& r, const std::string& name) {
  for (const VariableResult& v : r.variables)
    if (v.name == name) return &v;
  return nullptr;
}

// Makes the same change as the row's detail gets, so that the two texts can be compared.
std::string lower_first(std::string s) {
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

// Every row holds exactly what a fresh load, the same settings and a solve
// give: the snapshot leaves nothing behind from the rows before.
void expect_fresh(const TableRequest& request, const TableReport& table) {
  ASSERT_EQ(table.outcome, TableReport::Outcome::kDone) << table.error;
  for (const TableRow& row : table.rows) {
    SCOPED_TRACE("row " + std::to_string(row.number));
    SolveRequest solve{request.model, request.unit_files, request.settings};
    solve.iteration = request.iteration;
    // The row's values, from its number: the last --vary fastest.
    std::int64_t rest = row.number - 1;
    std::vector<Setting> varied;
    for (std::size_t d = request.variations.size(); d-- > 0;) {
      const std::int64_t n = table.dimension_sizes[d];
      const std::int64_t at = rest % n;
      rest /= n;
      const Variation& v = request.variations[d];
      // A list's texts are its items; a numeric range's are the shortest
      // texts of its values (the tests' ends and steps are plain numbers).
      RangeSyntax syntax;
      ASSERT_EQ(parse_range(v.range, syntax), "");
      ValueRange range;
      if (syntax.kind == RangeSyntax::Kind::kList) {
        range = ValueRange::make_list(syntax.parts);
      } else {
        const double n0 = std::stod(syntax.parts[0]), n1 = std::stod(syntax.parts[1]),
                     n2 = std::stod(syntax.parts[2]);
        ASSERT_EQ(syntax.kind == RangeSyntax::Kind::kStepped
                      ? ValueRange::make_stepped(n0, n1, n2, 1000, range)
                      : ValueRange::make_counted(n0, n1, n2, 1000, range),
                  "");
      }
      Setting::Kind kind = Setting::Kind::kInput;  // a guess's start when --guess names it
      for (const Setting& s : request.settings)
        if (s.name == v.name && s.kind != Setting::Kind::kUnit) kind = s.kind;
      varied.insert(varied.begin(), {v.name, range.text(at), kind});
    }
    for (const Setting& s : varied) solve.settings.push_back(s);
    const SolveReport fresh = run_solve(solve);
    const bool solved = fresh.outcome == SolveReport::Outcome::kSolved;
    EXPECT_EQ(row.solved(), solved);
    if (!solved) {
      EXPECT_EQ(row.detail, lower_first(outcome_text(fresh)));
      continue;
    }
    ASSERT_EQ(row.cells.size(), table.columns.size());
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
      const VariableResult* v = find(fresh, table.columns[c].name);
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(table.columns[c].unit, v->value_unit);
      const TableCell& cell = row.cells[c];
      if (v->symbol) {
        ASSERT_EQ(cell.kind, TableCell::Kind::kSymbol) << v->name;
        EXPECT_EQ(row.symbols[cell.symbol], *v->symbol);
      } else if (v->number) {
        ASSERT_EQ(cell.kind, TableCell::Kind::kNumber) << v->name;
        EXPECT_EQ(cell.number, *v->number) << v->name;  // to the last bit
      } else {
        EXPECT_EQ(cell.kind, TableCell::Kind::kEmpty) << v->name;
      }
    }
  }
}

TEST(TableRun, EveryRowIsWhatAFreshLoadGives) {
  WorkDir dir;
  write_kepler();
  write_colours();
  // 1e21 stops the solver, so the row after a failed one is covered too.
  TableRequest kepler = kepler_request({{"e", "0.1,0.5,0.9"}, {"t", "0,0.1,1e21,0.37,0.5,2/3"}});
  kepler.settings = {{"k", "2"}};
  const TableReport table = run_table(kepler);
  EXPECT_EQ(table.table_rows, 18);
  ASSERT_EQ(table.rows.size(), 18u);
  EXPECT_EQ(table.failed_rows(), 3u);
  expect_fresh(kepler, table);
  // A failed row keeps the values it typed in, in the display unit.
  const TableRow& failed = table.rows[2];
  EXPECT_EQ(failed.outcome, Outcome::kStopped);
  EXPECT_EQ(failed.cells.at(2).number, 0.1);                    // e
  EXPECT_EQ(failed.cells.at(3).number, 1e21);                   // t
  EXPECT_EQ(failed.cells.at(0).kind, TableCell::Kind::kEmpty);  // E

  TableRequest colours;
  colours.model = "colour";
  colours.variations = {{"paint", "'red,'blue,'red"}};
  const TableReport symbols = run_table(colours);
  expect_fresh(colours, symbols);
  ASSERT_EQ(symbols.rows.size(), 3u);
  EXPECT_EQ(symbols.rows[1].symbols, std::vector<std::string>{"blue"});

  // A rule made inconsistent by a row's input, between rows that solve: the
  // marks of the failure are gone in the next row.
  colours.variations = {{"paint", "'red,'blue,'red"}, {"stop", "2,1"}};
  const TableReport failing = run_table(colours);
  EXPECT_EQ(failing.failed_rows(), 2u);
  expect_fresh(colours, failing);
}

// A model of these variables and rules. A variable is "name", "name=value"
// (an input), "name~value" (a guess) or "name?value" (a first guess).
void write_model(const std::string& file, const std::vector<std::string>& variables,
                 const std::vector<std::string>& rules) {
  std::string text = "QV!2\r\n=v\r\n";
  auto line = [&](std::string_view s) { (text += s) += "\r\n"; };
  for (std::size_t i = 0; i < variables.size(); ++i) {
    const std::string& v = variables[i];
    const std::size_t mark = v.find_first_of("=~?");
    line("#" + std::to_string(i + 1));
    line(":n");
    line(v.substr(0, mark));
    if (mark == std::string::npos) continue;
    const std::string value = v.substr(mark + 1);
    if (v[mark] == '?') {
      line(":f");
      line(value);
    } else {
      line(":v");
      line(value);
      line(":s");
      line(v[mark] == '=' ? "i" : "g");
    }
  }
  line("=r");
  for (std::size_t i = 0; i < rules.size(); ++i) {
    line("#" + std::to_string(i + 1));
    line(":r");
    line(rules[i]);
  }
  write_file(file, text);
}

// The state the engine carries from one solve to the next: the same in two
// instances.
void expect_same_state(SolveInstance& used, SolveInstance& fresh) {
  const Engine& a = used.application().engine;
  const Engine& b = fresh.application().engine;
  ASSERT_EQ(a.model.variable_count(), b.model.variable_count());
  for (int i = 0; i < a.model.variable_count(); ++i) {
    const VariableRecord* x = a.model.variable(i);
    const VariableRecord* y = b.model.variable(i);
    ASSERT_EQ(x == nullptr, y == nullptr);
    if (!x) continue;
    EXPECT_EQ(x->cell.state, y->cell.state) << i;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(x->cell.value),
              std::bit_cast<std::uint64_t>(y->cell.value))
        << i;
    EXPECT_EQ(x->first_guess(), y->first_guess()) << i;
  }
  ASSERT_EQ(a.model.rule_row_count(), b.model.rule_row_count());
  for (int i = 0; i < a.model.rule_row_count(); ++i)
    EXPECT_EQ(a.model.rule_row(i)->status, b.model.rule_row(i)->status) << i;
  EXPECT_EQ(a.compiler.names.size(), b.compiler.names.size());
  EXPECT_EQ(a.compiler.variables.size(), b.compiler.variables.size());
  EXPECT_TRUE(a.evaluator.random_state() == b.evaluator.random_state());
  EXPECT_EQ(a.direct.iteration_number, b.direct.iteration_number);
  EXPECT_EQ(a.direct.last_solver_error, b.direct.last_solver_error);
  const IterationReport& r = a.iterative.report;
  const IterationReport& q = b.iterative.report;
  EXPECT_EQ(r.stage, q.stage);
  EXPECT_EQ(r.reason, q.reason);
  EXPECT_EQ(r.iterations, q.iterations);
  EXPECT_EQ(r.automatic_guesses, q.automatic_guesses);
  EXPECT_EQ(used.application().program.solve_needed, fresh.application().program.solve_needed);
  EXPECT_EQ(used.application().program.memory.used(), fresh.application().program.memory.used());
}

// Whatever a row did to the state the engine carries from one solve to the
// next, the rows after it are what a fresh load gives. In each case the
// first row does what the case is about (an instance that solves it shows
// it), and that instance, its state put back, is as a fresh load leaves it,
// also after typing an expression that names a variable the model lacks
// (which fails and leaves the variable behind).
TEST(TableRun, RowsAreIndependentOfWhatTheRowsBeforeDid) {
  WorkDir dir;
  const struct Case {
    const char* what;
    std::vector<std::string> variables;
    std::vector<std::string> rules;
    std::vector<Variation> variations;
    IterationMode iteration;
    bool (*first_row_did)(SolveInstance& solved, bool result);
  } cases[] = {
      {"an iteration restarted from a nearby point, which moves the pseudo-random state: the "
       "solution's last bits depend on it where no polish follows",
       {"a=49", "x~1", "y"},
       {"x * x = a", "IF x > 5 THEN y = 3", "y = x - SQRT(a) + 3"},
       {{"a", "49,50,51,53"}},
       IterationMode::kPlain,
       [](SolveInstance& s, bool result) {
         return result &&
                !(s.application().engine.evaluator.random_state() == Evaluator::RandomState{});
       }},
      {"guesses chosen automatically; for some rows no solution is found",
       {"p=34", "w", "h", "d=13"},
       {"p = 2*(w + h)", "d^2 = w^2 + h^2"},
       {{"d", "5,13"}, {"p", "34,30,10"}},
       IterationMode::kExtended,
       [](SolveInstance& s, bool result) {
         return !result && !s.application().engine.iterative.report.automatic_guesses.empty();
       }},
      {"symbolic values typed in, which add names: of two, the larger handle is the sum",
       {"a", "b", "c"},
       {"c = a + b"},
       {{"a", "'p,'q"}, {"b", "'q,'p"}},
       IterationMode::kExtended,
       [](SolveInstance& s, bool result) {
         return result && s.application().engine.compiler.names.lookup("q") != 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_model("m.qv", c.variables, c.rules);
    SolveInstance used, fresh;
    for (SolveInstance* s : {&used, &fresh}) {
      s->set_iteration(c.iteration);
      ASSERT_TRUE(s->open());
      ASSERT_TRUE(s->load_model("m", nullptr));
    }
    Engine& engine = used.application().engine;
    Engine::SolveState start;
    engine.save_state(start);
    const std::size_t variables = engine.compiler.variables.size();
    EXPECT_NE(used.apply({c.variations[0].name, "zz * 2"}), "");
    EXPECT_EQ(engine.compiler.variables.size(), variables + 1);
    engine.restore_state(start);
    for (const Variation& v : c.variations)
      ASSERT_EQ(used.apply({v.name, v.range.substr(0, v.range.find(','))}), "");
    const bool result = used.solve();
    EXPECT_TRUE(c.first_row_did(used, result));
    engine.restore_state(start);
    expect_same_state(used, fresh);

    TableRequest request;
    request.model = "m";
    request.variations = c.variations;
    request.iteration = c.iteration;
    expect_fresh(request, run_table(request));
  }
}

// Numbers typed into a variable with a display unit, a guess until then:
// negative, tiny and counted values, in ranges and lists, with and without
// blanks and exponents, are what typing their texts gives.
TEST(TableRun, NumbersAreTypedInAsTheirTextsAre) {
  WorkDir dir;
  write_kepler();
  TableRequest r = kepler_request({{"E", "-90:270/13"}, {"e", "0.25, 5E-1 ,+.75"}});
  r.settings = {{"t", ""}};
  const TableReport counted = run_table(r);
  EXPECT_EQ(counted.failed_rows(), 0u);
  expect_fresh(r, counted);
  r.variations = {{"E", "1e-300:1e-299:3e-300"}, {"e", "-0.3:0.3:0.1"}};
  const TableReport stepped = run_table(r);
  EXPECT_EQ(stepped.rows.size(), 28u);
  expect_fresh(r, stepped);
}

// A numeric range's value is set without its text: the text is the shortest
// that the number reader of a typed entry reads back as the same double.
TEST(TableRun, ShortestTextsReadBackAsTheirNumbers) {
  std::mt19937_64 bits(23);
  std::vector<double> values = {
      0.0,  -0.0, 5e-324, -5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
      1e21, 1e-7, 0.1,    1.0 / 3};
  for (int i = 0; i < 200000; ++i) {
    const double x = std::bit_cast<double>(bits());
    if (std::isfinite(x)) values.push_back(x);
  }
  for (const double x : values) {
    const std::string text = shortest_text(x);
    double read = 1;
    ASSERT_EQ(scan_decimal(text, read), text.size()) << text;
    ASSERT_EQ(decimal_extent(text), text.size()) << text;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(x)) << text;
  }
}

// Records what a sink is given; closes after `writes` writes when set.
class Recorder : public TableRowSink {
 public:
  bool begin(const TableReport& report) override {
    begun = report.columns.size();
    return true;
  }
  void format_row(const TableReport&, std::size_t index, const TableRow& row,
                  std::string& out) const override {
    out += std::to_string(index) + ":" + std::to_string(row.number) + ":";
    for (const TableCell& c : row.cells) out += std::to_string(c.number) + ",";
    out += row.detail + "\n";
  }
  bool write_rows(std::string_view t, std::size_t count) override {
    text += t;
    rows += count;
    return ++written != closes_after;
  }
  std::size_t begun = 0;
  std::string text;
  std::size_t rows = 0;
  int written = 0;
  int closes_after = -1;
};

TEST(TableRun, RowsGoToTheSinkInOrderWhateverTheThreads) {
  WorkDir dir;
  write_kepler();
  TableRequest r = kepler_request({{"e", "0.1,0.5,1e300"}, {"t", "0:1/700"}});
  Recorder one;
  const TableReport kept = run_table(r, &one, true);
  EXPECT_EQ(one.begun, 6u);
  EXPECT_EQ(one.rows, 2100u);
  ASSERT_EQ(kept.rows.size(), 2100u);
  EXPECT_EQ(kept.streamed_rows, 0);
  r.jobs = 5;
  Recorder five;
  const TableReport streamed = run_table(r, &five, false);
  EXPECT_EQ(five.text, one.text);
  EXPECT_TRUE(streamed.rows.empty());
  EXPECT_EQ(streamed.row_count(), 2100);
  EXPECT_EQ(streamed.failed_rows(), kept.failed_rows());
  EXPECT_GT(streamed.failed_rows(), 0u);
  EXPECT_EQ(streamed.last_row_number, 2100);
  // A sink that cannot write ends the table: the threads solve little more.
  Recorder closed;
  closed.closes_after = 1;
  const TableReport ended = run_table(r, &closed, false);
  EXPECT_EQ(closed.written, 1);
  EXPECT_LT(ended.row_count(), 2100 / 4);
}

TEST(TableRun, ColumnsAndRangesFollowTheRequest) {
  WorkDir dir;
  write_kepler();
  // 0:0.5:0.125 has 5 values and 0.2:0.4/2 has 2, hence 10 rows.
  TableRequest r = kepler_request({{"t", "0:0.5:0.125"}, {"e", "0.2:0.4/2"}});
  r.show = {"t", "E", "M"};
  // E is named by both options: it must appear once, in its --show place, and stay shown. r is new
  // and comes last, hidden.
  r.plotted = {"r", "E"};
  const TableReport table = run_table(r);
  ASSERT_EQ(table.outcome, TableReport::Outcome::kDone) << table.error;
  std::vector<std::string> names, units;
  std::vector<bool> shown, varied;
  for (const TableColumn& c : table.columns) {
    names.push_back(c.name);
    units.push_back(c.unit);
    shown.push_back(c.shown);
    varied.push_back(c.varied);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"t", "E", "M", "r"}));
  EXPECT_EQ(units, (std::vector<std::string>{"", "deg", "deg", ""}));
  EXPECT_EQ(shown, (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(varied, (std::vector<bool>{true, false, false, false}));
  // With 4 columns, index 4 is one past the end and stands for a varied variable that is not
  // recorded.
  EXPECT_EQ(table.varied_columns, (std::vector<std::size_t>{0, 4}));  // e is no column
  EXPECT_EQ(table.dimension_sizes, (std::vector<std::int64_t>{5, 2}));
  ASSERT_EQ(table.rows.size(), 10u);
  // t changes slowest; M is typed in as t, shown in degrees.
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(table.rows[i].number, static_cast<std::int64_t>(i + 1));
    // Integer division pairs the rows: i = 0 and 1 have t = 0, i = 2 and 3 have t = 0.125.
    EXPECT_EQ(table.rows[i].cells[0].number, 0.125 * static_cast<double>(i / 2));
    // An eighth of a turn is 45 degrees. The value goes through PI() and a unit factor, hence the
    // tolerance.
    EXPECT_NEAR(table.rows[i].cells[2].number, 45.0 * static_cast<double>(i / 2), 1e-9);
  }
  // Default columns: every variable, in sheet order.
  const TableReport all = run_table(kepler_request({{"t", "0.5"}}));
  ASSERT_EQ(all.columns.size(), 6u);
  EXPECT_EQ(all.columns[5].name, "k");
  // Half a turn gives M = PI, where SIN(E) is 0 and E equals M whatever e is.
  EXPECT_EQ(all.rows.at(0).cells[0].number, 180);  // E
}

TEST(TableRun, ThreadsAndShardsSolveTheSameRows) {
  WorkDir dir;
  write_kepler();
  TableRequest r = kepler_request({{"t", "0:1/97"}, {"e", "0.1,0.5,1e300,0.7"}});
  const TableReport one = run_table(r);
  ASSERT_EQ(one.rows.size(), 388u);
  r.jobs = 4;
  const TableReport four = run_table(r);
  ASSERT_EQ(four.rows.size(), one.rows.size());
  auto same = [](const TableRow& a, const TableRow& b) {
    if (a.number != b.number || a.outcome != b.outcome || a.detail != b.detail ||
        a.cells.size() != b.cells.size() || a.symbols != b.symbols)
      return false;
    for (std::size_t c = 0; c < a.cells.size(); ++c)
      if (a.cells[c].kind != b.cells[c].kind || a.cells[c].number != b.cells[c].number)
        return false;
    return true;
  };
  for (std::size_t i = 0; i < one.rows.size(); ++i)
    EXPECT_TRUE(same(one.rows[i], four.rows[i])) << "row " << i + 1;
  EXPECT_GT(one.failed_rows(), 0u);

  // Shard K of 3 holds the rows whose number modulo 3 is K, numbered as in
  // the whole table.
  r.jobs = 2;
  std::size_t seen = 0;
  for (std::int64_t k = 0; k < 3; ++k) {
    r.shard_index = k;
    r.shard_count = 3;
    const TableReport shard = run_table(r);
    EXPECT_EQ(shard.table_rows, 388);
    for (const TableRow& row : shard.rows) {
      EXPECT_EQ(row.number % 3, k);
      EXPECT_TRUE(same(row, one.rows[static_cast<std::size_t>(row.number - 1)])) << row.number;
    }
    seen += shard.rows.size();
  }
  EXPECT_EQ(seen, one.rows.size());
  EXPECT_EQ(shard_row_count(10, 0, 3), 3);  // 3, 6, 9
  EXPECT_EQ(shard_row_count(10, 1, 3), 4);  // 1, 4, 7, 10
  EXPECT_EQ(shard_row_count(2, 0, 3), 0);
  EXPECT_EQ(shard_row_number(1, 0, 3), 6);
}

// x + EXP(x) = a, solved by iteration from the guess x.
void write_growth(const std::string& file, const std::string& guess) {
  // The value of a in the file is a placeholder that each --vary or setting replaces; the guess
  // for x is what matters.
  write_file(file,
             crlf({"QV!2", "=v", "#1", ":n", "x",  ":v", guess, ":s", "g",  "#2",
                   ":n",   "a",  ":v", "1",  ":s", "i",  "=r",  "#1", ":r", "x + EXP(x) = a"}));
}

// With --chain a row's guess starts from the row before's solution: the row
// is what a model whose guess is that solution gives, to the last bit.
TEST(TableRun, ChainStartsFromThePreviousSolution) {
  WorkDir dir;
  write_growth("growth.qv", "0");
  TableRequest r;
  r.model = "growth";
  const std::vector<std::string> a = {"10", "100", "1000", "10000", "20000", "1e5"};
  r.variations = {{"a", "10,100,1000,10000,20000,1e5"}};
  r.show = {"x"};
  r.chain = true;
  r.iteration = IterationMode::kPlain;
  const TableReport chained = run_table(r);
  r.chain = false;
  const TableReport plain = run_table(r);
  ASSERT_EQ(chained.rows.size(), a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    const TableRow& row = chained.rows[i];
    SCOPED_TRACE(row.number);
    // After a row that failed, the loaded guess is used again.
    std::string guess = "0";
    if (i > 0 && chained.rows[i - 1].solved())
      guess = shortest_text(chained.rows[i - 1].cells[0].number);
    write_growth("guess.qv", guess);
    const SolveReport fresh =
        run_solve({"guess", {}, {{"a", a[i]}}, Memory::kDefaultBudget, IterationMode::kPlain});
    ASSERT_EQ(row.solved(), fresh.outcome == SolveReport::Outcome::kSolved) << guess;
    if (row.solved()) {
      EXPECT_EQ(row.cells[0].number, *find(fresh, "x")->number);
    }
  }
  // From 0 the Newton iteration solves a = 100; from the solution for 10 it
  // stops.
  EXPECT_TRUE(plain.rows[1].solved());
  EXPECT_EQ(chained.rows[1].outcome, Outcome::kStopped);
  EXPECT_NE(chained.failed_rows(), plain.failed_rows());
  // The extended iteration goes on where Newton stops, from either start.
  r.iteration = IterationMode::kExtended;
  for (const bool chain : {true, false}) {
    r.chain = chain;
    EXPECT_EQ(run_table(r).failed_rows(), 0u) << chain;
  }
}

TEST(TableRun, BadRequestsSayWhy) {
  WorkDir dir;
  write_kepler();
  struct Case {
    std::vector<Variation> variations;
    std::vector<std::string> show;
    TableReport::Outcome outcome;
    std::string error;
  };
  using O = TableReport::Outcome;
  const Case cases[] = {
      {{{"q", "1"}}, {}, O::kBadRequest, "--vary q=1: no variable named 'q'"},
      {{{"t", "1"}, {"t", "2"}}, {}, O::kBadRequest, "--vary t=2: the variable is varied twice"},
      {{{"t", "0:1"}}, {}, O::kBadRequest, "--vary t=0:1: not FROM:TO:STEP or FROM:TO/COUNT"},
      {{{"t", "0:1+:0.5"}}, {}, O::kBadRequest, "--vary t=0:1+:0.5: TO '1+': Missing operand"},
      {{{"t", "'a:1:1"}}, {}, O::kBadRequest, "--vary t='a:1:1: FROM ''a': not a number"},
      {{{"t", "0:1:0"}}, {}, O::kBadRequest, "--vary t=0:1:0: STEP must not be 0"},
      {{{"t", "0:1/1.5"}},
       {},
       O::kBadRequest,
       "--vary t=0:1/1.5: COUNT must be a whole number, at least 2"},
      {{{"t", "0:1e7:1"}},
       {},
       O::kBadRequest,
       "the table has 10000001 rows to solve; a chart keeps every row, and one process keeps at "
       "most 2000000 (use --shard)"},
      {{{"t", "0:1/2000"}, {"e", "0:1/2000"}},
       {},
       O::kBadRequest,
       "the table has 4000000 rows to solve; a chart keeps every row, and one process keeps at "
       "most 2000000 (use --shard)"},
      {{{"t", "1"}}, {"E", "nope"}, O::kBadRequest, "--show: no variable named 'nope'"},
  };
  for (const Case& c : cases) {
    TableRequest r = kepler_request(c.variations);
    r.show = c.show;
    const TableReport report = run_table(r);
    EXPECT_EQ(report.outcome, c.outcome) << c.error;
    EXPECT_EQ(report.error, c.error);
    EXPECT_EQ(report.exit_status(), 3);
  }
  TableRequest missing = kepler_request({{"t", "1"}});
  missing.model = "none.qv";
  const TableReport unreadable = run_table(missing);
  EXPECT_EQ(unreadable.error, "none.qv: File Does Not Exist");
  EXPECT_EQ(unreadable.exit_status(), 2);
  TableRequest plot = kepler_request({{"t", "1"}});
  plot.plotted = {"zz"};
  EXPECT_EQ(run_table(plot).error, "--plot: no variable named 'zz'");

  // A varied value that cannot be typed in fails its row only.
  TableRequest typed = kepler_request({{"e", "0.5,0.2"}, {"t", "0.25,1+,0.5"}});
  const TableReport bad_value = run_table(typed);
  ASSERT_EQ(bad_value.rows.size(), 6u);
  EXPECT_EQ(bad_value.rows[1].outcome, Outcome::kBadValue);
  EXPECT_EQ(bad_value.rows[1].detail, "--vary t=1+: Missing operand");
  EXPECT_EQ(bad_value.rows[1].cells.at(2).number, 0.5);  // e was typed in before t
  EXPECT_EQ(bad_value.failed_rows(), 2u);
  EXPECT_EQ(bad_value.exit_status(), 1);
  EXPECT_TRUE(bad_value.rows[2].solved());
}

// Rows that fail say why, as --solve says it, and keep the values they
// typed in, so that they can be solved again.
TEST(TableRun, FailedRowsSayWhatWentWrong) {
  WorkDir dir;
  // clang-format off
  write_file("faults.qv", crlf({"QV!2", "=v",
                                "#1", ":n", "x", ":v", "9", ":s", "i",
                                "#2", ":n", "y",
                                "#3", ":n", "a", ":v", "1", ":s", "i",
                                "#4", ":n", "b", ":v", "1", ":s", "i",
                                "#5", ":n", "p",
                                "#6", ":n", "q", ":v", "2", ":s", "i",
                                "=r", "#1", ":r", "y = SQRT(x)",
                                "#2", ":r", "a = b",
                                "#3", ":r", "IF x > 5 THEN p = q * 2"}));
  // w*w = c from a guess: no real root for c < 0, and the iteration fails.
  write_file("root.qv", crlf({"QV!2", "=v",
                              "#1", ":n", "w", ":v", "1", ":s", "g",
                              "#2", ":n", "c", ":v", "4", ":s", "i",
                              "=r", "#1", ":r", "w*w = c"}));
  // clang-format on
  struct Case {
    const char* name;
    const char* model;
    std::vector<Setting> settings;
    Variation vary;  // its first value fails the row, its second (if any) solves
    Outcome outcome;
    std::string detail;
    std::optional<double> typed;  // the failed row's varied value
    std::optional<IterationMode> iteration = std::nullopt;
  };
  const Case cases[] = {
      {"a function's domain error",
       "faults",
       {},
       {"x", "-1,9"},
       Outcome::kStopped,
       "not solved: rule 1: SQRT: Argument error",
       -1},
      {"an inconsistent rule",
       "faults",
       {},
       {"a", "2,1"},
       Outcome::kStopped,
       "not solved: rule 2: Inconsistent",
       2},
      {"an unknown left",
       "faults",
       {},
       {"x", "4,9"},
       Outcome::kNotSolved,
       "not solved: unknown left: p",
       4},
      {"a bad varied value",
       "faults",
       {},
       {"x", "1+,9"},
       Outcome::kBadValue,
       "--vary x=1+: Missing operand",
       std::nullopt},
      {"an iteration that fails",
       "root",
       {},
       {"c", "-4,9"},
       Outcome::kStopped,
       "not solved: rule 1 not satisfied; iteration: No progress in extended iteration, "
       "iterations: 155, residual: 4",
       -4},
      // The guess's start, not where the iteration left it.
      {"Newton's iteration from a start that fails",
       "root",
       {{"c", "-4"}, {"w", "1", Setting::Kind::kGuess}},
       {"w", "-3"},
       Outcome::kStopped,
       "not solved: rule 1 not satisfied; iteration: Iteration limit reached, iterations: 10, "
       "residual: 5.5785",
       -3,
       IterationMode::kPlain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableRequest r;
    r.model = c.model;
    r.settings = c.settings;
    r.variations = {c.vary};
    r.iteration = c.iteration;
    const TableReport table = run_table(r);
    ASSERT_EQ(table.outcome, TableReport::Outcome::kDone) << table.error;
    ASSERT_EQ(table.rows.size(), table.dimension_sizes[0]);
    const TableRow& failed = table.rows[0];
    EXPECT_EQ(failed.outcome, c.outcome);
    EXPECT_EQ(failed.detail, c.detail);
    const std::size_t column = table.varied_columns[0];
    ASSERT_EQ(failed.cells.size(), table.columns.size());
    for (std::size_t i = 0; i < failed.cells.size(); ++i) {
      const TableCell& cell = failed.cells[i];
      if (i == column && c.typed) {
        EXPECT_EQ(cell.kind, TableCell::Kind::kNumber);
        EXPECT_EQ(cell.number, *c.typed);
      } else {
        EXPECT_EQ(cell.kind, TableCell::Kind::kEmpty) << table.columns[i].name;
      }
    }
    // The second row solves: nothing of the failure is left.
    if (table.rows.size() > 1) {
      EXPECT_TRUE(table.rows[1].solved()) << table.rows[1].detail;
    }
    EXPECT_EQ(table.failed_rows(), 1u);
    if (c.outcome != Outcome::kBadValue) expect_fresh(r, table);
  }
}

TEST(TableRun, TheBreakFlagStopsEveryThread) {
  WorkDir dir;
  write_kepler();
  // The varied values of the rows not solved are those the rows would type
  // in: a guess's start, a list's expression.
  TableRequest r = kepler_request({{"e", "0.1,1/4"}, {"t", "0:1/100"}, {"E", "1,2*PI()"}});
  r.settings = {{"E", "1", Setting::Kind::kGuess}};
  r.jobs = 3;
  const TableReport whole = run_table(r);
  g_break_flag.store(1);
  const TableReport report = run_table(r);
  g_break_flag.store(0);
  ASSERT_EQ(report.rows.size(), 400u);
  ASSERT_EQ(whole.rows.size(), 400u);
  EXPECT_TRUE(report.interrupted);
  for (std::size_t i = 0; i < report.rows.size(); ++i) {
    const TableRow& row = report.rows[i];
    SCOPED_TRACE("row " + std::to_string(row.number));
    EXPECT_EQ(row.number, whole.rows[i].number);
    EXPECT_EQ(row.outcome, Outcome::kInterrupted);
    EXPECT_EQ(row.detail, "interrupted");
    ASSERT_EQ(row.cells.size(), report.columns.size());
    for (const std::size_t c : report.varied_columns)
      ASSERT_EQ(row.cells[c].kind, TableCell::Kind::kNumber);
    // e and t as the rows that were solved have them; E's start in degrees.
    EXPECT_EQ(row.cells[2].number, i < 200 ? 0.1 : 0.25);
    EXPECT_EQ(row.cells[3].number, whole.rows[i].cells[3].number);
    EXPECT_EQ(row.cells[0].number, i % 2 == 0 ? 1 : 2 * M_PI);
    EXPECT_EQ(row.cells[1].kind, TableCell::Kind::kEmpty);  // M
  }
  EXPECT_EQ(report.exit_status(), 1);
}

// --jobs 0 counts the cores the process may run on, not the machine's.
TEST(TableRun, UsableCoresFollowTheAffinity) {
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(usable_cores(), CPU_COUNT(&all));
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  const int cores = usable_cores();
  ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(cores, 1);
}

}  // namespace
}  // namespace calvox
