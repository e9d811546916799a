#pragma once
// Range selection: the user points at the other end of a range with the
// cursor while the message line shows a prompt and the cursor's position.
//
// How others use it
// -----------------
// - select(options) starts at the current window's cursor (the anchor) and
//   returns RangeResult::kConfirmed (Enter), RangeResult::kCancelled (Cancel or the break
//   key, with the error tone) or RangeResult::kOtherMode (Enter in a window whose
//   mode or sheet differs from the anchor's while `same_mode` is asked for).
//   The current window's cursor is then the other end of the range.
// - With `mark` a temporary copy of the current window is put on top of it
//   (Windows::put_temporary_window) and the range is drawn in the block
//   attribute while it is chosen; the caller removes the copy with
//   Windows::remove_temporary_window when it is done. Without `mark` the
//   user's own window moves.
// - select_end_row(prompt) is the whole-row, marking selection the row
//   commands use: on success the temporary window is the current window
//   (also after ";" was pressed) and the range is anchor()..end; otherwise
//   the temporary window is already removed.

#include <cstdint>

#include "console/keyboard.h"
#include "console/message_line.h"
#include "console/screen.h"
#include "sheets/field_entry.h"
#include "sheets/windows.h"

namespace calvox {

// How a range selection ended.
enum class RangeResult : std::uint8_t {
  kConfirmed,  // Enter
  kCancelled,  // Cancel or the break key, with the error tone
  kOtherMode,  // Enter in a window whose mode or sheet differs from the anchor's
};

struct RangeOptions {
  int prompt = 0;                  // message shown before the position text
  bool mark = true;                // temporary window and block highlight
  bool same_sheet_switch = false;  // ";" only to a window showing the same sheet
  bool same_mode = true;           // Enter elsewhere than on the anchor's sheet and mode: -2
  bool column_block = false;       // a block of fields in the anchor's column
};

// A whole range of rows (or label fields) of one sheet, smaller end first.
struct RowRange {
  int first = 0;
  int last = 0;
  int count() const { return last - first + 1; }
};

class RangeSelector {
 public:
  RangeSelector(Windows& windows, FieldEntry& entry, Keyboard& keyboard, MessageLine& message)
      : windows_(windows), entry_(entry), keyboard_(keyboard), message_(message) {}
  RangeSelector(const RangeSelector&) = delete;
  RangeSelector& operator=(const RangeSelector&) = delete;

  RangeResult select(const RangeOptions& options);
  // The whole-row selection of the row commands: RangeResult::kConfirmed with the
  // temporary window current and `range` set, or a negative result with the
  // temporary window removed.
  RangeResult select_end_row(int prompt, RowRange& range);

  // The anchor of the last selection.
  int anchor_row() const { return anchor_row_; }
  bool anchor_form() const { return anchor_form_; }
  int block_column() const { return block_column_; }

  // When ";" was pressed during a marking selection, makes the temporary
  // window current again; returns the row the other end was left on.
  int back_to_temporary_window();

 private:
  bool same_place(const Window& w) const;
  bool may_switch(bool same_sheet_only) const;
  void show_prompt(int prompt);

  Windows& windows_;
  FieldEntry& entry_;
  Keyboard& keyboard_;
  MessageLine& message_;
  int anchor_row_ = 0;
  bool anchor_form_ = false;
  int block_column_ = -1;
  const SheetInstance* anchor_sheet_ = nullptr;
  RowObject anchor_owner_;  // the anchor's subsheet object
  TextBuffer prompt_{MessageLine::kBufferCapacity};
};

}  // namespace calvox
