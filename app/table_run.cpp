#include "app/table_run.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "app/solve_output.h"
#include "app/solve_run.h"
#include "app/table_range.h"
#include "compiler/rule_row.h"
#include "console/cp437.h"
#include "console/signals.h"
#include "console/text_buffer.h"
#include "eval/cell.h"
#include "eval/number_text.h"
#include "eval/value.h"
#include "sheets/field_entry.h"
#include "sheets/units.h"
#include "solver/direct_solver.h"

namespace calvox {

namespace {

// Relaxed order is enough: the flag's own value is all that is read, and no other data is handed
// over through it.
bool break_set() { return g_break_flag.load(std::memory_order_relaxed) != 0; }

// The number a value text is when typed, if it is a plain number (trimmed
// and cut as an entry is: anything else, a remark too, is left to the field).
std::optional<double> read_plain_number(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos || text.size() > FieldEntry::kEditBufferCapacity)
    return std::nullopt;
  text = text.substr(first, text.find_last_not_of(' ') + 1 - first);
  if (text.find_first_not_of("0123456789+-.eE") != std::string_view::npos) return std::nullopt;
  double x = 0;
  if (scan_decimal(text, x) == 0 || decimal_extent(text) != text.size()) return std::nullopt;
  return x;
}

}  // namespace

// Rows count from 1, so shard 0 starts at row `count`, not at 0. With count 5, shard 2 has rows 2,
// 7, 12 and shard 0 has 5, 10.
std::int64_t shard_row_number(std::int64_t i, std::int64_t index, std::int64_t count) {
  return (index == 0 ? count : index) + i * count;
}

std::int64_t shard_row_count(std::int64_t total, std::int64_t index, std::int64_t count) {
  const std::int64_t first = index == 0 ? count : index;
  // For 12 rows, shard 2 of 5 gives (12 - 2) / 5 + 1 = 3. A shard that starts past the end needs
  // its own test: division rounds toward zero, so (2 - 3) / 3 + 1 would count one row where there
  // is none.
  return first > total ? 0 : (total - first) / count + 1;
}

// ---- The instance -----------------------------------------------------------

struct TableInstance::State {
  explicit State(const TableRequest& r) : request(r), solve(r.memory_budget) {
    solve.set_iteration(r.iteration);
  }

  struct Dimension {
    int row = 0;  // on the variable sheet
    std::string name;
    ValueRange range;
    // Values are typed as a guess's start (the variable is named by --guess).
    Setting::Kind kind = Setting::Kind::kInput;
    VariableRecord* record = nullptr;
    UnitRoute to_calculation;  // from the display unit, as a typed value is converted
    // Per list item: the number it reads as, when it is a plain number.
    std::vector<std::optional<double>> numbers;
  };
  struct Column {
    VariableRecord* record = nullptr;
    SymbolHandle calculation = 0;
    SymbolHandle display = 0;
    bool to_display = false;  // values are converted to the display unit
    UnitRoute route;          // from the calculation unit to the display unit
    UnitRoute back;           // and back, as values are typed in
    int dimension = -1;       // the --vary of the variable, if any
    // The cell last read: its value, and the number and digits written for
    // it (a value the same as the row before's is not worked out again).
    struct Written {
      bool known = false;
      std::uint64_t bits = 0;
      double number = 0;
      ShortestDigits digits;
    } last;
  };
  bool fail(TableReport& report, TableReport::Outcome outcome, std::string why) {
    report.outcome = outcome;
    report.error = std::move(why);
    for (std::string& m : take_messages()) report.messages.push_back(std::move(m));
    return false;
  }
  std::vector<std::string> take_messages() {
    std::vector<std::string> m = solve.messages();
    solve.clear_messages();
    return m;
  }
  bool add_dimensions(TableReport& report);
  bool add_columns(TableReport& report);
  void take_snapshot();
  void restore();
  void chain_guesses();
  void keep_solution();
  TableRow::Outcome outcome(bool ran) const;
  std::string failure_text(TableRow::Outcome outcome) const;
  // Puts the snapshot back and types the row's varied values in, keeping
  // them as typed (read_typed()); false, with the outcome and detail set and
  // the values typed so far read into the row, when a value cannot be typed.
  bool type_values(TableRow& row);
  // The values of the columns; of the varied ones only, and only of the
  // first `typed` --vary, with `varied_only`; from `cells` (one per column)
  // instead of the variables when given.
  void read_cells(TableRow& row, bool varied_only = false, std::size_t typed = 0,
                  const ValueCell* cells = nullptr);
  // The varied values as type_values() typed them, into the row's cells: a
  // row that is not solved keeps them (a guess's start, not where the
  // iteration left it).
  void read_typed(TableRow& row) { read_cells(row, true, dimensions.size(), typed_cells.data()); }
  // The number value `i` of the dimension types in, when it is a plain one.
  std::optional<double> plain_number(const Dimension& d, std::int64_t i) const;
  void set_input(const Dimension& d, double typed);

