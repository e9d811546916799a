#pragma once
// The window stacks, window drawing and the change notification.
//
// The screen shows one window (rows 2 to 23) or two (rows 2 to 12 and 13 to
// 23). Each window is the top of a stack: a subsheet window or a temporary
// copy covers the window it was opened from. The current stack has the
// cursor; the other stack is empty when one window is shown. A stack is
// owned through its top window (each window owns the one it covers); a
// subsheet window owns its subsheet instance. The temporary window is a
// spare record made once, so that putting it on never needs memory.
//
// Drawing goes through the sheet's descriptor: the title and heading
// procedures and the columns' display procedures. Changes are announced with
// mark_object_changed and a notice naming the changed object; every line that
// shows the object is drawn once, when the outermost notification ends.

#include <array>
#include <cstdint>
#include <memory>

#include "console/memory.h"
#include "console/screen.h"
#include "console/text_buffer.h"
#include "sheets/sheet.h"
#include "sheets/sheet_set.h"
#include "sheets/window.h"

namespace calvox {

inline constexpr int kMaxWindowLines = kSingleWindow.height;

// Appends line `index` of window `w` to `out` as the window shows it, exactly
// 80 characters: kTitleIndex is the title line, kHeadingIndex the heading
// line, other indexes are table rows or, in form mode, label fields (blank
// past the last label).
// Window drawing and printing both compose their lines here.
void compose_window_line(const Window& w, int index, bool plain_lines, TextBuffer& out);

// The block being marked by a range selection: rows from anchor_row to the
// current window's cursor row are drawn in the block attribute, in every
// window that shows the anchor's sheet in the anchor's mode.
struct BlockMark {
  bool marking = false;
  int anchor_row = 0;
  bool anchor_form = false;  // the anchor's window was in form mode
  int block_column = -1;     // -1: whole rows
  const SheetInstance* sheet = nullptr;
  RowObject owner;  // a subsheet's object
};

// Redraw marks of one window position (current or other).
struct RedrawMarks {
  bool whole = false;
  std::array<bool, kMaxWindowLines> lines{};
  void clear() {
    whole = false;
    lines.fill(false);
  }
};

// What a row-match procedure marks: the rows of one window.
class WindowMarks {
 public:
  WindowMarks(Window& window, RedrawMarks& marks) : window_(window), marks_(marks) {}
  Window& window() { return window_; }
  // Marks the line of a table row (or of a label field in form mode) if shown.
  void mark_row(int index);
  void mark_all() { marks_.whole = true; }

 private:
  Window& window_;
  RedrawMarks& marks_;
};

class Windows {
 public:
  Windows(Screen& screen, SheetSet& sheets, Memory* memory = nullptr);
  ~Windows();
  Windows(const Windows&) = delete;
  Windows& operator=(const Windows&) = delete;

  Screen& screen() { return screen_; }
  SheetSet& sheets() { return sheets_; }

  // Window title lines are filled with "=" and headings with "-" instead of
  // the double and single line characters.
  bool plain_lines = false;
  BlockMark block;

  // ---- The stacks ----
  Window* current() { return current_.get(); }
  Window* other() { return other_.get(); }
  bool two_windows() const { return other_ != nullptr; }
  bool switched() const { return switched_; }
  // The current window's sheet, or null before any window exists.
  SheetInstance* current_sheet() { return current_ ? current_->sheet : nullptr; }

