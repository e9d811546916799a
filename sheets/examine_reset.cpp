/*
 * Carries out the Examine and Reset commands on the worksheet and model it is given by reference.
 * The examine commands compose a value in line_ and end in show_and_wait(), while failures go to
 * the message line instead. The reset commands ask for confirmation first, then set the shared
 * solve_needed_ flag before they change anything. Clearing a sheet goes through reset_sheet(),
 * which takes rows away from the windows before destroying them; the full reset adds the window
 * teardown and the variable table around it.
 */
#include "sheets/examine_reset.h"

#include "console/messages.h"
#include "eval/number_text.h"

namespace calvox {

ExamineReset::ExamineReset(Worksheet& worksheet, ModelSheets& model, TextBuffer& examine,
                           bool& solve_needed)
    : ws_(worksheet),
      model_(model),
      examine_(examine),
      solve_needed_(solve_needed),
      work_(examine.capacity()) {}

void ExamineReset::show_and_wait() {
  ws_.message().show_info_buffer(line_);
  ws_.windows.place_cursor();
  ws_.keyboard().read_key_event();
}

// ---- Examine ----

void ExamineReset::examine_menu() {
  const auto item = ws_.menus.choose<ExamineItem>();
  if (!item) return;
  switch (*item) {
    case ExamineItem::kVariable: examine_variable(); break;
    case ExamineItem::kExpression: examine_expression(); break;
    case ExamineItem::kCopy: examine_copy(); break;
  }
}

// Prompts in the entry's edit buffer and runs the text through the same pre-parse as a typed
// variable name, so a malformed name is refused with that message before any lookup.
void ExamineReset::examine_variable() {
  TextBuffer& text = ws_.entry.edit_buffer();
  text.empty();
  if (!ws_.editor.prompt(Msg::kVariablePrompt, text, false)) return;
  ModelContext& ctx = model_.context();
  FieldInput name(text);
  if (Outcome err = ws_.entry.pre_parse(kKindVariableName, name); !err.ok()) {
    ws_.message().show_error(err.text);
    return;
  }
  // A name handle of 0 is not looked up; it ends in the same message as a name that no variable
  // has.
  const VariableRecord* v = name.name ? ctx.variables.find(name.name) : nullptr;
  if (!v) {
    ws_.message().show_error_message(Msg::kVariableDoesNotExist);
    return;
  }
  // The overdefined states share the word of their plain state, and a state not tested below keeps
  // the undefined word. The number is appended only for a known state, so the line may consist of
  // the words alone.
  const std::int16_t state = v->cell.state;
  int word = Msg::kUndefinedWord;
  if (state == kInput || state == kInputOverdefined)
    word = Msg::kInputWord;
  else if (state == kGuess)
    word = Msg::kGuessWord;
  else if (state == kComputed || state == kComputedOverdefined)
    word = Msg::kOutputWord;
  set_to_message(line_, word);
  append_message(line_, Msg::kValueWord);
  if (is_known_state(state)) {
    line_.append(": ");
    // In the calculation unit: no conversion.
    format_cell(&v->cell, kExactNumberFormat, nullptr, &ctx.name_source, line_, -1);
  }
  show_and_wait();
}

void ExamineReset::examine_expression() {
  // The text is edited in the work buffer: a cancelled edit leaves the
  // previous expression to be offered next time.
  work_.empty();
  work_.append(examine_.view());
  if (!ws_.editor.prompt(Msg::kExpressionPrompt, work_, true)) {
    ws_.keyboard().consume();
    return;
  }
  // The accepted text is stored before the trimming below and before evaluation. For `2+3 "sum`
  // the evaluator sees `2+3`, but the whole text is offered next time, even when the evaluation
  // fails.
  examine_.empty();
  examine_.append(work_.view());
  work_.trim_leading();
  work_.cut_at_quote();
  work_.trim_trailing();
  // Evaluation starts at the scan position, which the editing may have left elsewhere.
  work_.set_pos(0);
  ModelContext& ctx = model_.context();
  ValueCell result;
  if (const Outcome err = ctx.values.evaluate(work_, result); !err.ok()) {
    ws_.message().show_error(err.text);
    return;
  }
  line_.set("Value: ");
  format_cell(&result, kExactNumberFormat, nullptr, &ctx.name_source, line_, -1);
  show_and_wait();
}

// Replaces the Examine buffer with the current field's exact text and then goes through the
// expression prompt. Cancelling that prompt therefore still leaves the field's text as the next
// offer.
void ExamineReset::examine_copy() {
  examine_.empty();
  ws_.entry.display_current_field(examine_, FieldEntry::kFullWidth, true);
  examine_.set_pos(0);
  examine_expression();
}

// ---- Reset ----

void ExamineReset::reset_menu() {
  const auto item = ws_.menus.choose<ResetItem>();
  if (!item) return;
  switch (*item) {
    case ResetItem::kVariable: reset_variables(); break;
    case ResetItem::kSheet: reset_current_sheet(); break;
    case ResetItem::kAll: reset_all(); break;
  }
}

// Only the state of each cell changes: rows, names and rules stay. Slots that hold no variable
// record are skipped.
void ExamineReset::reset_variables() {
  if (!ws_.menus.confirm(Msg::kResetVariablesQuestion)) return;
  ws_.message().show_info_message(Msg::kResettingVariables);
  solve_needed_ = true;
  SheetInstance& sheet = ws_.sheets.variable_sheet();
  for (int i = 0; i <= last_row(sheet); ++i)
    if (auto* v = get_row(sheet, i).as<VariableRecord>()) v->cell.state = kUnknown;
  model_.redraw_variable_sheets();
}

// Sets the cursor that both the top and bottom window positions start from: row 0, in the form
// when the sheet has label fields, and in column 1 for the sheets lettered v and r, otherwise
// column 0.
void ExamineReset::reset_remembered(SheetInstance& sheet) {
  SheetDescriptor& d = *sheet.descriptor;
  const bool rows_and_rules = sheet.letter == 'v' || sheet.letter == 'r';
  const RememberedCursor start{0, d.label_count() > 0,
                               static_cast<std::int16_t>(rows_and_rules ? 1 : 0)};
  d.top = start;
  d.bottom = start;
}

void ExamineReset::reset_sheet(SheetInstance& sheet) {
  SheetDescriptor& d = *sheet.descriptor;
  // The descriptor's own reset runs first, while the rows still exist.
  if (d.procedures) d.procedures->reset(sheet);
  if (sheet.letter != 0) reset_remembered(sheet);
  if (!sheet.rows) return;
  for (int i = 0; i <= last_row(sheet); ++i) {
    RowObject row = get_row(sheet, i);
    if (!row) continue;
    // The order matters: windows let go of the object and its slot is cleared before it is
    // destroyed, so neither is left with a dangling pointer.
    ws_.windows.detach_object(row);
    set_row(sheet.rows, nullptr, i);
    d.destroy_row(row);
  }
  sheet.rows->slots.fill(nullptr);
  // With -1 as the last used index the table counts as having no rows.
  sheet.rows->last_used = -1;
}

void ExamineReset::reset_current_sheet() {
  Window& w = *ws_.windows.current();
  // A subsheet whose owner is gone has nothing to reset, so this is settled before the question is
  // asked.
  if (w.sheet->object_deleted()) {
    ws_.message().show_error_message(Msg::kSubsheetDeleted);
    return;
  }
  if (!ws_.menus.confirm(Msg::kResetSheetQuestion)) return;
  ws_.message().show_info_message(Msg::kResettingSheet);
  solve_needed_ = true;
  reset_sheet(*w.sheet);
  // The old cursor row no longer exists, so the cursor moves and the window is laid out again
  // before the redraw.
  w.cursor_row = 0;
  lay_out(w);
  ws_.redraw_all();
}

void ExamineReset::reset_all() {
  if (!ws_.menus.confirm(Msg::kResetEverythingQuestion)) return;
  ws_.message().show_info_message(Msg::kResettingEverything);
  solve_needed_ = true;
  Windows& windows = ws_.windows;
  // The display is cut down to one window without subsheets before the rows those windows could
  // show are destroyed.
  windows.close_other_window();
  windows.set_geometry(*windows.current(), kSingleWindow, false);
  windows.pop_all_subsheets();
  for (SheetInstance* s = ws_.sheets.named_sheets(); s; s = s->next) reset_sheet(*s);
  // Rules are gone, so nothing points at the variables' cells any more.
  model_.context().variables.clear_all();

  Window& w = *windows.current();
  SheetInstance& variables = ws_.sheets.variable_sheet();
  windows.attach_sheet(w, variables);
  // Attaching remembered the cursor of the sheet that left the window.
  for (SheetInstance* s = ws_.sheets.named_sheets(); s; s = s->next) reset_remembered(*s);
  // The window keeps its own copy of the cursor, so the fresh start position has to be copied into
  // it.
  const RememberedCursor& start = variables.descriptor->top;
  w.cursor_row = start.row;
  w.form = start.form;
  w.cursor_column = start.column;
  lay_out(w);
  // Opens the rule sheet through the ordinary window command; if that is refused, the remaining
  // window still has to be drawn here.
  if (!windows.window_command(ws_.sheets.rule_sheet().letter).ok()) windows.draw_all_lines(w);

  // Nothing is left to solve after a full reset, unlike the partial resets, which leave the flag
  // set.
  solve_needed_ = false;
  ws_.draw_status();
  ws_.message().show_info_message(Msg::kHelpHint);
  ws_.message().set_shown_message(Msg::kHelpHint);
  ws_.windows.place_cursor();
  ws_.keyboard().read_key_event();
}

}  // namespace calvox