  const TableRequest& request;
  SolveInstance solve;
  std::vector<Dimension> dimensions;
  std::vector<std::int64_t> value_at;  // the row's value of each dimension
  // The varied variables' cells as typed (by column; the others unused).
  std::vector<ValueCell> typed_cells;
  std::vector<Column> columns;
  // Everything a row may change, as it was after the set-up.
  Engine::SolveState start;
  // Every variable and every rule row, in order; the named variables of the
  // variable sheet, in order.
  std::vector<VariableRecord*> variables;
  std::vector<const RuleRow*> rules;
  std::vector<const VariableRecord*> named_variables;
  // --chain: the last solved row's cells, one per variable.
  std::vector<ValueCell> solution;
  bool have_solution = false;
  // From the snapshot on: rows type values and solve, and no rule row is
  // made, changed or compiled again, so the solvers' row lists are taken
  // once for all the rows. Ends before `solve`.
  std::optional<DirectSolver::RowPin> rows_pinned;
  // The variable sheet's rows stay put as well.
  std::optional<IterativeSolver::VariablePin> variables_pinned;
  // The break flag of the rows typed in after a break: never set.
  const std::atomic<int> no_break{0};
};

TableInstance::TableInstance(const TableRequest& request)
    : state_(std::make_unique<State>(request)) {}

// Defined here, where State is complete; the unique_ptr could not delete it in the header.
TableInstance::~TableInstance() = default;

bool TableInstance::State::add_dimensions(TableReport& report) {
  auto bad = [&](const Variation& v, const std::string& why) {
    return fail(report, TableReport::Outcome::kBadRequest,
                "--vary " + v.name + "=" + v.range + ": " + why);
  };
  std::int64_t total = 1;
  for (const Variation& v : request.variations) {
    Dimension d;
    d.name = v.name;
    d.row = solve.find_variable(v.name);
    if (d.row < 0) return bad(v, "no variable named '" + v.name + "'");
    d.record = solve.application().engine.model.variable(d.row);
    d.to_calculation = solve.application().engine.model.units().route(d.record->display_unit,
                                                                      d.record->calculation_unit);
    for (const Dimension& other : dimensions)
      if (other.row == d.row) return bad(v, "the variable is varied twice");
    for (const Setting& s : request.settings)
      if (s.kind != Setting::Kind::kUnit && solve.find_variable(s.name) == d.row) d.kind = s.kind;
    RangeSyntax syntax;
    if (std::string why = parse_range(v.range, syntax); !why.empty()) return bad(v, why);
    if (syntax.kind == RangeSyntax::Kind::kList) {
      for (const std::string& item : syntax.parts) d.numbers.push_back(read_plain_number(item));
      d.range = ValueRange::make_list(std::move(syntax.parts));
    } else {
      static constexpr const char* kPartNames[2][3] = {{"FROM", "TO", "STEP"},
                                                       {"FROM", "TO", "COUNT"}};
      const int form = syntax.kind == RangeSyntax::Kind::kStepped ? 0 : 1;
      double n[3];
      for (int i = 0; i < 3; ++i)
        if (std::string why =
                solve.evaluate_number(syntax.parts[static_cast<std::size_t>(i)], n[i]);
            !why.empty())
          return bad(v, std::string(kPartNames[form][i]) + " '" +
                            syntax.parts[static_cast<std::size_t>(i)] + "': " + why);
      const std::string why =
          form == 0 ? ValueRange::make_stepped(n[0], n[1], n[2], kMaxTableRows, d.range)
                    : ValueRange::make_counted(n[0], n[1], n[2], kMaxTableRows, d.range);
      if (!why.empty()) return bad(v, why);
    }
    if (d.range.size() > kMaxTableRows / total)
      return fail(report, TableReport::Outcome::kBadRequest, "the table has too many rows");
    total *= d.range.size();
    report.dimension_sizes.push_back(d.range.size());
    dimensions.push_back(std::move(d));
  }
  report.table_rows = total;
  return true;
}

