/*
 * Drives a whole Application without a terminal, from loading a model to reading its sheets back
 * as plain data. run_solve() fixes the order: iteration mode, open(), the model, the unit files,
 * the settings, the solve, then read_sheets(); the first step that fails ends it, with the sheets
 * still read as they stand. Text is converted to code page 437 on the way in and to UTF-8 on the
 * way out. Errors the program shows gather in backend_.errors until take_errors() moves them to
 * messages_, which the report copies.
 */
#include "app/solve_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "app/config.h"
#include "console/cp437.h"
#include "console/file_services.h"
#include "console/signals.h"
#include "eval/cell.h"
#include "eval/number_text.h"
#include "eval/value.h"
#include "sheets/field_entry.h"
#include "sheets/rule_sheet.h"
#include "sheets/units.h"
#include "sheets/variable_sheet.h"
#include "storage/load_diagnostics.h"

namespace calvox {

namespace {

std::string name_of(const NameTable& names, SymbolHandle h) {
  return h ? cp437_text_to_utf8(names.name_text(h)) : std::string();
}

}  // namespace

// The Application is handed backend_ and break_flag_; both are declared before app_, so they are
// built before it and destroyed after it.
SolveInstance::SolveInstance(std::size_t memory_budget)
    : app_(std::make_unique<Application>(backend_, memory_budget, break_flag_)) {
  // Nothing here may end the process: a leave only marks the program finished.
  app_->program.exit = nullptr;
}

bool SolveInstance::open() {
  Program& p = app_->program;
  // Nobody sees the windows: only the message line is read back.
  app_->worksheet.windows.set_lines_hidden(true);
  p.screen.attrs = Attributes::for_display(backend_.has_colour());
  const bool opened = app_->worksheet.open_windows() && app_->worksheet.windows.current();
  p.solve_needed = false;
  // Taken on failure too, so that give_up() can still report what opening the windows showed.
  take_errors("");
  return opened;
}

bool SolveInstance::load(const std::string& file) { return load_noting(file, true, nullptr); }

bool SolveInstance::load_model(const std::string& name, const std::string* bytes) {
  std::string path = name;
  if (!bytes) {
    // NAME.QV when it exists, by the name it has on disk (such as kepler.qv),
    // so that the notes name a file that is there.
    TextBuffer with_extension(name.size() + 4, name);
    if (apply_default_extension(with_extension, kExtensionModel) && with_extension.view() != name)
      if (std::optional<std::string> found = existing_name(with_extension.str())) path = *found;
  }
  // The path is final here, so load_noting() adds no extension; a model that came as bytes keeps
  // the name it was given.
  return load_noting(path, false, bytes);
}

bool SolveInstance::load_noting(const std::string& path, bool add_extension,
                                const std::string* bytes) {
  LoadDiagnostics diagnostics;
  StorageCommands& storage = app_->storage;
  // The diagnostics live on this stack frame, so the pointer is set for the load alone and would
  // dangle if it were left in place.
  storage.diagnostics = &diagnostics;
  const bool loaded = storage.load_startup(
      utf8_to_cp437(path), add_extension ? StartupName::kAddExtension : StartupName::kAsGiven,
      bytes);
  storage.diagnostics = nullptr;
  // The note that stopped the load is held back and added last, because run_solve() takes the last
  // message as the reason for the failure.
  std::optional<std::string> stop;
  for (const LoadNote& note : diagnostics.notes) {
    std::string text =
        path + ":" + std::to_string(note.line) + ": " + cp437_text_to_utf8(note.text);
    if (note.kind == LoadNote::Kind::kStopped) {
      // Shown on the message line too, with its line: taken from there here.
      const std::string shown = cp437_text_to_utf8(note.text);
      // The search runs from the newest error back and removes one match, so an older error with
      // the same text stays. The base() of a reverse iterator lies one past its element: with the
      // match at index 2, it.base() is index 3 and std::next(it).base() is index 2, the match
      // itself. The loop must end there, as erasing invalidates the iterator.
      auto& errors = backend_.errors;
      for (auto it = errors.rbegin(); it != errors.rend(); ++it)
        if (it->starts_with(shown)) {
          errors.erase(std::next(it).base());
          break;
        }
      stop = std::move(text);
    } else {
      messages_.push_back(std::move(text));
    }
  }
  // Comes after the removal above, or the stopping error would be listed twice, with and without
  // its line.
  take_errors(path + ": ");
  if (stop) messages_.push_back(std::move(*stop));
  return loaded;
}

int SolveInstance::find_variable(std::string_view name) const {
  const ModelSheets& model = app_->engine.model;
  const NameTable& names = app_->engine.compiler.names;
  std::string wanted = utf8_to_cp437(name);
  while (!wanted.empty() && wanted.back() == ' ') wanted.pop_back();
  // A blank name matches nothing. Otherwise names are compared in code page 437, the form the name
  // table holds, and the lowest row wins.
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
  return apply_at(row, setting.value, setting.kind);
}

std::string SolveInstance::apply_at(int row, std::string_view utf8_value, Setting::Kind kind) {
  ModelSheets& model = app_->engine.model;
  const std::string value = utf8_to_cp437(utf8_value);
  // The limit counts code page characters, so it is tested after the conversion: an "é" is two
  // bytes in UTF-8 but one here. Nothing has been typed yet when this fails.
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
  if (kind == Setting::Kind::kUnit) {
    // The unit is entered first, since the test below needs the display unit in the record.
    // Converting 1.0 is only a probe whose result is dropped, and it is made only when the
    // variable has both units.
    std::string error = type('u', value);
    const VariableRecord* v = model.variable(row);
    double ignored = 0;
    if (error.empty() && v && v->calculation_unit && v->display_unit &&
        !model.units().convert(v->calculation_unit, v->display_unit, 1.0, ignored)) {
      const NameTable& names = app_->engine.compiler.names;
      error = "no conversion from " + name_of(names, v->calculation_unit) + " to " +
              name_of(names, v->display_unit);
    }
    take_errors("");
    return error;
  }
  std::string error = type('i', value);
  // A blank value only takes the input away, as a blank entry does.
  const bool blank = value.find_first_not_of(' ') == std::string::npos;
  // Looked at after the value is typed, because that entry may change the state the tests below
  // depend on.
  const VariableRecord* v = model.variable(row);
  // The status letter is typed only when the state does not fit yet. With --set, a guess that is
  // still a guess after 5 was typed needs "I" to become an input; a blank value gets no "I", since
  // it is meant to take the input away.
  if (error.empty() && v && kind == Setting::Kind::kGuess && v->cell.state != kGuess)
    error = type('s', "G");
  else if (error.empty() && !blank && v && kind == Setting::Kind::kInput && v->cell.state != kInput)
    error = type('s', "I");
  take_errors("");
  return error;
}

void SolveInstance::go_quiet() {
  // A second call must do nothing, or it would begin another change and put up another temporary
  // window.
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
  // Tested before the cut below, which would leave nothing of a text that starts with a quote and
  // so report "no value" instead.
  if (text.length() > 0 && text.at(0) == '"')
    return cp437_text_to_utf8(message_text(Msg::kCannotEvaluate));
  // A value such as 12 "note becomes 12 followed by a blank, and the trailing trim then leaves 12.
  text.cut_at_quote();
  text.set_pos(0);
  text.trim_trailing();
  if (text.length() == 0) return "no value";
  ValueCell cell;
  const Outcome error = app_->engine.values.evaluate(text, cell);
  take_errors("");
  if (!error.ok()) return cp437_text_to_utf8(error.text.text());
  // An unknown or symbolic result is refused here, so the caller's number is written only on
  // success.
  if (!is_known(&cell) || !is_numeric(cell.value)) return "not a number";
  out = cell.value;
  return {};
}

void SolveInstance::set_iteration(std::optional<IterationMode> option) {
  // With an option given, the configuration is not read at all, so a bad line in it adds no
  // message.
  if (!option) {
    bool valid = true;
    option = configured_extended_iteration(app_->files, valid) ? IterationMode::kExtended
                                                               : IterationMode::kPlain;
    // Named as the interactive program names it (which then does not start);
    // a solve or a table goes on in the mode read up to the bad line.
    if (!valid) messages_.push_back("CALVOX.CFG: " + std::string(message_text(Msg::kBadConfig)));
  }
  app_->engine.iterative.mode = *option;
}

bool SolveInstance::solve() {
  const bool ran = app_->engine.solve.solve();
  // The errors are taken before the notice is added, which keeps the notice last in messages_ as
  // SolveReport promises.
  take_errors("");
  // A notice the solve left on the message line ("Solved by iteration on
  // w, h") is read as the errors are.
  if (const MessageLine& line = app_->program.message; line.notice_shown())
    messages_.push_back(cp437_text_to_utf8(line.buffer().view()));
  return ran;
}

void SolveInstance::take_errors(const std::string& prefix) {
  // The prefix goes on everything pending, so errors from an earlier step must be taken before a
  // load starts. Clearing afterwards is needed because the moved strings are still in the list and
  // would be added again.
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
  if (const std::optional<double>& guess = v.first_guess()) {
    double shown = *guess;
    // The guess is given in the display unit if there is one and a conversion to it exists, else
    // unchanged in the calculation unit: 2 m is reported as 200 for a display unit of cm.
    r.first_guess =
        v.display_unit && model.units().convert(v.calculation_unit, v.display_unit, *guess, shown)
            ? shown
            : *guess;
  }
  r.calculation_unit = name_of(names, v.calculation_unit);
  if (v.comment) r.comment = cp437_text_to_utf8(v.comment->view());

  TextBuffer text(FieldEntry::kFullWidth);
  if (v.cell.state != kGuess) {
    VariableSheet::append_status(v, text);
    text.trim_leading();
    text.set_pos(0);
    r.mark = cp437_text_to_utf8(text.view());
  }
  // An undefined variable ends here with its units, mark and first guess, but without text, number
  // or value unit.
  if (r.state == VariableResult::State::kUndefined) return r;

  // This clears the buffer, which may still hold the status text; the value would otherwise be
  // appended to the mark.
  text.empty();
  if (r.state == VariableResult::State::kOutput)
    model.variable_sheet().append_output(v, text, 0, true);
  else
    model.variable_sheet().append_input(v, text, 0, true);
  r.text = cp437_text_to_utf8(text.view());
  const double x = v.cell.value;
  // The double may carry a symbol handle instead of a number, so this is settled before any
  // arithmetic. A symbol is returned without a value unit.
  if (is_symbol(x)) {
    r.symbol = name_of(names, symbol_handle_of(x));
    return r;
  }
  double shown = x;
  const VariableUnits units(model.units(), v.calculation_unit, v.display_unit);
  // A value that is not numeric is passed on as it is and counts as converted, so it never reaches
  // to_display() or the shortening below.
  const bool converted = !is_numeric(x) || units.to_display(x, shown);
  // In full precision: the display value that is typed in as this value.
  if (converted && is_numeric(x)) shown = shortest_display_value(x, shown, units);
  r.number = shown;
  // The unit has to match the number: 2 in m with a display unit of kg has no conversion, stays 2
  // and is labelled m.
  r.value_unit = converted && v.display_unit ? r.display_unit : r.calculation_unit;
  return r;
}

// Rows are appended to the report, so its variable and rule lists must be empty on entry; the
// messages and the iteration data are replaced.
void SolveInstance::read_sheets(SolveReport& report) {
  ModelSheets& model = app_->engine.model;
  for (int i = 0; i < model.variable_count(); ++i)
    if (const VariableRecord* v = model.variable(i))
      report.variables.push_back(read_variable(*v, i));
  TextBuffer status(FieldEntry::kFullWidth);
  for (int i = 0; i < model.rule_row_count(); ++i) {
    const RuleRow* row = model.rule_row(i);
    // Empty rows are skipped, so an index in the list is not a sheet row: with rows 1 and 3 filled
    // there are two entries, whose row fields are 1 and 3.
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
  // Taken before the copy below, so that errors shown while the sheets were read are in the report
  // too.
  take_errors("");
  report.messages = messages_;
  read_iteration(report);
}

void SolveInstance::read_iteration(SolveReport& report) const {
  report.iteration = app_->engine.iterative.report;
  // Cleared so that the same report can be filled again after another solve.
  report.guess_names.clear();
  for (int i : report.iteration.guess_variables)
    if (const VariableRecord* v = app_->engine.model.variable(i))
      report.guess_names.push_back(name_of(app_->engine.compiler.names, v->name));
}

std::string budget_too_small_text(std::size_t budget) {
  return "the memory budget of " + std::to_string(budget) +
         " bytes is too small even for an empty model (--memory or CALVOX_MEMORY; the default "
         "is " +
         std::to_string(Memory::kDefaultBudget) + ")";
}

SolveReport run_solve(const SolveRequest& request) {
  SolveReport report;
  auto instance = std::make_unique<SolveInstance>(request.memory_budget);
  // Done before anything is opened or loaded, so a complaint about the configuration file comes
  // first in the messages.
  instance->set_iteration(request.iteration);
  // Even a failed run reports its messages and the sheets as far as they were filled. The report
  // is moved out here, so a caller of this lambda must return its result at once.
  auto give_up = [&](SolveReport::Outcome outcome, std::string why) {
    report.outcome = outcome;
    report.error = std::move(why);
    instance->read_sheets(report);
    return std::move(report);
  };
  if (!instance->open())
    return give_up(SolveReport::Outcome::kNoInstance, budget_too_small_text(request.memory_budget));
  std::shared_ptr<const std::string> bytes = request.model_bytes;
  // Bytes read beforehand are used as they are. Otherwise this reads standard input or a pipe, and
  // leaves the pointer null for a file that is opened by name.
  if (!bytes)
    if (std::string why = read_model_bytes(request.model, bytes); !why.empty())
      return give_up(SolveReport::Outcome::kUnreadable, why);
  // Index 0 is the model and the unit files follow, hence the <= and the i - 1: with two unit
  // files, i = 1 and 2 load unit_files[0] and unit_files[1].
  for (std::size_t i = 0; i <= request.unit_files.size(); ++i) {
    const std::string& file = i == 0 ? request.model : request.unit_files[i - 1];
    // Remembered so that a message from an earlier step is not mistaken for the reason this load
    // failed.
    const std::size_t before = instance->messages().size();
    if (!(i == 0 ? instance->load_model(file, bytes.get()) : instance->load(file))) {
      // The error the load showed says why; there is always one, but be sure.
      const auto& shown = instance->messages();
      return give_up(SolveReport::Outcome::kUnreadable,
                     shown.size() > before ? shown.back() : file + ": cannot be loaded");
    }
  }
  // The first setting that fails ends the run, with those before it already in the sheets. The
  // error names the whole option, for example "--guess t=5: no variable named 't'".
  for (const Setting& s : request.settings)
    if (std::string why = instance->apply(s); !why.empty())
      return give_up(SolveReport::Outcome::kBadSetting, std::string(setting_option(s.kind)) + " " +
                                                            s.name + "=" + s.value + ": " + why);
  // The outcome keeps its default kSolved here, so a model that was only read back gives exit
  // status 0.
  if (!request.solve) {
    instance->read_sheets(report);
    return report;
  }
  const bool ran = instance->solve();
  instance->read_sheets(report);
  // A stop is tested first, so it is reported as kStopped whatever rules or unknowns it left open.
  if (!ran)
    report.outcome = SolveReport::Outcome::kStopped;
  else if (!report.unsettled_rules().empty() || !report.unknowns().empty())
    report.outcome = SolveReport::Outcome::kNotSolved;
  else
    report.outcome = SolveReport::Outcome::kSolved;
  return report;
}

namespace {

// The break key or an end signal came while a pipe was waited for (a table
// catches them; a solve ends at once).
bool stopped() { return g_break_flag.load() != 0 || g_end_signal.load() != 0; }

}  // namespace

std::string read_model_bytes(const std::string& name, std::shared_ptr<const std::string>& bytes) {
  bytes.reset();
  int fd = STDIN_FILENO;
  if (name != "-") {
    struct stat st {};
    // Files are opened by name; pipes, FIFOs and sockets are read here once.
    if (::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      return name + ": a directory, not a model file";
    // A name that cannot be examined is also left to the load, which then reports the failure;
    // success with null bytes tells the caller to open by name.
    if (::stat(name.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISCHR(st.st_mode) ||
        S_ISBLK(st.st_mode))
      return {};
    // Opening a FIFO can wait for a writer. A signal that interrupts the wait leads to another
    // try, unless it was the break key or an end signal.
    do {
      fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR && !stopped());
    if (fd < 0) return name + ": " + (stopped() ? "interrupted" : std::strerror(errno));
  }
  auto text = std::make_shared<std::string>();
  char chunk[65536];
  std::string why;
  for (;;) {
    // A pipe may deliver less than a full chunk at a time, so only a read of 0 bytes marks the
    // end.
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR && !stopped()) continue;
    if (n < 0) {
      why = name + ": " + (stopped() ? "interrupted" : std::strerror(errno));
      break;
    }
    if (n == 0) break;
    // Checked before appending, so the text never grows past the limit: exactly 67108864 bytes (64
    // MiB) are accepted, one more is refused.
    if (text->size() + static_cast<std::size_t>(n) > kMaxPipedModel) {
      why = name + ": more than " + std::to_string(kMaxPipedModel >> 20) + " MiB: not a model";
      break;
    }
    text->append(chunk, static_cast<std::size_t>(n));
  }
  // Standard input was not opened here and stays open.
  if (fd != STDIN_FILENO) ::close(fd);
  // After a failure the part already read is dropped and bytes stays null.
  if (why.empty()) bytes = std::move(text);
  return why;
}

}  // namespace calvox
