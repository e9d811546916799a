/*
 * Runs the entry, display, saving and redrawing of variables that are shown as sheet rows, and of
 * the subsheet that belongs to one variable. Two constant tables tie the fields to small free
 * functions that forward to the class's methods; install() hands the tables and the object to the
 * sheet descriptors. A value is held in the calculation unit: typed input is converted from the
 * display unit on the way in, append_value() converts it back for display, and storage files carry
 * the held number without conversion. A named record lives in the variable table and outlasts its
 * row, while an unnamed one belongs to its row, so changing a name moves the data to another
 * record.
 */
#include "sheets/variable_sheet.h"

#include <memory>
#include <utility>
#include <variant>

#include "console/messages.h"

namespace calvox {

namespace {

VariableRecord* as_variable(RowObject o) { return o.as<VariableRecord>(); }

}  // namespace

VariableSheet::VariableSheet(ModelContext& ctx, UnitConversions& units)
    : ctx_(ctx), units_(units) {}

VariableSheet::~VariableSheet() {
  // The link is dropped only if it still points here; a sheet installed later keeps its own.
  if (ctx_.variables.sheet() == this) ctx_.variables.set_sheet(nullptr);
}

// ---- Variables as rows ----

VariableRecord* VariableSheet::create_variable() {
  // Ownership leaves the smart pointer here: the caller must put the record on a row or free it
  // through destroy_variable(). Null means that no record could be made.
  return ctx_.variables.create_unnamed().release();
}

// Empties the record but keeps its name, so a named variable remains the same variable to the
// rules that use it. The number in the cell is left behind; the unknown state is what keeps it
// from being shown or saved.
void VariableSheet::clear_variable(VariableRecord& v) {
  v.cell.state = kUnknown;
  v.display_unit = 0;
  v.calculation_unit = 0;
  v.clear_first_guess();
  v.comment.reset();
}

// Null is accepted. The record is cleared in both cases, so a named variable that loses its row
// also loses its value, units, first guess and comment, though rules can still refer to it.
void VariableSheet::destroy_variable(VariableRecord* v) {
  if (!v) return;
  ctx_.set_solve_needed();
  clear_variable(*v);
  // A named record stays in the variable table: rules may still use it.
  if (v->name == 0) std::unique_ptr<VariableRecord>{v}.reset();
}

// ---- Entries ----

Outcome VariableSheet::apply_status(std::uint8_t choice, VariableRecord& v) {
  // Acts on one status letter, already in upper case. Each accepted letter, even a space that
  // changes nothing, ends by asking for a new solve; the two error returns leave the cell and that
  // request alone.
  ValueCell& c = v.cell;
  switch (choice) {
    case ' ':
      if (c.state == kGuess) c.state = kInput;
      break;
    case 'B': c.state = kUnknown; break;
    case 'G':
      // Only a typed "G" needs a name: an unnamed row keeps a guess it had
      // when its name was blanked, and a saved model brings that back.
      if (v.name == 0 && !ctx_.loading()) return Outcome::message(Msg::kNoVariableName);
      // G works as a switch: on a row that is already a guess it turns the guess into an input.
      if (c.state == kGuess) {
        c.state = kInput;
        break;
      }
      // The first guess is used only when the cell has no value of its own. With a first guess of
      // 2, a blank cell becomes a guess of 2, while an input of 5 becomes a guess of 5.
      if (!is_known_state(c.state) && v.first_guess()) c.value = *v.first_guess();
      c.state = kGuess;
      break;
    case 'I': c.state = kInput; break;
    case 'O': c.state = kComputed; break;
    default: return Outcome::message(Msg::kStatusOptions);
  }
  ctx_.set_solve_needed();
  return Outcome::done();
}

// Applies up to two letters in turn. Typing "BG" first blanks the status and then makes the row a
// guess, which restarts it from its first guess if it has one. Empty text counts as a space.
FieldResult VariableSheet::status_entry(const FieldInput& entry, VariableRecord& v) {
  const TextBuffer& text = entry.text;
  auto letter = [&](std::size_t i) -> std::uint8_t {
    return i < text.length() ? to_upper(text.at(i)) : ' ';
  };
  if (const Outcome status = apply_status(letter(0), v); !status.ok())
    return FieldResult::error(status.message_number());
  // The first letter has already taken effect, so a bad second letter is ignored and not reported.
  // While loading, only the first letter counts.
  if (!ctx_.loading() && text.length() > 1) apply_status(letter(1), v);
  return FieldResult::stored();
}

FieldResult VariableSheet::input_entry(const FieldInput& entry, VariableRecord& v) {
  ValueCell& c = v.cell;
  ctx_.set_solve_needed();
  if (entry.blank) {
    // Blanking the input column removes an input or a guess but leaves a computed result, which
    // that column does not show.
    if (is_input(c) || c.state == kGuess) c.state = kUnknown;
    return FieldResult::stored();
  }
  // Remembered before the copy below writes to the cell, so that a new number typed over a guess
  // is still a guess.
  const bool was_guess = c.state == kGuess;
  ValueCell typed = entry.value;
  // A symbol has no unit and is stored as it is. A number goes from display to calculation unit:
  // with a row saying 1 ft = 12 in, display unit in and calculation unit ft, typing 6 stores 0.5.
  // The value is passed by copy, so using the same variable for the result is fine.
  if (is_numeric(typed.value))
    units_.convert(v.display_unit, v.calculation_unit, typed.value, typed.value);
  copy_cell(typed, c);
  c.state = was_guess ? kGuess : kInput;
  return FieldResult::stored();
}

FieldResult VariableSheet::first_guess_entry(const FieldInput& entry, VariableRecord& v) {
  // The old guess goes first, so blank text needs nothing more to remove it.
  v.clear_first_guess();
  if (entry.blank) return FieldResult::stored();
  double guess = entry.value.value;
  // A storage file holds the guess in the calculation unit already (see save_first_guess), so
  // converting it while loading would apply the factor a second time.
  if (!ctx_.loading()) units_.convert(v.display_unit, v.calculation_unit, guess, guess);
  if (!v.set_first_guess(guess)) return FieldResult::final_error(Msg::kOutOfMemory);
  return FieldResult::stored();
}

// Moves a row's data from one record to another when its name changes. Whatever value, units,
// comment and first guess `to` had are replaced. The result tells the commit which record the row
// must hold from now on.
FieldResult VariableSheet::transfer(VariableRecord& from, VariableRecord& to) {
  copy_cell(from.cell, to.cell);
  to.display_unit = from.display_unit;
  to.calculation_unit = from.calculation_unit;
  to.comment = std::move(from.comment);
  // Copied out before the clear on the next line, which would otherwise lose it.
  const std::optional<double> guess = from.first_guess();
  from.clear_first_guess();
  to.clear_first_guess();
  if (guess) to.set_first_guess(*guess);
  // Must follow the copy of the cell above, or `to` would be given the unknown state too.
  from.cell.state = kUnknown;
  // The old variable lost its value: the model has changed.
  ctx_.set_solve_needed();
  // An unnamed record belongs to its row: the commit frees it once the row
  // holds `to`. A named one stays in the variable table.
  return from.name == 0 ? FieldResult::released_for(&to) : FieldResult::replaced_by(&to);
}

FieldResult VariableSheet::name_entry(const FieldInput& entry, VariableRecord& v) {
  if (!entry.blank && entry.name != 0) {
    // This may return a record that is in the table but on no row, such as a variable used by a
    // rule whose row was deleted. The row then takes over that record instead of making a second
    // one with the same name.
    VariableRecord* named = ctx_.variables.find_or_create(ctx_.names.name_text(entry.name));
    if (!named) return FieldResult::final_error(Msg::kOutOfMemory);
    if (named == &v) return FieldResult::stored();
    // A variable may stand on one row only. The check comes before transfer(), so a refused name
    // leaves both records as they were.
    if (index_of_row(sheet().rows, named) >= 0) return FieldResult::error(Msg::kVariableExists);
    return transfer(v, *named);
  }
  if (v.name == 0) return FieldResult::stored();
  // Blanking the name of a named variable gives the row a fresh unnamed record that takes the data
  // along; the named record stays in the table, now without a value.
  VariableRecord* unnamed = create_variable();
  if (!unnamed) return FieldResult::final_error(Msg::kOutOfMemory);
  return transfer(v, *unnamed);
}

// The unit column sets the display unit, and the calculation unit only if there is none. Typing ft
// and later in therefore gives display unit in and calculation unit ft: the stored number stays
// put and is merely shown converted. Blank text clears both units.
FieldResult VariableSheet::unit_entry(const FieldInput& entry, VariableRecord& v) {
  if (entry.blank || entry.name == 0) {
    v.display_unit = 0;
    v.calculation_unit = 0;
    return FieldResult::stored();
  }
  v.display_unit = entry.name;
  if (v.calculation_unit == 0) v.calculation_unit = entry.name;
  return FieldResult::stored();
}

FieldResult VariableSheet::display_unit_entry(const FieldInput& entry, VariableRecord& v) {
  v.display_unit = entry.blank ? 0 : entry.name;
  return FieldResult::stored();
}

FieldResult VariableSheet::calculation_unit_entry(const FieldInput& entry, VariableRecord& v) {
  v.calculation_unit = entry.blank ? 0 : entry.name;
  return FieldResult::stored();
}

FieldResult VariableSheet::comment_entry(FieldInput& entry, VariableRecord& v) {
  v.comment.reset();
  if (!entry.blank) v.comment = std::move(entry.copy);
  return FieldResult::stored();
}

// Loads a saved value. Unlike input_entry() it converts nothing, since the file holds the number
// in the calculation unit.
FieldResult VariableSheet::value_entry(const FieldInput& entry, VariableRecord& v) {
  copy_cell(entry.value, v.cell);
  return FieldResult::stored();
}

// ---- Display ----

void VariableSheet::append_status(const VariableRecord& v, TextBuffer& out) {
  // The space is written for every state; plain inputs, results and unknowns get no word after it.
  out.append_char(' ');
  switch (v.cell.state) {
    case kGuess: append_message(out, Msg::kGuessWord); break;
    case kComputedError:
    case kError: append_message(out, Msg::kErrorWord); break;
    case kComputedOverdefined:
    case kInputOverdefined: append_message(out, Msg::kOverdefinedWord); break;
    case kUnitError: append_message(out, Msg::kUnitErrorWord); break;
    default: break;
  }
}

// Shared by the input, output and first guess fields. The number is wrapped in a temporary cell
// marked as computed, so it is formatted the same way whatever state the variable is in.
void VariableSheet::append_value(const VariableRecord& v, double value, TextBuffer& out, int width,
                                 bool exact) const {
  const ValueCell cell{kComputed, value, {}};
  const VariableUnits units(units_, v.calculation_unit, v.display_unit);
  format_cell(&cell, exact ? kExactNumberFormat : kDisplayNumberFormat, &units, &ctx_.name_source,
              out, width > 0 ? width : -1);
}

void VariableSheet::append_input(const VariableRecord& v, TextBuffer& out, int width,
                                 bool exact) const {
  if (is_input(v.cell) || v.cell.state == kGuess) append_value(v, v.cell.value, out, width, exact);
}

void VariableSheet::append_output(const VariableRecord& v, TextBuffer& out, int width,
                                  bool exact) const {
  if (is_output(v.cell)) append_value(v, v.cell.value, out, width, exact);
}

void VariableSheet::append_first_guess(const VariableRecord& v, TextBuffer& out, int width,
                                       bool exact) const {
  if (v.first_guess()) append_value(v, *v.first_guess(), out, width, exact);
}

// With only a display unit the column reads "?ft", with only a calculation unit "ft?"; with both
// it shows the display unit alone.
void VariableSheet::append_unit_column(const VariableRecord& v, TextBuffer& out, bool exact) const {
  // The "?" marking a missing unit is left out of the text taken for editing
  // or copying, so that entering that text again stores the unit it names
  // and not a unit called "?ft".
  const bool marks = !exact;
  if (v.display_unit != 0) {
    if (marks && v.calculation_unit == 0) out.append_char('?');
    ctx_.names.append_name(v.display_unit, out);
  } else if (v.calculation_unit != 0) {
    ctx_.names.append_name(v.calculation_unit, out);
    if (marks) out.append_char('?');
  }
}

void VariableSheet::append_title(const SheetInstance& subsheet, TextBuffer& out) const {
  out.append("VARIABLE: ");
  if (const VariableRecord* v = as_variable(subsheet.owner)) {
    ctx_.names.append_name(v->name, out);
    out.append_char(' ');
  }
}

// ---- The link the compiler appends variables through ----

int VariableSheet::row_count() const { return last_row(ctx_.sheets.variable_sheet()) + 1; }

// Compares record addresses, not names, so unnamed records can be told apart.
bool VariableSheet::has_row(const VariableRecord& variable) const {
  return index_of_row(ctx_.sheets.variable_sheet().rows, &variable) >= 0;
}

// Puts the variable below the last used row. A caller adding many rows can pass false for redraw
// and call redraw() once at the end.
void VariableSheet::append_row(VariableRecord& variable, bool redraw) {
  SheetInstance& s = sheet();
  const int index = last_row(s) + 1;
  if (!set_row(s, &variable, index)) return;  // the sheet is full: not shown
  if (!redraw) return;
  Windows& ws = ctx_.windows;
  ws.begin_changes();
  for (Window* w : {ws.current(), ws.other()})
    if (w && w->sheet == &s) ws.mark_row(*w, index);
  ws.end_changes();
}

void VariableSheet::remove_rows_from(int count) {
  SheetInstance& s = sheet();
  const int last = last_row(s);
  // Clears from the given row to the last one: with count 3 and last row 5, rows 3, 4 and 5 are
  // emptied and 0 to 2 stay. A negative count clears from row 0. The last row is read before the
  // loop because emptying rows can change it.
  for (int i = count < 0 ? 0 : count; i <= last; ++i) set_row(s.rows, nullptr, i);
  last_row(s);
}

void VariableSheet::redraw() {
  Windows& ws = ctx_.windows;
  ws.begin_changes();
  for (Window* w : {ws.current(), ws.other()})
    if (w && w->sheet == &sheet()) ws.mark_whole_window(*w);
  ws.end_changes();
}

// ---- The column tables ----

namespace {

using Field = VariableSheet::Field;
using Sheet = VariableSheet;
using Row = VariableRecord;

// The status letter a storage file keeps.
char status_letter(std::int16_t state) {
  // Several states share a letter, so the reason for an error is not kept: an overdefined input
  // comes back as a plain input, a computed error as a plain result. The letters are those
  // apply_status() accepts after conversion to upper case.
  switch (state) {
    case kInput:
    case kInputOverdefined: return 'i';
    case kGuess: return 'g';
    case kComputed:
    case kComputedError:
    case kComputedOverdefined: return 'o';
    default: return 'b';
  }
}

// A value as a storage file keeps it: the exact number, or the symbol.
void append_saved_value(const Sheet& s, double value, TextBuffer& out) {
  // The apostrophe marks a symbol, so that it can be told from a number in the file.
  if (is_non_numeric(value)) {
    out.append_char('\'');
    s.names().append_name(symbol_handle_of(value), out);
  } else {
    format_double_for_copying(value, out, -1, 1);
  }
}

bool save_name(const Sheet& s, const Row& v, TextBuffer& out) {
  s.names().append_name(v.name, out);
  return true;  // kept even when empty: an unnamed row
}
// Saves results and guesses as well as inputs, although the field sits on the Input column; the
// status letter saved beside it tells them apart. False means there is nothing to write.
bool save_value(const Sheet& s, const Row& v, TextBuffer& out) {
  if (!is_known_state(v.cell.state)) return false;
  append_saved_value(s, v.cell.value, out);
  return true;
}
bool save_status(const Sheet&, const Row& v, TextBuffer& out) {
  out.append_char(static_cast<std::uint8_t>(status_letter(v.cell.state)));
  return true;
}
bool save_calculation_unit(const Sheet& s, const Row& v, TextBuffer& out) {
  return save_name_field(s.names(), v.calculation_unit, out);
}
bool save_display_unit(const Sheet& s, const Row& v, TextBuffer& out) {
  return save_name_field(s.names(), v.display_unit, out);
}
bool save_comment(const Sheet&, const Row& v, TextBuffer& out) {
  if (!v.comment || v.comment->length() == 0) return false;
  out.append(v.comment->view());
  return true;
}
bool save_first_guess(const Sheet& s, const Row& v, TextBuffer& out) {
  if (!v.first_guess()) return false;
  append_saved_value(s, *v.first_guess(), out);
  return true;
}

void show_status(const Sheet&, const Row& v, TextBuffer& out, int, bool) {
  Sheet::append_status(v, out);
}
void show_input(const Sheet& s, const Row& v, TextBuffer& out, int width, bool exact) {
  s.append_input(v, out, width, exact);
}
void show_output(const Sheet& s, const Row& v, TextBuffer& out, int width, bool exact) {
  s.append_output(v, out, width, exact);
}
void show_first_guess(const Sheet& s, const Row& v, TextBuffer& out, int width, bool exact) {
  s.append_first_guess(v, out, width, exact);
}
void show_name(const Sheet& s, const Row& v, TextBuffer& out, int, bool) {
  s.names().append_name(v.name, out);
}
void show_unit_column(const Sheet& s, const Row& v, TextBuffer& out, int, bool exact) {
  s.append_unit_column(v, out, exact);
}
void show_display_unit(const Sheet& s, const Row& v, TextBuffer& out, int, bool) {
  s.names().append_name(v.display_unit, out);
}
void show_calculation_unit(const Sheet& s, const Row& v, TextBuffer& out, int, bool) {
  s.names().append_name(v.calculation_unit, out);
}
void show_comment(const Sheet&, const Row& v, TextBuffer& out, int, bool) {
  if (v.comment) out.append(v.comment->view());
}

// These adapters give the entry methods the one signature the tables need. load_value stands
// beside parse_input because a value from a file must skip the unit conversion that typed input
// gets.
FieldResult parse_status(Sheet& s, Row& v, FieldInput& e) { return s.status_entry(e, v); }
FieldResult parse_input(Sheet& s, Row& v, FieldInput& e) { return s.input_entry(e, v); }
FieldResult load_value(Sheet& s, Row& v, FieldInput& e) { return s.value_entry(e, v); }
FieldResult parse_first_guess(Sheet& s, Row& v, FieldInput& e) { return s.first_guess_entry(e, v); }
FieldResult parse_name(Sheet& s, Row& v, FieldInput& e) { return s.name_entry(e, v); }
FieldResult parse_unit_column(Sheet& s, Row& v, FieldInput& e) { return s.unit_entry(e, v); }
FieldResult parse_display_unit(Sheet& s, Row& v, FieldInput& e) {
  return s.display_unit_entry(e, v);
}
FieldResult parse_calculation_unit(Sheet& s, Row& v, FieldInput& e) {
  return s.calculation_unit_entry(e, v);
}
FieldResult parse_comment(Sheet& s, Row& v, FieldInput& e) { return s.comment_entry(e, v); }

// A storage file keeps a variable's row as the fields n, v, s, u, d, c, f:
// the value cell rides on the input column, the units and the first guess
// on the subsheet's fields.
// clang-format off
constexpr Field kColumns[] = {
    // letter, end column, kind, heading, display, parse, file letter and order, save, load
    {'s', 3, kKindStatus, "Status", show_status, parse_status, {'s', 3, FileRole::kValueState},
     save_status},
    {'i', 13, kKindInputValue, "Input", show_input, parse_input, {'v', 2, FileRole::kValue},
     save_value, load_value},
    {'n', 21, kKindVariableName, "Name", show_name, parse_name, {'n', 1}, save_name},
    {'o', 31, kKindReadOnly, "Output", show_output},
    {'u', 41, kKindUnitName, "Unit", show_unit_column, parse_unit_column},
    {'c', 80, kKindComment, "Comment", show_comment, parse_comment, {'c', 6}, save_comment},
};
// clang-format on

// clang-format off
constexpr Field kSubsheetFields[] = {
    // letter, end column, kind, label, display, parse, file letter and order, save
    {'s', 0, kKindStatus, "Status:", show_status, parse_status},
    {'f', 0, kKindNumeric, "First Guess:", show_first_guess, parse_first_guess, {'f', 7},
     save_first_guess},
    {'i', 0, kKindInputValue, "Input Value:", show_input, parse_input},
    {'o', 0, kKindReadOnly, "Output Value:", show_output},
    {'d', 0, kKindUnitName, "Display Unit:", show_display_unit, parse_display_unit, {'d', 5},
     save_display_unit},
    {'u', 0, kKindUnitName, "Calculation Unit:", show_calculation_unit, parse_calculation_unit,
     {'u', 4}, save_calculation_unit},
    {'c', 0, kKindComment, "Comment:", show_comment, parse_comment},
};
// clang-format on

static_assert(well_formed(kColumns, false));
static_assert(well_formed(kSubsheetFields, true));
// Status, input value and comment appear in both tables, but only the column entry has a file
// letter, so each is saved once. In the file order the value (2) precedes the status (3) and the
// first guess (7) follows both, so a status of g read in that order finds no first guess that
// could replace the saved value.
static_assert(distinct_file_fields(kColumns, kSubsheetFields));

}  // namespace

std::span<const Field> VariableSheet::columns() { return kColumns; }
std::span<const Field> VariableSheet::subsheet_fields() { return kSubsheetFields; }

// ---- Installing the procedures ----

namespace {

// The variable itself, or a unit it is shown or computed in.
bool uses(const VariableRecord& v, const ChangeNotice& changed) {
  // A notice about a variable matches that record alone and is not compared by unit.
  if (const VariableRecord* named = notice_object<VariableRecord>(changed)) return named == &v;
  const UnitName* unit = std::get_if<UnitName>(&changed);
  // Unit 0 must be ruled out: it stands for no unit, and comparing it would match every variable
  // lacking one.
  return unit && unit->unit != 0 &&
         (v.display_unit == unit->unit || v.calculation_unit == unit->unit);
}

}  // namespace

// Looks only at the rows the window shows, since the others have nothing on screen to redraw.
// Empty rows are skipped.
bool VariableSheet::match_rows(WindowMarks& marks, SheetInstance& s, const ChangeNotice& changed) {
  const Window& w = marks.window();
  for (int i = w.first_row; i <= w.last_shown(); ++i)
    if (const VariableRecord* v = as_variable(get_row(s, i)); v && uses(*v, changed))
      marks.mark_row(i);
  return true;
}

bool VariableSheet::Subsheet::match_rows(WindowMarks& marks, SheetInstance& s,
                                         const ChangeNotice& changed) {
  // The whole subsheet describes one variable, so a change to it or to one of its units marks
  // everything.
  if (const VariableRecord* v = as_variable(s.owner); v && uses(*v, changed)) marks.mark_all();
  return true;
}

// Resetting the subsheet clears the variable it belongs to; the record, its name and its row
// remain.
void VariableSheet::Subsheet::reset(SheetInstance& s) {
  if (VariableRecord* v = as_variable(s.owner)) {
    variables_.ctx_.set_solve_needed();
    variables_.clear_variable(*v);
  }
}

// The descriptors and the variable table receive pointers to this object and its subsheet_ member,
// so it must stay at the same address while they are in use.
void VariableSheet::install() {
  SheetDescriptor& d = ctx_.sheets.variable_descriptor();
  d.procedures = this;
  d.columns = make_fields(columns(), &bound_columns_);

  SheetDescriptor& sub = ctx_.sheets.subsheet_descriptor();
  sub.labels = make_fields(subsheet_fields(), &bound_labels_);
  sub.procedures = &subsheet_;

  ctx_.variables.set_sheet(this);
}

}  // namespace calvox