std::optional<double> TableInstance::State::plain_number(const Dimension& d, std::int64_t i) const {
  if (!d.range.numeric()) return d.numbers[static_cast<std::size_t>(i)];
  // Its text is the shortest that reads back as the value.
  const double x = d.range.value(i);
  if (!std::isfinite(x)) return std::nullopt;
  return x;
}

// What committing the number in the Input field and "I" in the status field
// leaves: the value in the calculation unit, an input.
void TableInstance::State::set_input(const Dimension& d, double typed) {
  ValueCell& cell = d.record->cell;
  double value = typed;
  solve.application().engine.model.units().convert(d.to_calculation, typed, value);
  cell.value = value;
  cell.state = kInput;
  solve.application().program.solve_needed = true;
}

bool TableInstance::State::add_columns(TableReport& report) {
  ModelSheets& model = solve.application().engine.model;
  const NameTable& names = solve.application().engine.compiler.names;
  std::vector<int> rows;  // of the variable sheet, in column order
  std::vector<bool> shown;
  auto add = [&](int row, bool show) {
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i] == row) {
        shown[i] = shown[i] || show;
        return;
      }
    rows.push_back(row);
    shown.push_back(show);
  };
  if (request.show.empty()) {
    for (int i = 0; i < model.variable_count(); ++i)
      if (const VariableRecord* v = model.variable(i); v && v->name) add(i, true);
  }
  // The variables an option names: shown columns, or plotted ones kept hidden.
  auto add_named = [&](const std::vector<std::string>& given, const char* option, bool show) {
    for (const std::string& name : given) {
      const int row = solve.find_variable(name);
      if (row < 0)
        return fail(report, TableReport::Outcome::kBadRequest,
                    std::string(option) + ": no variable named '" + name + "'");
      add(row, show);
    }
    return true;
  };
  if (!add_named(request.show, "--show", true) || !add_named(request.plotted, "--plot", false))
    return false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    VariableRecord* v = model.variable(rows[i]);
    Column c;
    c.record = v;
    c.calculation = v->calculation_unit;
    c.display = v->display_unit;
    double ignored = 0;
    c.to_display =
        c.display != 0 && model.units().convert(c.calculation, c.display, 1.0, ignored) != 0;
    if (c.to_display) {
      c.route = model.units().route(c.calculation, c.display);
      c.back = model.units().route(c.display, c.calculation);
    }
    TableColumn column;
    column.name = cp437_text_to_utf8(names.name_text(v->name));
    column.unit = cp437_text_to_utf8(names.name_text(c.to_display ? c.display : c.calculation));
    column.shown = shown[i];
    columns.push_back(c);
    report.columns.push_back(std::move(column));
  }
  for (std::size_t d = 0; d < dimensions.size(); ++d) {
    std::size_t at = report.columns.size();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i] == dimensions[d].row) {
        report.columns[i].varied = true;
        columns[i].dimension = static_cast<int>(d);
        at = i;
      }
    report.varied_columns.push_back(at);
  }
  return true;
}

void TableInstance::State::take_snapshot() {
  Engine& engine = solve.application().engine;
  engine.save_state(start);
  variables.clear();
  engine.compiler.variables.for_each([&](VariableRecord& v) { variables.push_back(&v); });
  rules.clear();
  for (int i = 0; i < engine.model.rule_row_count(); ++i)
    if (const RuleRow* row = engine.model.rule_row(i)) rules.push_back(row);
  named_variables.clear();
  for (int i = 0; i < engine.model.variable_count(); ++i)
    if (const VariableRecord* v = engine.model.variable(i); v && v->name)
      named_variables.push_back(v);
}

