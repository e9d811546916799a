#include "sheets/variable_sheet.h"

#include <memory>
#include <utility>
#include <variant>

#include "console/messages.h"

namespace calvox {

namespace {

VariableRecord* as_variable(RowObject o) { return static_cast<VariableRecord*>(o); }

// A parse procedure over a variable; a row without object (a subsheet whose
// variable was deleted) is refused.
template <typename F>
ParseProc variable_parse(F f) {
  return [f](TextBuffer& text, RowObject row) -> int {
    VariableRecord* v = as_variable(row);
    return v ? f(text, *v) : kMsgSubsheetDeleted;
  };
}

template <typename F>
DisplayProc variable_display(F f) {
  return [f](RowObject row, TextBuffer& out, int width, bool exact) {
    if (const VariableRecord* v = as_variable(row)) f(*v, out, width, exact);
  };
}

}  // namespace

VariableSheet::VariableSheet(ModelContext& ctx, UnitConversions& units)
    : ctx_(ctx), units_(units) {}

VariableSheet::~VariableSheet() {
  if (ctx_.variables.sheet() == this) ctx_.variables.set_sheet(nullptr);
}

// ---- Variables as rows ----

VariableRecord* VariableSheet::create_variable() {
  return ctx_.variables.create_unnamed().release();
}

void VariableSheet::clear_variable(VariableRecord& v) {
  v.cell.state = kUnknown;
  v.display_unit = 0;
  v.calculation_unit = 0;
  v.clear_first_guess();
  v.comment.reset();
}

void VariableSheet::destroy_variable(VariableRecord* v) {
  if (!v) return;
  ctx_.set_solve_needed();
  clear_variable(*v);
  // A named record stays in the variable table: rules may still use it.
  if (v->name == 0) std::unique_ptr<VariableRecord>{v}.reset();
}

// ---- Entries ----

int VariableSheet::apply_status(std::uint8_t choice, VariableRecord& v) {
  ValueCell& c = v.cell;
  switch (choice) {
    case ' ':
      if (c.state == kGuess) c.state = kInput;
      break;
    case 'B':
      c.state = kUnknown;
      break;
    case 'G':
      if (v.name == 0) return kMsgNoVariableName;
      if (c.state == kGuess) {
        c.state = kInput;
        break;
      }
      if (!is_known_state(c.state) && v.first_guess()) c.value = *v.first_guess();
      c.state = kGuess;
      break;
    case 'I':
      c.state = kInput;
      break;
    case 'O':
      c.state = kComputed;
      break;
    default:
      return kMsgStatusOptions;
  }
  ctx_.set_solve_needed();
  return 0;
}

int VariableSheet::status_entry(const TextBuffer& text, VariableRecord& v) {
  auto letter = [&](std::size_t i) -> std::uint8_t {
    return i < text.length() ? to_upper(text.at(i)) : ' ';
  };
  if (int m = apply_status(letter(0), v)) return m;
  if (!ctx_.loading() && text.length() > 1) apply_status(letter(1), v);
  return 0;
}

int VariableSheet::input_entry(VariableRecord& v) {
  ValueCell& c = v.cell;
  ctx_.set_solve_needed();
  if (ctx_.entry.blank_field) {
    if (is_input(c) || c.state == kGuess) c.state = kUnknown;
    return 0;
  }
  const bool was_guess = c.state == kGuess;
  ValueCell typed = ctx_.scratch;
  if (is_numeric(typed.value))
    units_.convert(v.display_unit, v.calculation_unit, typed.value, typed.value);
  copy_cell(typed, c);
  c.state = was_guess ? kGuess : kInput;
  return 0;
}

int VariableSheet::first_guess_entry(VariableRecord& v) {
  v.clear_first_guess();
  if (ctx_.entry.blank_field) return 0;
  double guess = ctx_.scratch.value;
  if (!ctx_.loading()) units_.convert(v.display_unit, v.calculation_unit, guess, guess);
  if (!v.set_first_guess(guess)) {
    ctx_.entry.final_error = true;
    return kMsgOutOfMemory;
  }
  return 0;
}

void VariableSheet::transfer(VariableRecord& from, VariableRecord& to) {
  copy_cell(from.cell, to.cell);
  to.display_unit = from.display_unit;
  to.calculation_unit = from.calculation_unit;
  to.comment = std::move(from.comment);
  const std::optional<double> guess = from.first_guess();
  from.clear_first_guess();
  to.clear_first_guess();
  if (guess) to.set_first_guess(*guess);
  from.cell.state = kUnknown;
  // The old variable lost its value: the model has changed.
  ctx_.set_solve_needed();
  ctx_.entry.replace_row_at_cursor(&to);
  // An unnamed record is released by the commit once the row holds `to`.
  if (from.name == 0) ctx_.entry.row_cleared = true;
}

int VariableSheet::name_entry(VariableRecord& v) {
  if (!ctx_.entry.blank_field && ctx_.preparsed_name != 0) {
    VariableRecord* named = ctx_.variables.find_or_create(ctx_.names.name_text(ctx_.preparsed_name));
    if (!named) {
      ctx_.entry.final_error = true;
      return kMsgOutOfMemory;
    }
    if (named == &v) return 0;
    if (index_of_row(sheet().rows, named) >= 0) return kMsgVariableExists;
    transfer(v, *named);
    return 0;
  }
  if (v.name == 0) return 0;
  VariableRecord* unnamed = create_variable();
  if (!unnamed) {
    ctx_.entry.final_error = true;
    return kMsgOutOfMemory;
  }
  transfer(v, *unnamed);
  return 0;
}

int VariableSheet::unit_entry(VariableRecord& v) {
  if (ctx_.entry.blank_field || ctx_.preparsed_name == 0) {
    v.display_unit = 0;
    v.calculation_unit = 0;
    return 0;
  }
  v.display_unit = ctx_.preparsed_name;
  if (v.calculation_unit == 0) v.calculation_unit = ctx_.preparsed_name;
  return 0;
}

int VariableSheet::display_unit_entry(VariableRecord& v) {
  v.display_unit = ctx_.entry.blank_field ? 0 : ctx_.preparsed_name;
  return 0;
}

int VariableSheet::calculation_unit_entry(VariableRecord& v) {
  v.calculation_unit = ctx_.entry.blank_field ? 0 : ctx_.preparsed_name;
  return 0;
}

int VariableSheet::comment_entry(VariableRecord& v) {
  v.comment.reset();
  if (!ctx_.entry.blank_field) v.comment = std::move(ctx_.entry.preparsed_text);
  ctx_.entry.preparsed_text.reset();
  return 0;
}

void VariableSheet::store_value(VariableRecord& v, const ValueCell& value) {
  copy_cell(value, v.cell);
}

// ---- Display ----

void VariableSheet::append_status(const VariableRecord& v, TextBuffer& out) {
  out.append_char(' ');
  switch (v.cell.state) {
    case kGuess: append_message(out, 97); break;
    case kComputedError:
    case kError: append_message(out, 95); break;
    case kComputedOverdefined:
    case kInputOverdefined: append_message(out, 94); break;
    case kUnitError: append_message(out, 96); break;
    default: break;
  }
}

void VariableSheet::append_value(const VariableRecord& v, double value, TextBuffer& out,
                                 int width, bool exact) {
  const ValueCell cell{kComputed, value, nullptr};
  const VariableUnits units(units_, v.calculation_unit, v.display_unit);
  format_cell(&cell, exact ? kExactNumberFormat : kDisplayNumberFormat, &units, &ctx_.name_source,
              out, width > 0 ? width : -1);
}

void VariableSheet::append_input(const VariableRecord& v, TextBuffer& out, int width, bool exact) {
  if (is_input(v.cell) || v.cell.state == kGuess) append_value(v, v.cell.value, out, width, exact);
}

void VariableSheet::append_output(const VariableRecord& v, TextBuffer& out, int width,
                                  bool exact) {
  if (is_output(v.cell)) append_value(v, v.cell.value, out, width, exact);
}

void VariableSheet::append_first_guess(const VariableRecord& v, TextBuffer& out, int width,
                                       bool exact) {
  if (v.first_guess()) append_value(v, *v.first_guess(), out, width, exact);
}

void VariableSheet::append_unit_column(const VariableRecord& v, TextBuffer& out, bool exact) {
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

void VariableSheet::append_title(const SheetInstance& subsheet, TextBuffer& out) {
  out.append("VARIABLE: ");
  if (const VariableRecord* v = as_variable(subsheet.owner)) {
    ctx_.names.append_name(v->name, out);
    out.append_char(' ');
  }
}

// ---- The link the compiler appends variables through ----

int VariableSheet::row_count() const { return last_row(ctx_.sheets.variable_sheet()) + 1; }

bool VariableSheet::has_row(const VariableRecord& variable) const {
  return index_of_row(ctx_.sheets.variable_sheet().rows, &variable) >= 0;
}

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

// ---- Installing the procedures ----

void VariableSheet::install() {
  SheetDescriptor& d = ctx_.sheets.variable_descriptor();
  d.create_row = [this]() -> RowObject { return create_variable(); };
  d.destroy_row = [this](RowObject o) { destroy_variable(as_variable(o)); };

  // The variable itself, or a unit it is shown or computed in.
  auto uses = [](const VariableRecord& v, const ChangeNotice& changed) {
    if (const VariableRecord* named = notice_object<VariableRecord>(changed)) return named == &v;
    const UnitName* unit = std::get_if<UnitName>(&changed);
    return unit && unit->unit != 0 &&
           (v.display_unit == unit->unit || v.calculation_unit == unit->unit);
  };
  d.row_match = [uses](WindowMarks& marks, SheetInstance& s, const ChangeNotice& changed) {
    const Window& w = marks.window();
    for (int i = w.first_row; i <= w.last_shown(); ++i)
      if (const VariableRecord* v = as_variable(get_row(s, i)); v && uses(*v, changed))
        marks.mark_row(i);
  };

  auto status = variable_parse([this](TextBuffer& t, VariableRecord& v) { return status_entry(t, v); });
  auto input = variable_parse([this](TextBuffer&, VariableRecord& v) { return input_entry(v); });
  auto show_status = variable_display(
      [](const VariableRecord& v, TextBuffer& out, int, bool) { append_status(v, out); });
  auto show_input = variable_display([this](const VariableRecord& v, TextBuffer& out, int w,
                                            bool exact) { append_input(v, out, w, exact); });
  auto show_output = variable_display([this](const VariableRecord& v, TextBuffer& out, int w,
                                             bool exact) { append_output(v, out, w, exact); });
  auto comment = variable_parse([this](TextBuffer&, VariableRecord& v) { return comment_entry(v); });
  auto show_comment = variable_display([](const VariableRecord& v, TextBuffer& out, int, bool) {
    if (v.comment) out.append(v.comment->view());
  });

  if (ColumnDef* c = field_with_letter(d.columns, 's')) c->parse = status, c->display = show_status;
  if (ColumnDef* c = field_with_letter(d.columns, 'i')) c->parse = input, c->display = show_input;
  if (ColumnDef* c = field_with_letter(d.columns, 'n')) {
    c->parse = variable_parse([this](TextBuffer&, VariableRecord& v) { return name_entry(v); });
    c->display = variable_display([this](const VariableRecord& v, TextBuffer& out, int, bool) {
      ctx_.names.append_name(v.name, out);
    });
  }
  if (ColumnDef* c = field_with_letter(d.columns, 'o')) c->parse = nullptr, c->display = show_output;
  if (ColumnDef* c = field_with_letter(d.columns, 'u')) {
    c->parse = variable_parse([this](TextBuffer&, VariableRecord& v) { return unit_entry(v); });
    c->display = variable_display(
        [this](const VariableRecord& v, TextBuffer& out, int, bool exact) {
          append_unit_column(v, out, exact);
        });
  }
  if (ColumnDef* c = field_with_letter(d.columns, 'c')) c->parse = comment, c->display = show_comment;

  SheetDescriptor& sub = ctx_.sheets.subsheet_descriptor();
  if (ColumnDef* c = field_with_letter(sub.labels, 's')) c->parse = status, c->display = show_status;
  if (ColumnDef* c = field_with_letter(sub.labels, 'f')) {
    c->parse = variable_parse([this](TextBuffer&, VariableRecord& v) { return first_guess_entry(v); });
    c->display = variable_display([this](const VariableRecord& v, TextBuffer& out, int w,
                                         bool exact) { append_first_guess(v, out, w, exact); });
  }
  if (ColumnDef* c = field_with_letter(sub.labels, 'i')) c->parse = input, c->display = show_input;
  if (ColumnDef* c = field_with_letter(sub.labels, 'o')) c->parse = nullptr, c->display = show_output;
  auto show_unit = [this](SymbolHandle VariableRecord::*unit) {
    return variable_display([this, unit](const VariableRecord& v, TextBuffer& out, int, bool) {
      ctx_.names.append_name(v.*unit, out);
    });
  };
  if (ColumnDef* c = field_with_letter(sub.labels, 'd')) {
    c->parse = variable_parse([this](TextBuffer&, VariableRecord& v) { return display_unit_entry(v); });
    c->display = show_unit(&VariableRecord::display_unit);
  }
  if (ColumnDef* c = field_with_letter(sub.labels, 'u')) {
    c->parse =
        variable_parse([this](TextBuffer&, VariableRecord& v) { return calculation_unit_entry(v); });
    c->display = show_unit(&VariableRecord::calculation_unit);
  }
  if (ColumnDef* c = field_with_letter(sub.labels, 'c')) c->parse = comment, c->display = show_comment;

  sub.write_title = [this](const SheetInstance& s, TextBuffer& out) { append_title(s, out); };
  sub.reset = [this](SheetInstance& s) {
    if (VariableRecord* v = as_variable(s.owner)) {
      ctx_.set_solve_needed();
      clear_variable(*v);
    }
  };
  sub.row_match = [uses](WindowMarks& marks, SheetInstance& s, const ChangeNotice& changed) {
    if (const VariableRecord* v = as_variable(s.owner); v && uses(*v, changed)) marks.mark_all();
  };

  ctx_.variables.set_sheet(this);
}

void VariableSheet::uninstall() {
  if (ctx_.variables.sheet() == this) ctx_.variables.set_sheet(nullptr);
  for (SheetDescriptor* d : {&ctx_.sheets.variable_descriptor(), &ctx_.sheets.subsheet_descriptor()}) {
    d->create_row = nullptr;
    d->destroy_row = nullptr;
    d->row_match = nullptr;
    d->reset = nullptr;
    for (auto* fields : {&d->columns, &d->labels})
      for (ColumnDef& c : *fields) {
        c.parse = nullptr;
        c.display = nullptr;
      }
  }
  ctx_.sheets.subsheet_descriptor().write_title = [](const SheetInstance&, TextBuffer& out) {
    out.append("VARIABLE: ");
  };
}

}  // namespace calvox