  // Makes the first window: `sheet` shown with the single-window geometry,
  // not drawn yet.
  bool open_first_window(SheetInstance& sheet);
  // A new window record, charged against memory (not linked in); null when
  // out of memory.
  std::unique_ptr<Window> new_window();
  // Shows `sheet` in `w`: the cursor of a named sheet leaving the window is
  // remembered for the window's half, the new sheet's remembered cursor taken.
  void attach_sheet(Window& w, SheetInstance& sheet);
  // Gives the window and every window below it the geometry.
  void set_geometry(Window& w, Geometry g, bool redraw);
  void close_other_window();
  // Copies the current window into `record` and puts it on top of the current stack.
  void push_window_copy(std::unique_ptr<Window> record);
  // The same with a new record; false when out of memory.
  bool push_new_subsheet_window();
  void pop_window();
  void pop_all_subsheets();
  // A window on `sheet` covering the whole window area (rows 2 to 23), put
  // on top of the current stack and drawn; pop_window removes it. False
  // when out of memory. Used for sheets shown over everything (the Disk Index).
  bool push_full_window(SheetInstance& sheet);
  // Exchanges the current and the other stack.
  void switch_windows();
  // A copy of the current window in the spare record, removed again by
  // remove_temporary_window (which also undoes a window switch made meanwhile).
  void put_temporary_window();
  void remove_temporary_window();
  // A temporary window is shown: the spare record is on a stack.
  bool temporary_window_shown() const { return spare_ == nullptr; }
  // Every window showing `object`'s subsheet loses its object and rows.
  void detach_object(RowObject object);
  // Subsheets in the other stack that showed `old_object` show `now` (the
  // object that took its row).
  void reattach(RowObject old_object, RowObject now);

  // ---- Commands ----
  // "/" W with '1' or a sheet letter (F6 is '1').
  Outcome window_command(char choice);
  // ";"
  Outcome switch_command();
  // "=" with a sheet letter.
  Outcome select_sheet(char letter);
  // ">" and "<".
  Outcome open_subsheet();
  Outcome close_subsheet();

  // ---- Drawing ----
  // For an instance whose screen nobody sees: window lines are not drawn
  // (everything else, the message line too, still is).
  void set_lines_hidden(bool hidden) { lines_hidden_ = hidden; }
  void draw_line(Window& w, int line);
  void draw_all_lines(Window& w);
  // The current window's cursor line.
  void draw_current_row();
  // The other window, then the current window.
  void draw_windows();
  // The highlight bar on the current field; hides the hardware cursor.
  void place_cursor();

  // ---- Cursor keys ----
  // Handles a cursor key for the current window: true when it was one. A
  // refused move discards type-ahead and sounds the error tone.
  bool cursor_key(int code);

  // ---- Change notification ----
  // `sheet` is where the change was made (its change-notify procedure runs).
  void mark_object_changed(const ChangeNotice& changed, SheetInstance& sheet);
  // The default marking in both windows (what a sheet without a
  // change-notify procedure gets).
  void mark_in_windows(const ChangeNotice& changed);
  void mark_whole_window(Window& w);
  void mark_row(Window& w, int index);
  // Brackets a group of notifications so they draw once at the end.
  void begin_changes() { ++nesting_; }
  void end_changes();

  // The shared 200-character row buffer.
  TextBuffer& row_buffer() { return row_buffer_; }

 private:
  RedrawMarks* marks_for(const Window& w);
  // Frees a window taken off a stack (with the subsheet it owns), or keeps
  // it when it is the spare record.
  void release(std::unique_ptr<Window> w);
  void free_stack(std::unique_ptr<Window>& top);
  void remember_cursor(Window& w);
  void take_cursor(Window& w);
  bool in_block(const Window& w, int index) const;
  void draw_marked();

  Screen& screen_;
  SheetSet& sheets_;
  Memory* memory_;
  TextBuffer row_buffer_{200};
  std::unique_ptr<Window> current_;
  std::unique_ptr<Window> other_;
  // The temporary window's record: here while unused, on the current stack
  // while shown.
  std::unique_ptr<Window> spare_ = std::make_unique<Window>();
  const Window* const spare_record_ = spare_.get();
  bool switched_ = false;
  std::array<RedrawMarks, 2> marks_{};
  int nesting_ = 0;
  bool lines_hidden_ = false;
};

}  // namespace calvox