void TableInstance::State::restore() { solve.application().engine.restore_state(start); }

// A guess (state 3) starts from the solution's value; so does the first
// guess of a variable without a value, which the Iterative Solver takes up.
void TableInstance::State::chain_guesses() {
  if (!have_solution) return;
  for (std::size_t i = 0; i < variables.size(); ++i) {
    VariableRecord& v = *variables[i];
    const ValueCell& s = solution[i];
    if (!is_known(&s) || !is_numeric(s.value)) continue;
    if (v.cell.state == kGuess)
      v.cell.value = s.value;
    else if (!is_known(&v.cell) && v.first_guess())
      v.set_first_guess(s.value);
  }
}

void TableInstance::State::keep_solution() {
  solution.resize(variables.size());
  for (std::size_t i = 0; i < variables.size(); ++i) solution[i] = variables[i]->cell;
  have_solution = true;
}

TableRow::Outcome TableInstance::State::outcome(bool ran) const {
  if (!ran) return TableRow::Outcome::kStopped;
  for (const RuleRow* row : rules)
    if (!RuleResult::settles(row->status)) return TableRow::Outcome::kNotSolved;
  for (const VariableRecord* v : named_variables)
    if (variable_state(v->cell.state) == VariableResult::State::kUndefined)
      return TableRow::Outcome::kNotSolved;
  return TableRow::Outcome::kSolved;
}

