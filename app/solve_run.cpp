#include "app/solve_run.h"

#include <algorithm>
#include <utility>

#include "console/cp437.h"
#include "eval/cell.h"
#include "eval/value.h"
#include "sheets/field_entry.h"
#include "sheets/rule_sheet.h"
#include "sheets/variable_sheet.h"

namespace calvox {

namespace {

std::string name_of(const NameTable& names, SymbolHandle h) {
  return h ? cp437_text_to_utf8(names.name_text(h)) : std::string();
}

}  // namespace

VariableResult::State variable_state(std::int16_t cell_state) {
  switch (cell_state) {
    case kInput:
    case kInputOverdefined: return VariableResult::State::kInput;
    case kGuess: return VariableResult::State::kGuess;
    case kComputed:
    case kComputedError:
    case kComputedOverdefined: return VariableResult::State::kOutput;
    default: return VariableResult::State::kUndefined;
  }
}

SolveInstance::SolveInstance(std::size_t memory_budget)
    : app_(std::make_unique<Application>(backend_, memory_budget, break_flag_)) {
  // Nothing here may end the process: a leave only marks the program finished.
  app_->program.exit = nullptr;
}

bool SolveInstance::open() {
  Program& p = app_->program;
  p.screen.attrs = Attributes::for_display(backend_.has_colour());
  const bool opened = app_->worksheet.open_windows() && app_->worksheet.windows.current();
  p.solve_needed = false;
  take_errors("");
  return opened;
}

bool SolveInstance::load(const std::string& file) {
  const bool loaded = app_->storage.load_startup(utf8_to_cp437(file));
  take_errors(file + ": ");
  return loaded;
}

int SolveInstance::find_variable(std::string_view name) const {
  const ModelSheets& model = app_->engine.model;
  const NameTable& names = app_->engine.compiler.names;
  std::string wanted = utf8_to_cp437(name);
  while (!wanted.empty() && wanted.back() == ' ') wanted.pop_back();
  if (wanted.empty()) return -1;
  for (int i = 0; i < model.variable_count(); ++i)
    if (const VariableRecord* v = model.variable(i);
        v && v->name && names.name_text(v->name) == wanted)
      return i;
  return -1;
}

std::string SolveInstance::apply(const Setting& setting) {
  const int row = find_variable(setting.name);
  if (row < 0) return "no variable named '" + setting.name + "'";
  return apply_at(row, setting.value);
}

std::string SolveInstance::apply_at(int row, std::string_view utf8_value) {
  ModelSheets& model = app_->engine.model;
  const std::string value = utf8_to_cp437(utf8_value);
  if (value.size() > FieldEntry::kEditBufferCapacity) return "the value is too long";

  Worksheet& ws = app_->worksheet;
  SheetInstance& sheet = model.variable_sheet().sheet();
  // Typed at the variable's row, not at a cursor: the user's windows stay
  // as the model left them.
  auto type = [&](char letter, std::string_view text) -> std::string {
    const ColumnDef* field = field_with_letter(sheet.descriptor->columns, letter);
    if (!field) return "no field " + std::string(1, letter);
    TextBuffer buffer(FieldEntry::kEditBufferCapacity, text);
    const Outcome err = ws.entry.commit_at(FieldPlace{sheet, row, false}, *field, buffer);
    return err.ok() ? std::string() : cp437_text_to_utf8(err.text.text());
  };
  std::string error = type('i', value);
  // A blank value only takes the input away, as a blank entry does.
  const bool blank = value.find_first_not_of(' ') == std::string::npos;
  if (error.empty() && !blank)
    if (const VariableRecord* v = model.variable(row); v && v->cell.state != kInput)
      error = type('s', "I");
  take_errors("");
  return error;
}

void SolveInstance::go_quiet() {
  if (quiet_) return;
  quiet_ = true;
  app_->engine.set_drawing(false);
  Windows& windows = app_->worksheet.windows;
  // Changes are collected until the outermost change ends; this one never
  // does, so no window line is drawn again.
  windows.begin_changes();
  windows.put_temporary_window();
}

std::string SolveInstance::evaluate_number(std::string_view utf8_text, double& out) {
  // Trimmed and cut at a comment as a typed value is.
  const std::string value = utf8_to_cp437(utf8_text);
  if (value.size() > FieldEntry::kEditBufferCapacity) return "the value is too long";
  TextBuffer text(FieldEntry::kEditBufferCapacity, value);
  text.trim_leading();
  if (text.length() > 0 && text.at(0) == '"')
    return cp437_text_to_utf8(message_text(Msg::kCannotEvaluate));
  text.cut_at_quote();
  text.set_pos(0);
  text.trim_trailing();
  if (text.length() == 0) return "no value";
  ValueCell cell;
  const Outcome error = app_->engine.values.evaluate(text, cell);
  take_errors("");
  if (!error.ok()) return cp437_text_to_utf8(error.text.text());
  if (!is_known(&cell) || !is_numeric(cell.value)) return "not a number";
  out = cell.value;
  return {};
}

bool SolveInstance::solve() {
  const bool ran = app_->engine.solve.solve();
  take_errors("");
  return ran;
}

void SolveInstance::take_errors(const std::string& prefix) {
  for (std::string& e : backend_.errors) messages_.push_back(prefix + std::move(e));
  backend_.errors.clear();
}

VariableResult SolveInstance::read_variable(const VariableRecord& v, int row) {
  ModelSheets& model = app_->engine.model;
  const NameTable& names = app_->engine.compiler.names;
  VariableResult r;
  r.row = row + 1;
  r.name = name_of(names, v.name);
  r.cell_state = v.cell.state;
  r.state = variable_state(v.cell.state);
  r.display_unit = name_of(names, v.display_unit);
  r.calculation_unit = name_of(names, v.calculation_unit);
  if (v.comment) r.comment = cp437_text_to_utf8(v.comment->view());

  TextBuffer text(FieldEntry::kFullWidth);
  if (v.cell.state != kGuess) {
    VariableSheet::append_status(v, text);
    text.trim_leading();
    text.set_pos(0);
    r.mark = cp437_text_to_utf8(text.view());
  }
  if (r.state == VariableResult::State::kUndefined) return r;

  text.empty();
  if (r.state == VariableResult::State::kOutput)
    model.variable_sheet().append_output(v, text, 0, true);
  else
    model.variable_sheet().append_input(v, text, 0, true);
  r.text = cp437_text_to_utf8(text.view());
  const double x = v.cell.value;
  if (is_symbol(x)) {
    r.symbol = name_of(names, symbol_handle_of(x));
    return r;
  }
  double shown = x;
  const bool converted =
      !is_numeric(x) || model.units().convert(v.calculation_unit, v.display_unit, x, shown);
  r.number = shown;
  r.value_unit = converted && v.display_unit ? r.display_unit : r.calculation_unit;
  return r;
}

void SolveInstance::read_sheets(SolveReport& report) {
  ModelSheets& model = app_->engine.model;
  for (int i = 0; i < model.variable_count(); ++i)
    if (const VariableRecord* v = model.variable(i))
      report.variables.push_back(read_variable(*v, i));
  TextBuffer status(FieldEntry::kFullWidth);
  for (int i = 0; i < model.rule_row_count(); ++i) {
    const RuleRow* row = model.rule_row(i);
    if (!row) continue;
    RuleResult r;
    r.row = i + 1;
    if (row->text) r.text = cp437_text_to_utf8(row->text->view());
    r.status = row->status;
    status.empty();
    RuleSheet::append_status(*row, status);
    r.status_text = cp437_text_to_utf8(status.view());
    report.rules.push_back(std::move(r));
  }
  take_errors("");
  report.messages = messages_;
}

SolveReport run_solve(const SolveRequest& request) {
  SolveReport report;
  auto instance = std::make_unique<SolveInstance>(request.memory_budget);
  auto give_up = [&](SolveReport::Outcome outcome, std::string why) {
    report.outcome = outcome;
    report.error = std::move(why);
    instance->read_sheets(report);
    return std::move(report);
  };
  if (!instance->open())
    return give_up(SolveReport::Outcome::kNoInstance,
                   "the memory budget is too small to open a window");
  for (std::size_t i = 0; i <= request.unit_files.size(); ++i) {
    const std::string& file = i == 0 ? request.model : request.unit_files[i - 1];
    const std::size_t before = instance->messages().size();
    if (!instance->load(file)) {
      // The error the load showed says why; there is always one, but be sure.
      const auto& shown = instance->messages();
      return give_up(SolveReport::Outcome::kUnreadable,
                     shown.size() > before ? shown.back() : file + ": cannot be loaded");
    }
  }
  for (const Setting& s : request.settings)
    if (std::string why = instance->apply(s); !why.empty())
      return give_up(SolveReport::Outcome::kBadSetting,
                     "--set " + s.name + "=" + s.value + ": " + why);
  const bool ran = instance->solve();
  instance->read_sheets(report);
  if (!ran)
    report.outcome = SolveReport::Outcome::kStopped;
  else if (!report.unsettled_rules().empty() || !report.unknowns().empty())
    report.outcome = SolveReport::Outcome::kNotSolved;
  else
    report.outcome = SolveReport::Outcome::kSolved;
  return report;
}

}  // namespace calvox
