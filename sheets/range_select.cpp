/*
 * Runs the key loop in which the user moves from a fixed anchor to the other end of a range.
 * select stores the anchor's row, mode and sheet, then handles keys until Enter or Cancel; ";"
 * changes to the other window if the options allow it. The other end is not stored: it is the
 * current window's cursor when select returns. Callers fetch it through back_to_temporary_window
 * before they remove the temporary window.
 */
#include "sheets/range_select.h"

#include <algorithm>

#include "console/keys.h"
#include "console/messages.h"

namespace calvox {

namespace {

// Both show the same sheet, or subsheets of the same object.
bool same_sheet(const SheetInstance* a, RowObject a_owner, const SheetInstance* b) {
  // A missing sheet matches nothing, not even another missing one.
  if (!a || !b) return false;
  if (a == b) return true;
  // Two subsheet instances can differ and still show the same object, so their owners are
  // compared; an empty owner never matches.
  return a->is_subsheet() && b->is_subsheet() && a_owner && b->owner == a_owner;
}

}  // namespace

bool RangeSelector::same_place(const Window& w) const {
  return w.form == anchor_form_ && same_sheet(anchor_sheet_, anchor_owner_, w.sheet);
}

bool RangeSelector::may_switch(bool same_sheet_only) const {
  Window* other = windows_.other();
  if (!other) return false;
  if (!same_sheet_only) return true;
  Window* cur = windows_.current();
  return same_sheet(cur->sheet, cur->sheet->is_subsheet() ? cur->sheet->owner : RowObject(),
                    other->sheet);
}

void RangeSelector::show_prompt(int prompt) {
  set_to_message(prompt_, prompt);
  prompt_.append_char(' ');
  entry_.position_text(prompt_);
  message_.show_info_buffer(prompt_);
}

RangeResult RangeSelector::select(const RangeOptions& o) {
  Window* start = windows_.current();
  // Taken before the loop, because the keys move this same cursor when no temporary window is
  // used.
  anchor_row_ = start->cursor_row;
  anchor_form_ = start->form;
  // -1 stands for whole rows; from 0 up it is the column the block is held to.
  block_column_ = o.column_block ? start->cursor_column : -1;
  anchor_sheet_ = start->sheet;
  anchor_owner_ = start->sheet && start->sheet->is_subsheet() ? start->sheet->owner : RowObject();
  Screen& screen = windows_.screen();
  if (o.mark) {
    windows_.put_temporary_window();
    windows_.block =
        BlockMark{true, anchor_row_, anchor_form_, block_column_, anchor_sheet_, anchor_owner_};
    windows_.draw_windows();
  }
  RangeResult result = RangeResult::kCancelled;
  for (;;) {
    // Repeated on each pass, so the position text follows the cursor.
    show_prompt(o.prompt);
    windows_.place_cursor();
    if (keyboard_.read_key_event() == kCharacter) {
      if (keyboard_.last_char() == ';' && may_switch(o.same_sheet_switch)) {
        windows_.switch_windows();
        Window& w = *windows_.current();
        // The other window may have fewer columns: block column 4 in a sheet of 3 columns puts the
        // cursor on column 2.
        if (block_column_ >= 0 && !w.in_form() && w.descriptor().column_count() > 0)
          w.cursor_column =
              static_cast<std::int16_t>(std::min(block_column_, w.descriptor().column_count() - 1));
        if (o.mark) windows_.draw_windows();
      } else {
        screen.error_beep();
      }
      keyboard_.consume();
      continue;
    }
    const int key = keyboard_.last_key();
    if (key == Key::kEnter) {
      result = o.same_mode && !same_place(*windows_.current()) ? RangeResult::kOtherMode
                                                               : RangeResult::kConfirmed;
      break;
    }
    if (key == Key::kCancel) {
      screen.error_beep();
      result = RangeResult::kCancelled;
      break;
    }
    keyboard_.consume();
    switch (key) {
      case Key::kUp:
      case Key::kDown:
      case Key::kHome:
      case Key::kEnd:
      case Key::kPgUp:
      case Key::kPgDn: windows_.cursor_key(key); break;
      case Key::kLeft:
      case Key::kRight:
      case Key::kTab:
      case Key::kBackTab:
        // A block stays in the anchor's column, so sideways keys only beep.
        if (block_column_ >= 0)
          screen.error_beep();
        else
          windows_.cursor_key(key);
        break;
      default: screen.error_beep(); break;
    }
  }
  message_.clear();
  // Enter and Cancel leave the loop before its consume call, so the final key is taken here.
  keyboard_.consume();
  if (o.mark) {
    windows_.block.marking = false;
    windows_.draw_windows();
  }
  return result;
}

int RangeSelector::back_to_temporary_window() {
  // Read before switching, which makes another window current.
  const int end = windows_.current()->cursor_row;
  if (windows_.switched()) windows_.switch_windows();
  return end;
}

RangeResult RangeSelector::select_end_row(int prompt, RowRange& range) {
  RangeOptions o;
  o.prompt = prompt;
  const RangeResult result = select(o);
  if (result != RangeResult::kConfirmed) {
    windows_.remove_temporary_window();
    return result;
  }
  const int end = back_to_temporary_window();
  // The two rows can be compared because same_mode is left on: Enter on another sheet or mode has
  // already returned kOtherMode.
  range.first = std::min(anchor_row_, end);
  range.last = std::max(anchor_row_, end);
  return RangeResult::kConfirmed;
}

}  // namespace calvox