// The outcome line --solve would print, from the rules' statuses and the
// variables' states.
std::string TableInstance::State::failure_text(TableRow::Outcome o) const {
  const ModelSheets& model = solve.application().engine.model;
  const NameTable& names = solve.application().engine.compiler.names;
  SolveReport report;
  report.outcome = o == TableRow::Outcome::kStopped ? SolveReport::Outcome::kStopped
                                                    : SolveReport::Outcome::kNotSolved;
  for (int i = 0; i < model.rule_row_count(); ++i)
    if (const RuleRow* row = model.rule_row(i)) {
      RuleResult r;
      r.row = i + 1;
      r.status = row->status;
      report.rules.push_back(std::move(r));
    }
  for (int i = 0; i < model.variable_count(); ++i)
    if (const VariableRecord* v = model.variable(i); v && v->name) {
      VariableResult r;
      r.name = cp437_text_to_utf8(names.name_text(v->name));
      r.state = variable_state(v->cell.state);
      report.variables.push_back(std::move(r));
    }
  solve.read_iteration(report);
  // Lower case, as the other outcomes in the column are.
  std::string text = outcome_text(report);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

void TableInstance::State::read_cells(TableRow& row, bool varied_only, std::size_t typed,
                                      const ValueCell* from) {
  UnitConversions& units = solve.application().engine.model.units();
  const std::size_t n = columns.size();
  row.cells.resize(n);
  TableCell* cells = row.cells.data();
  Column* column = columns.data();
  for (std::size_t i = 0; i < n; ++i) {
    Column& c = column[i];
    TableCell& out = cells[i];
    const ValueCell& cell = from ? from[i] : c.record->cell;
    const bool left_out =
        varied_only && (c.dimension < 0 || static_cast<std::size_t>(c.dimension) >= typed);
    if (left_out || !is_known(&cell)) {
      out = TableCell{};
      continue;
    }
    if (is_symbol(cell.value)) {
      const NameTable& names = solve.application().engine.compiler.names;
      out = TableCell{};
      out.kind = TableCell::Kind::kSymbol;
      out.symbol = static_cast<std::uint32_t>(row.symbols.size());
      row.symbols.push_back(cp437_text_to_utf8(names.name_text(symbol_handle_of(cell.value))));
      continue;
    }
    Column::Written& w = c.last;
    const std::uint64_t bits = value_bits(cell.value);
    if (!w.known || w.bits != bits) {
      double shown = cell.value;
      bool finite;
      // Where both ways need no conversion, the value is its own display
      // value; otherwise a value the display unit cannot take is left out
      // rather than shown in another unit than the column's, and the value
      // written is the display value that is typed in as this value, in full.
      if (c.to_display && !(c.route.same && c.back.same)) {
        if (is_numeric(cell.value) && !units.convert(c.route, cell.value, shown)) {
          out = TableCell{};
          continue;
        }
        finite = shortest_display_value(cell.value, shown, RouteUnits(units, c.route, c.back),
                                        w.number, w.digits);
      } else {
        w.number = shown;
        finite = shortest_digits(shown, w.digits);
      }
      if (!finite) w.digits.count = 0;
      w.known = true;
      w.bits = bits;
    }
    out.kind = TableCell::Kind::kNumber;
    out.digit_count = static_cast<std::int8_t>(w.digits.count);
    out.digit_exponent = static_cast<std::int16_t>(w.digits.exponent);
    out.symbol = 0;
    out.number = w.number;
    out.digits = w.digits.digits;
  }
}

bool TableInstance::set_up(TableReport& report) {
  State& s = *state_;
  const TableRequest& request = s.request;
  if (!s.solve.open())
    return s.fail(report, TableReport::Outcome::kNoInstance,
                  budget_too_small_text(request.memory_budget));
  for (std::size_t i = 0; i <= request.unit_files.size(); ++i) {
    const std::string& file = i == 0 ? request.model : request.unit_files[i - 1];
    if (!(i == 0 ? s.solve.load_model(file, request.model_bytes.get()) : s.solve.load(file))) {
      std::vector<std::string> shown = s.take_messages();
      std::string why = shown.empty() ? file + ": cannot be loaded" : shown.back();
      if (!shown.empty()) shown.pop_back();
      report.messages = std::move(shown);
      return s.fail(report, TableReport::Outcome::kUnreadable, std::move(why));
    }
  }
  for (const Setting& setting : request.settings)
    if (std::string why = s.solve.apply(setting); !why.empty())
      return s.fail(report, TableReport::Outcome::kBadRequest,
                    std::string(setting_option(setting.kind)) + " " + setting.name + "=" +
                        setting.value + ": " + why);
  if (!s.add_dimensions(report) || !s.add_columns(report)) return false;
  s.solve.go_quiet();
  // The break flag of the process stops every instance's solvers.
  s.solve.application().engine.direct.break_flag = &g_break_flag;
  s.take_snapshot();
  s.rows_pinned.emplace(s.solve.application().engine.direct);
  s.variables_pinned.emplace(s.solve.application().engine.iterative);
  for (std::string& m : s.take_messages()) report.messages.push_back(std::move(m));
  return true;
}

bool TableInstance::State::type_values(TableRow& row) {
  row.outcome = TableRow::Outcome::kInterrupted;
  row.detail.clear();
  row.cells.clear();
  row.symbols.clear();
  restore();
  // The row's value of each --vary: the last varies fastest.
  std::int64_t rest = row.number - 1;
  value_at.resize(dimensions.size());
  for (std::size_t d = dimensions.size(); d-- > 0;) {
    const std::int64_t n = dimensions[d].range.size();
    value_at[d] = rest % n;
    rest /= n;
  }
  for (std::size_t d = 0; d < dimensions.size(); ++d) {
    const Dimension& dim = dimensions[d];
    // An input's plain number is set directly; a guess's start is typed.
    if (dim.kind == Setting::Kind::kInput)
      if (const std::optional<double> x = plain_number(dim, value_at[d])) {
        set_input(dim, *x);
        continue;
      }
    const std::string text = dim.range.text(value_at[d]);
    if (std::string why = solve.apply_at(dim.row, text, dim.kind); !why.empty()) {
      row.outcome = TableRow::Outcome::kBadValue;
      row.detail = "--vary " + dim.name + "=" + text + ": " + why;
      read_cells(row, true, d);
      solve.clear_messages();
      have_solution = false;
      return false;
    }
  }
  // The values as typed say which row this is; they are read into the row
  // only if it is not solved.
  typed_cells.resize(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i].dimension >= 0) copy_cell(columns[i].record->cell, typed_cells[i]);
  return true;
}

