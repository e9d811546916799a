/*
 * Changes whole rows or single fields of the current window's sheet, mostly over a range the user
 * picks. The row commands first check that rows may be changed, take their range from the shared
 * selector and edit the row table directly, testing the row limit before anything moves. Blanking
 * and copying instead step a cursor down the rows and commit text at each one, so a failure part
 * way leaves the earlier fields changed.
 */
#include "sheets/block_commands.h"

#include <algorithm>

#include "console/messages.h"

namespace calvox {

// Rows are taken out one at a time and put back higher up, whichever way the range goes. Moving
// rows 1..2 to row 6 lifts rows 3..7 to 1..5, which leaves the range at 6..7.
Outcome move_row_range(RowTable* table, RowRange range, int d, int limit) {
  if (d == range.first) return Outcome::done();
  int count, source, target;
  if (d < range.first) {
    count = range.count();
    source = range.first;
    target = d;
  } else {
    // The rows between the range and the destination move up in front of it.
    count = d - range.first;
    source = range.last + 1;
    target = range.first;
  }
  // For a downward move, count + source is one past the range's new last row: rows 0..1 to row 21
  // give 21 + 2 = 23, allowed under a limit of 24, while row 23 gives 25 and is refused. The
  // second term refuses a table already filled to the limit, even for an upward move.
  if (std::max(count + source, last_row(table) + 1) >= limit)
    return Outcome::message(Msg::kNotEnoughRows);
  // source is greater than target throughout, so each step shifts only the rows between them and
  // the next row to take is still at source + 1.
  for (int i = 0; i < count; ++i, ++source, ++target) {
    RowObject row = remove_rows(table, source, 1);
    insert_rows(table, row, target, 1);
  }
  return Outcome::done();
}

// The worksheet and the flag are held by reference and must outlive this object.
BlockCommands::BlockCommands(Worksheet& worksheet, bool& solve_needed)
    : ws_(worksheet),
      windows_(worksheet.windows),
      entry_(worksheet.entry),
      solve_needed_(solve_needed),
      selector_(worksheet.windows, worksheet.entry, worksheet.keyboard(), worksheet.message()) {}

int BlockCommands::row_limit(const SheetInstance& sheet) {
  // A sheet without a descriptor is bounded by the table's own slot count.
  return sheet.descriptor ? sheet.descriptor->max_rows : RowTable::kSlots;
}

bool BlockCommands::refuse_deleted_subsheet() {
  if (!windows_.current()->sheet->object_deleted()) return false;
  ws_.message().show_error_message(Msg::kSubsheetDeleted);
  return true;
}

bool BlockCommands::refuse_row_command() {
  if (refuse_deleted_subsheet()) return true;
  if (!windows_.current()->in_form()) return false;
  ws_.screen().error_beep();
  return true;
}

// Does not test for a deleted subsheet or form mode; the callers here do that first.
Outcome BlockCommands::insert_rows_at(int index, int count) {
  SheetInstance& sheet = *windows_.current()->sheet;
  // The sum is the index where the last row ends up: from row 30 with a limit of 32, one more row
  // fits and two do not.
  if (count + last_row(sheet) >= row_limit(sheet)) {
    const Outcome refused = Outcome::message(Msg::kNotEnoughRows);
    ws_.message().show_error(refused.text);
    return refused;
  }
  // The qualifier is needed because the member insert_rows() hides the free function.
  calvox::insert_rows(sheet.rows, nullptr, index, count);
  ws_.redraw_all();
  return Outcome::done();
}

void BlockCommands::insert_key() {
  if (refuse_row_command()) return;
  insert_rows_at(windows_.current()->cursor_row, 1);
}

void BlockCommands::insert_rows() {
  if (refuse_row_command()) return;
  RowRange range;
  const RangeResult result = selector_.select_end_row(Msg::kInsertPrompt, range);
  if (result == RangeResult::kOtherMode) ws_.message().show_error_message(Msg::kInvalidRange);
  if (result != RangeResult::kConfirmed) return;
  insert_rows_at(range.first, range.count());
  windows_.remove_temporary_window();
}

void BlockCommands::delete_rows() {
  if (refuse_row_command()) return;
  RowRange range;
  if (selector_.select_end_row(Msg::kDeletePrompt, range) != RangeResult::kConfirmed) return;
  if (range.count() > 1) ws_.message().show_info_message(Msg::kDeletingRows);
  solve_needed_ = true;
  SheetInstance& sheet = *windows_.current()->sheet;
  SheetDescriptor& d = *sheet.descriptor;
  // Slots are only cleared in this loop, so the indices stay valid; the table closes up once,
  // afterwards.
  for (int i = range.first; i <= range.last; ++i) {
    RowObject row = get_row(sheet, i);
    if (!row) continue;
    // Subsheets of the object stay open but show nothing from now on.
    windows_.detach_object(row);
    // The slot is cleared before the row is destroyed, so the table never points to a dead object.
    set_row(sheet.rows, nullptr, i);
    d.destroy_row(row);
  }
  remove_rows(sheet.rows, range.first, range.count());
  windows_.remove_temporary_window();
  ws_.redraw_all();
}

void BlockCommands::move_rows() {
  if (refuse_row_command()) return;
  RowRange range;
  RangeResult result = selector_.select_end_row(Msg::kMoveEndPrompt, range);
  if (result == RangeResult::kConfirmed) {
    windows_.remove_temporary_window();
    // This selection supplies only the destination, read later from the cursor row; its result
    // replaces the first, so both prompts share the tests below.
    RangeOptions o;
    o.prompt = Msg::kMovePrompt;
    o.mark = false;
    result = selector_.select(o);
  }
  if (result == RangeResult::kOtherMode) ws_.message().show_error_message(Msg::kInvalidRange);
  if (result != RangeResult::kConfirmed) return;

  SheetInstance& sheet = *windows_.current()->sheet;
  const Outcome moved =
      move_row_range(sheet.rows, range, windows_.current()->cursor_row, row_limit(sheet));
  if (!moved.ok())
    ws_.message().show_error(moved.text);
  else
    ws_.redraw_all();
}

void BlockCommands::blank_fields() {
  if (refuse_deleted_subsheet()) return;
  RangeOptions o;
  o.prompt = Msg::kBlankPrompt;
  o.column_block = true;
  const RangeResult result = selector_.select(o);
  if (result != RangeResult::kConfirmed) {
    windows_.remove_temporary_window();
    if (result == RangeResult::kOtherMode) ws_.message().show_error_message(Msg::kInvalidRange);
    return;
  }
  const int end = selector_.back_to_temporary_window();
  // The end may lie above or below the anchor, so the two are put in order.
  const int first = std::min(selector_.anchor_row(), end);
  const int last = std::max(selector_.anchor_row(), end);
  if (last > first) ws_.message().show_info_message(Msg::kBlankingFields);
  Window& w = *windows_.current();
  TextBuffer& text = entry_.edit_buffer();
  bool failed = false;
  for (int i = first; i <= last; ++i) {
    // Tested between fields: a break during the second commit lets that field finish and leaves
    // the third untouched.
    if (ws_.keyboard().acknowledge_break()) {
      ws_.screen().error_beep();
      break;
    }
    w.cursor_row = static_cast<std::int16_t>(i);
    text.empty();
    if (!entry_.commit(text).ok()) {
      failed = true;
      break;
    }
  }
  windows_.remove_temporary_window();
  if (failed) {
    ws_.draw_status();
    ws_.message().show_error_message(Msg::kCannotBlankBlock);
  }
}

void BlockCommands::copy_fields() {
  RangeOptions o;
  o.prompt = Msg::kCopyEndPrompt;
  o.column_block = true;
  RangeResult result = selector_.select(o);
  if (result != RangeResult::kConfirmed) {
    windows_.remove_temporary_window();
    if (result == RangeResult::kOtherMode) ws_.message().show_error_message(Msg::kInvalidRange);
    return;
  }
  const int end = selector_.back_to_temporary_window();
  // The source is noted now because the next selection may change the current window and the
  // anchor.
  const SheetInstance* source = windows_.current()->sheet;
  const bool source_form = selector_.anchor_form();
  const int source_column = selector_.block_column();
  const int first = std::min(selector_.anchor_row(), end);
  const int last = std::max(selector_.anchor_row(), end);
  windows_.remove_temporary_window();

  // Fresh options drop column_block; same_mode is off so that form fields can be copied into a
  // column.
  o = RangeOptions{};
  o.prompt = Msg::kCopyPrompt;
  o.mark = false;
  o.same_mode = false;
  result = selector_.select(o);
  if (result != RangeResult::kConfirmed) {
    if (result == RangeResult::kOtherMode) ws_.message().show_error_message(Msg::kInvalidRange);
    return;
  }

  windows_.put_temporary_window();
  Window& dst = *windows_.current();
  TextBuffer& text = entry_.edit_buffer();
  Outcome error;
  const SheetDescriptor& sd = *source->descriptor;
  for (int i = first; i <= last; ++i) {
    text.empty();
    if (source_form) {
      // A label that is out of range, hidden or without an owner leaves the text empty, and the
      // target is committed as blank.
      if (i < sd.label_count() && source->owner && sd.labels[i].shows())
        sd.labels[i].display(source->owner, text, FieldEntry::kFullWidth, true);
    } else if (source_column >= 0 && source_column < sd.column_count()) {
      RowObject row = get_row(*source, i);
      if (row && sd.columns[source_column].shows())
        sd.columns[source_column].display(row, text, FieldEntry::kFullWidth, true);
    }
    text.set_pos(0);
    error = entry_.commit(text);
    if (!error.ok()) break;
    // The last possible row is still filled, then the copy ends without an error and drops the
    // remaining source fields.
    if (dst.cursor_row >= dst.last_possible_row()) break;
    ++dst.cursor_row;
  }
  windows_.remove_temporary_window();
  ws_.redraw_all();
  // Since first <= last, the loop ran at least once and error holds the last commit's outcome.
  if (error.ok()) return;
  ws_.draw_status();
  const ColumnDef* field = windows_.current()->current_field();
  const bool one_char = field && is_one_char_kind(field->kind);
  if (last > first || error.final || one_char) {
    ws_.message().show_error(error.text);
    return;
  }
  // One field that did not take the copy: the user may correct it.
  ws_.screen().error_beep();
  if (error.text.is_message()) ws_.message().set_shown_message(error.text.number());
  entry_.edit_current_field(true, error.text, &text);
}

}  // namespace calvox