void TableInstance::solve_row(std::int64_t number, TableRow& row) {
  State& s = *state_;
  // The row's vectors and strings keep their room from row to row.
  row.number = number;
  if (!s.type_values(row)) return;
  if (s.request.chain) s.chain_guesses();
  const bool ran = s.solve.solve();
  s.solve.clear_messages();
  if (break_set()) {
    row.outcome = TableRow::Outcome::kInterrupted;
    row.detail = "interrupted";
    s.read_typed(row);
    s.have_solution = false;
    return;
  }
  row.outcome = s.outcome(ran);
  if (!row.solved()) {
    row.detail = s.failure_text(row.outcome);
    s.read_typed(row);
    s.have_solution = false;
    return;
  }
  row.symbols.clear();
  s.read_cells(row);
  if (s.request.chain) s.keep_solution();
}

void TableInstance::skip_row(std::int64_t number, TableRow& row) {
  State& s = *state_;
  row.number = number;
  // A value typed in is evaluated by the solvers, which the break flag stops.
  DirectSolver& direct = s.solve.application().engine.direct;
  direct.break_flag = &s.no_break;
  if (s.type_values(row)) {
    row.detail = "interrupted";
    s.read_typed(row);
  }
  direct.break_flag = &g_break_flag;
  s.have_solution = false;
}

// ---- The table ---------------------------------------------------------------

std::size_t TableReport::failed_rows() const {
  std::size_t n = streamed_failed;
  for (const TableRow& r : rows) n += !r.solved();
  return n;
}

int TableReport::exit_status() const {
  switch (outcome) {
    case Outcome::kDone: return failed_rows() == 0 ? 0 : 1;
    case Outcome::kUnreadable:
    case Outcome::kNoInstance: return 2;
    case Outcome::kBadRequest: return 3;
  }
  return 1;
}

int usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

namespace {

// Rows on their way to the sink: solved and made into text by one thread,
// then written in turn. Their vectors and strings keep their room. A block
// has its cache lines to itself: the threads filling neighbours do not
// share one.
struct alignas(64) Block {
  std::vector<TableRow> rows;
  std::string text;
  std::size_t count = 0;  // rows in use
  bool ready = false;     // solved, waiting to be written
};

void set_interrupted(TableRow& row, std::int64_t number) {
  row.number = number;
  row.outcome = TableRow::Outcome::kInterrupted;
  row.detail = "interrupted";
  row.cells.clear();
  row.symbols.clear();
}

}  // namespace

TableReport run_table(const TableRequest& given, TableRowSink* sink, bool keep_rows) {
  TableReport report;
  // A model from a pipe is read once, for every instance.
  TableRequest request = given;
  if (!request.model_bytes)
    if (std::string why = read_model_bytes(request.model, request.model_bytes); !why.empty()) {
      report.outcome = TableReport::Outcome::kUnreadable;
      report.error = std::move(why);
      return report;
    }
  if (request.jobs <= 0) request.jobs = usable_cores();
  auto first = std::make_unique<TableInstance>(request);
  if (!first->set_up(report)) return report;
  const std::int64_t count =
      shard_row_count(report.table_rows, request.shard_index, request.shard_count);
  auto number_of = [&](std::int64_t i) {
    return shard_row_number(i, request.shard_index, request.shard_count);
  };
  report.shard_rows = count;
  report.last_row_number = count > 0 ? number_of(count - 1) : 0;
  if (!sink) keep_rows = true;
  // Rows written as they come cost no memory; rows kept (for a chart) do.
  if (keep_rows && count > kMaxKeptRows) {
    report.outcome = TableReport::Outcome::kBadRequest;
    report.error = "the table has " + std::to_string(count) +
                   " rows to solve; a chart keeps every row, and one process keeps at most " +
                   std::to_string(kMaxKeptRows) + " (use --shard)";
    return report;
  }
  if (keep_rows) report.rows.reserve(static_cast<std::size_t>(count));
  std::atomic<bool> closed{sink && !sink->begin(report)};

  // Rows are handed out in small blocks from one counter, so that a thread
  // whose rows are slow to solve does not hold up the rest; a ring of a few
  // blocks per thread bounds how far the solving runs ahead of the output.
  const int jobs = request.chain ? 1 : std::max(1, request.jobs);
  const std::int64_t block = std::clamp<std::int64_t>(count / (std::int64_t{jobs} * 16), 1, 256);
  const std::int64_t blocks = (count + block - 1) / block;
  std::vector<Block> ring(
      static_cast<std::size_t>(std::clamp<std::int64_t>(blocks, 1, std::int64_t{jobs} * 4)));
  const auto ring_size = static_cast<std::int64_t>(ring.size());
  std::mutex mutex;
  std::condition_variable room;
  std::int64_t next = 0;     // the next block to hand out
  std::int64_t written = 0;  // the blocks before it that went to the sink
  bool writing = false;      // a thread is giving blocks to the sink

  // Keeps or counts the block's rows and writes its text.
  auto deliver = [&](const Block& b) {
    for (std::size_t i = 0; i < b.count; ++i) {
      const TableRow& row = b.rows[i];
      if (row.outcome == TableRow::Outcome::kInterrupted) report.interrupted = true;
      if (keep_rows) {
        report.rows.push_back(row);
      } else {
        ++report.streamed_rows;
        report.streamed_failed += !row.solved();
      }
    }
    if (sink && !closed.load() && !sink->write_rows(b.text, b.count)) closed.store(true);
  };
  // Gives the blocks that are ready to the sink in order; one thread at a
  // time, the others leave theirs for it.
  auto flush = [&](std::unique_lock<std::mutex>& lock) {
    if (writing) return;
    writing = true;
    while (written < blocks) {
      Block& b = ring[static_cast<std::size_t>(written % ring_size)];
      if (!b.ready) break;
      lock.unlock();
      deliver(b);
      lock.lock();
      b.ready = false;
      ++written;
      room.notify_all();
    }
    writing = false;
  };
  auto fill = [&](Block& b, std::int64_t k, TableInstance* instance) {
    const std::int64_t start = k * block;
    b.count = static_cast<std::size_t>(std::min(block, count - start));
    if (b.rows.size() < b.count) b.rows.resize(b.count);
    b.text.clear();
    for (std::size_t i = 0; i < b.count; ++i) {
      const std::int64_t index = start + static_cast<std::int64_t>(i);
      TableRow& row = b.rows[i];
      if (!instance || closed.load())
        set_interrupted(row, number_of(index));
      else if (break_set())
        instance->skip_row(number_of(index), row);
      else
        instance->solve_row(number_of(index), row);
      if (sink) sink->format_row(report, static_cast<std::size_t>(index), row, b.text);
    }
  };
  auto work = [&](TableInstance& instance) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      // A break does not wake the waiting threads: they look now and then.
      while (next < blocks && next >= written + ring_size && !closed.load() && !break_set())
        room.wait_for(lock, std::chrono::milliseconds(20));
      if (next >= blocks || closed.load() || break_set()) return;
      const std::int64_t k = next++;
      Block& b = ring[static_cast<std::size_t>(k % ring_size)];
      lock.unlock();
      fill(b, k, &instance);
      lock.lock();
      b.ready = true;
      flush(lock);
    }
  };
  const std::int64_t helpers = std::min<std::int64_t>(jobs, blocks) - 1;
  std::vector<std::thread> threads;
  for (std::int64_t t = 0; t < helpers; ++t) {
    try {
      threads.emplace_back([&] {
        // A helper that cannot set up (it made the same steps as the first
        // instance, so this is rare, but memory may run short) takes no
        // rows: the others solve them. Once it has taken a block it must
        // hand it on, so only the set-up may give up.
        std::optional<TableInstance> instance;
        try {
          instance.emplace(request);
          TableReport ignored;
          if (!instance->set_up(ignored)) return;
        } catch (const std::bad_alloc&) {
          return;
        }
        work(*instance);
      });
    } catch (const std::system_error&) {
      // No more threads (a limit on processes or on memory): the rows are
      // solved on the threads there are.
      report.messages.push_back("--jobs " + std::to_string(jobs) + ": only " +
                                std::to_string(t + 1) +
                                " threads could be started; the rows are solved on those");
      break;
    }
  }
  work(*first);
  for (std::thread& t : threads) t.join();
  // Every block handed out has been written; after a break the rest are
  // written as interrupted rows, with their varied values.
  for (std::int64_t k = written; k < blocks && !closed.load(); ++k) {
    fill(ring[0], k, first.get());
    deliver(ring[0]);
  }
  return report;
}

}  // namespace calvox
