/*
 * Keeps two stacks of windows, runs the commands that open, close and exchange them, and draws
 * their lines on the screen. Commands change a stack first and draw afterwards, since drawing
 * reads the geometry and scroll offsets set by lay_out. Lines are composed in one shared row
 * buffer and written with the attributes for headings, data or the marked block. Changes to
 * objects only set marks on the two top windows, and these are drawn when the nesting count
 * returns to zero. Most commands expect that open_first_window has succeeded.
 */
#include "sheets/windows.h"

#include <algorithm>

#include "console/keys.h"
#include "console/messages.h"

namespace calvox {

namespace {
constexpr std::uint8_t kDoubleLine = 0xCD;
constexpr std::uint8_t kSingleLine = 0xC4;
constexpr int kTitleLead = 20;

bool is_named(const SheetInstance* s) { return s && s->letter != 0; }
}  // namespace

void WindowMarks::mark_row(int index) {
  if (!window_.is_visible(index)) return;
  int line = window_.line_of(index);
  // The mark array has a fixed size, so the line is checked against it as well as against the
  // window's height.
  if (line >= 0 && line < kMaxWindowLines && line < window_.height) marks_.lines[line] = true;
}

Windows::Windows(Screen& screen, SheetSet& sheets, Memory* memory)
    : screen_(screen), sheets_(sheets), memory_(memory) {}

Windows::~Windows() {
  free_stack(current_);
  free_stack(other_);
}

// ---- The stacks ----

std::unique_ptr<Window> Windows::new_window() {
  MemoryCharge charge;
  // The charge is taken before the record is made, so a refusal has nothing to give back. It then
  // moves into the record and lives as long as it does.
  if (!charge.take(memory_, Window::kBytes)) return nullptr;
  auto w = std::make_unique<Window>();
  // The record starts with no height and no sheet. The caller must set the geometry before
  // attaching a sheet, because lay_out works from the height.
  w->top_row = 0;
  w->height = 0;
  w->form = true;
  w->heading_line = kHeadingLine;
  w->charge = std::move(charge);
  return w;
}

void Windows::release(std::unique_ptr<Window> w) {
  // The spare is recognised by its address. Other records are destroyed when the parameter goes
  // out of scope, while the spare is emptied and kept for the next temporary window.
  if (w.get() != spare_record_) return;  // freed here, with the subsheet it owns
  w->next.reset();
  w->subsheet.reset();
  w->sheet = nullptr;
  spare_ = std::move(w);
}

void Windows::free_stack(std::unique_ptr<Window>& top) {
  // From the top down: a temporary copy goes before the window it copies.
  while (top) {
    std::unique_ptr<Window> w = std::move(top);
    // The rest of the stack is taken out of the record first; otherwise destroying the record
    // would destroy the windows below it too.
    top = std::move(w->next);
    release(std::move(w));
  }
}

void Windows::remember_cursor(Window& w) {
  // An instance without a letter, such as a detached subsheet, leaves no remembered cursor. For
  // the others there is one position for the upper half and one for the lower.
  if (!is_named(w.sheet)) return;
  w.sheet->descriptor->remembered(w.is_upper()) = {w.cursor_row, w.form, w.cursor_column};
}

void Windows::take_cursor(Window& w) {
  const RememberedCursor& rc = w.sheet->descriptor->remembered(w.is_upper());
  w.cursor_row = rc.row;
  w.form = rc.form;
  w.cursor_column = rc.column;
  w.first_row = 0;
  w.first_label = 0;
  // The mode, cursor row and height must be in place by now, since lay_out chooses the first row
  // or label from them.
  lay_out(w);
}

bool Windows::open_first_window(SheetInstance& sheet) {
  std::unique_ptr<Window> w = new_window();
  if (!w) return false;
  w->top_row = static_cast<std::int16_t>(kSingleWindow.top_row);
  w->height = static_cast<std::int16_t>(kSingleWindow.height);
  attach_sheet(*w, sheet);
  current_ = std::move(w);
  return true;
}

void Windows::attach_sheet(Window& w, SheetInstance& sheet) {
  // The outgoing sheet's cursor has to be saved before take_cursor overwrites the same fields. A
  // new record has no sheet yet and skips this.
  if (w.sheet) remember_cursor(w);
  w.sheet = &sheet;
  take_cursor(w);
}

void Windows::set_geometry(Window& w, Geometry g, bool redraw) {
  // Covered windows get the geometry as well, so that a window uncovered later fits its half. Only
  // the top one is drawn.
  for (Window* p = &w; p; p = p->next.get()) {
    p->top_row = static_cast<std::int16_t>(g.top_row);
    p->height = static_cast<std::int16_t>(g.height);
    if (p->sheet) lay_out(*p);
  }
  if (redraw) draw_all_lines(w);
}

void Windows::close_other_window() {
  if (!other_) return;
  remember_cursor(*other_);
  free_stack(other_);
}

void Windows::push_window_copy(std::unique_ptr<Window> record) {
  // The reference stays valid after current_ is moved below, because moving the pointer does not
  // move the window. There must be a current window.
  const Window& top = *current_;
  record->top_row = top.top_row;
  record->height = top.height;
  record->cursor_row = top.cursor_row;
  record->form = top.form;
  record->cursor_column = top.cursor_column;
  record->first_label = top.first_label;
  record->heading_line = top.heading_line;
  record->first_row = top.first_row;
  record->sheet = top.sheet;  // shown, not owned: the copied window keeps a subsheet
  record->next = std::move(current_);
  current_ = std::move(record);
}

bool Windows::push_new_subsheet_window() {
  std::unique_ptr<Window> w = new_window();
  if (!w) return false;
  push_window_copy(std::move(w));
  return true;
}

bool Windows::push_full_window(SheetInstance& sheet) {
  std::unique_ptr<Window> w = new_window();
  if (!w) return false;
  w->top_row = static_cast<std::int16_t>(kSingleWindow.top_row);
  w->height = static_cast<std::int16_t>(kSingleWindow.height);
  attach_sheet(*w, sheet);
  w->next = std::move(current_);
  current_ = std::move(w);
  draw_all_lines(*current_);
  return true;
}

void Windows::pop_window() {
  // The bottom window of a stack is not removed. Nothing is drawn here, so callers redraw what has
  // been uncovered.
  if (!current_ || !current_->next) return;
  std::unique_ptr<Window> top = std::move(current_);
  current_ = std::move(top->next);
  release(std::move(top));
}

void Windows::pop_all_subsheets() {
  while (current_ && current_->next) pop_window();
}

void Windows::switch_windows() {
  std::swap(current_, other_);
  switched_ = !switched_;
}

void Windows::put_temporary_window() {
  // Clearing the flag makes it count switches from this moment, which is how
  // remove_temporary_window knows whether the stacks must be exchanged back.
  switched_ = false;
  // The spare is away only while a temporary window is already shown; a
  // second one is then a record of its own.
  push_window_copy(spare_ ? std::move(spare_) : std::make_unique<Window>());
}

void Windows::remove_temporary_window() {
  // The temporary window lies on the stack that was current when it was put on, so that stack must
  // be current again before the pop.
  if (switched_) switch_windows();
  pop_window();
  draw_all_lines(*current_);
}

void Windows::detach_object(RowObject object) {
  // A null object would match every sheet that has no owner.
  if (!object) return;
  for (Window* top : {current_.get(), other_.get()})
    for (Window* w = top; w; w = w->next.get())
      if (w->sheet && w->sheet->owner == object) {
        w->sheet->owner = nullptr;
        w->sheet->rows = nullptr;
      }
}

void Windows::reattach(RowObject old_object, RowObject now) {
  if (!old_object) return;
  for (Window* w = other_.get(); w; w = w->next.get())
    if (w->sheet && w->sheet->is_subsheet() && w->sheet->owner == old_object) w->sheet->owner = now;
}

// ---- Commands ----

Outcome Windows::window_command(char choice) {
  if (choice == '1') {
    if (!other_) return Outcome::error_tone();
    close_other_window();
    set_geometry(*current_, kSingleWindow, true);
    return Outcome::done();
  }
  SheetInstance* s = sheets_.find(choice);
  if (!s) return Outcome::error_tone();
  // The new record first, so that running out of memory changes nothing.
  std::unique_ptr<Window> w = new_window();
  if (!w) return Outcome::message(Msg::kOutOfMemory);
  close_other_window();
  // The new window is first set up as the lower one, with the cursor its sheet remembers for that
  // half.
  w->top_row = static_cast<std::int16_t>(kLowerWindow.top_row);
  w->height = static_cast<std::int16_t>(kLowerWindow.height);
  attach_sheet(*w, *s);
  other_ = std::move(current_);
  current_ = std::move(w);
  switched_ = !switched_;
  // If the old window was the upper or single one, it shrinks to the upper half. If it was the
  // lower one, it stays there and the new window moves to the upper half.
  if (other_->is_upper()) {
    set_geometry(*other_, kUpperWindow, false);
  } else {
    set_geometry(*current_, kUpperWindow, false);
    // The cursor taken by attach_sheet was the one for the lower half. is_upper depends on
    // top_row, so the cursor is taken again only after the geometry has changed.
    take_cursor(*current_);
  }
  draw_windows();
  return Outcome::done();
}

Outcome Windows::switch_command() {
  if (!other_) return Outcome::error_tone();
  switch_windows();
  return Outcome::done();
}

Outcome Windows::select_sheet(char letter) {
  SheetInstance* s = sheets_.find(letter);
  if (!s) return Outcome::error_tone();
  // The letter has been looked up already, so an unknown one leaves the subsheets open. They are
  // closed now so that the sheet goes into the bottom window of the stack.
  pop_all_subsheets();
  attach_sheet(*current_, *s);
  draw_all_lines(*current_);
  return Outcome::done();
}

Outcome Windows::open_subsheet() {
  SheetInstance* sheet = current_->sheet;
  if (sheet->object_deleted()) return Outcome::message(Msg::kSubsheetDeleted);
  SheetDescriptor& d = *sheet->descriptor;
  if (!d.subsheet) return Outcome::error_tone();
  RowObject row = current_->current_row_object();
  // An empty table row can be opened if the sheet makes rows, in which case a new one is made
  // below. In form mode a missing owner is refused.
  if (!row && (current_->in_form() || !d.makes_rows())) return Outcome::error_tone();
  // The window comes first because it is the easiest step to take back. Each later failure undoes
  // the steps before it, so the command leaves the stack as it found it.
  if (!push_new_subsheet_window()) return Outcome::message(Msg::kOutOfMemory);
  NewRow made;
  if (!row) {
    // The new window is still a copy of the one below, so its cursor row is the table row to be
    // made.
    if (made.make(*sheet, current_->cursor_row) != NewRow::kMade) {
      pop_window();
      return Outcome::message(Msg::kOutOfMemory);
    }
    row = made.object();
  }
  std::unique_ptr<SheetInstance> sub = sheets_.create_detached(d.subsheet, row, nullptr);
  if (!sub) {
    made.undo();
    pop_window();
    return Outcome::message(Msg::kOutOfMemory);
  }
  made.keep();
  // The window must own the instance before it is attached, since the window's sheet pointer is a
  // plain one and relies on that ownership.
  current_->subsheet = std::move(sub);
  attach_sheet(*current_, *current_->subsheet);
  // attach_sheet has saved the parent's cursor and taken the one remembered for the subsheet; a
  // subsheet opens on its first label instead.
  current_->cursor_row = 0;
  current_->form = true;
  current_->cursor_column = 0;
  lay_out(*current_);
  draw_all_lines(*current_);
  return Outcome::done();
}

Outcome Windows::close_subsheet() {
  if (!current_->next) return Outcome::error_tone();
  pop_window();
  draw_all_lines(*current_);
  return Outcome::done();
}

// ---- Drawing ----

bool Windows::in_block(const Window& w, int index) const {
  if (!block.marking || !current_ || w.form != block.anchor_form) return false;
  // Two subsheet instances may show the same object, so subsheets also match by owner and not only
  // by instance.
  bool same = w.sheet == block.sheet ||
              (w.sheet && w.sheet->is_subsheet() && block.owner && w.sheet->owner == block.owner);
  if (!same) return false;
  // The cursor may be on either side of the anchor: anchor 7 and cursor 3 mark rows 3 to 7.
  int a = block.anchor_row, b = current_->cursor_row;
  return index >= std::min(a, b) && index <= std::max(a, b);
}

void compose_window_line(const Window& w, int index, bool plain_lines, TextBuffer& out) {
  const std::size_t start = out.length();
  // Sets the line's length counted from where it started in the buffer, so longer text is cut and
  // shorter text is filled. This keeps the columns aligned and ends each line at the screen width.
  auto cut = [&](int n, std::uint8_t fill) {
    out.set_length(start + static_cast<std::size_t>(std::max(n, 0)), fill);
  };
  const SheetDescriptor& d = w.descriptor();
  if (index == kTitleIndex) {
    const std::uint8_t fill = plain_lines ? '=' : kDoubleLine;
    cut(kTitleLead, fill);
    out.append_char(' ');
    // A title procedure that is missing or returns false leaves the descriptor's own title to be
    // used.
    if (!d.procedures || !d.procedures->write_title(*w.sheet, out)) out.append(d.title);
    cut(kScreenCols, fill);
    return;
  }
  if (index == kHeadingIndex) {
    const std::uint8_t fill = plain_lines ? '-' : kSingleLine;
    for (int i = 0; i < d.column_count(); ++i) {
      d.append_heading(false, i, out);
      cut(d.columns[i].end_column - 1, fill);
      out.append_char(' ');
    }
    cut(kScreenCols, ' ');
    return;
  }
  if (w.in_form()) {
    if (index < d.label_count()) {
      d.append_heading(true, index, out);
      cut(kFormFieldColumn, ' ');
      const ColumnDef& f = d.labels[index];
      // The label is written even without an owner; only the field stays blank.
      if (w.sheet->owner && f.shows()) f.display(w.sheet->owner, out, kFormFieldWidth, false);
    }
    cut(kScreenCols, ' ');
    return;
  }
  if (RowObject row = get_row(*w.sheet, index)) {
    int prev_end = 0;
    for (const ColumnDef& c : d.columns) {
      // The display width leaves out the gap: a column ending at 13 after one ending at 3 gets 13
      // - 3 - 1 = 9 characters. An empty row skips the loop and comes out blank.
      if (c.shows()) c.display(row, out, c.end_column - prev_end - 1, false);
      cut(c.end_column - 1, ' ');
      out.append_char(' ');
      prev_end = c.end_column;
    }
  }
  cut(kScreenCols, ' ');
}

void Windows::draw_line(Window& w, int line) {
  if (lines_hidden_ || !w.sheet || line < 0 || line >= w.height) return;
  const Attributes& at = screen_.attrs;
  const int row = w.top_row + line;
  const SheetDescriptor& d = w.descriptor();
  const int index = line == kTitleLine                     ? kTitleIndex
                    : line == kHeadingLine && !w.in_form() ? kHeadingIndex
                                                           : w.index_on_line(line);
  if (w.in_form() && index >= d.label_count()) {
    screen_.fill_area(0, row, kScreenCols, 1, at.data);
    return;
  }
  TextBuffer& b = row_buffer_;
  // compose_window_line appends, so what the previous line left in the shared buffer must go
  // first.
  b.empty();
  compose_window_line(w, index, plain_lines, b);
  if (index < 0) {
    screen_.write_chars(0, row, b.data(), kScreenCols, at.heading);
    return;
  }
  if (w.in_form()) {
    screen_.write_split_field(row, kScreenCols, b, at.heading, kFormFieldColumn,
                              in_block(w, index) ? at.block : at.data);
    return;
  }
  if (!in_block(w, index)) {
    screen_.write_chars(0, row, b.data(), kScreenCols, at.data);
    return;
  }
  // The line is written in three parts so that only the marked column gets the block attribute.
  // With column ends 3 and 13, marking column 1 highlights positions 3 to 11 and leaves its gap
  // plain. Without a valid column the middle part is the whole line.
  int from = 0, to = kScreenCols;
  if (block.block_column >= 0 && block.block_column < d.column_count()) {
    from = block.block_column == 0 ? 0 : d.columns[block.block_column - 1].end_column;
    to = d.columns[block.block_column].end_column - 1;
  }
  screen_.write_chars(0, row, b.data(), from, at.data);
  screen_.write_chars(from, row, b.data() + from, to - from, at.block);
  screen_.write_chars(to, row, b.data() + to, kScreenCols - to, at.data);
}

void Windows::draw_all_lines(Window& w) {
  for (int line = 0; line < w.height; ++line) draw_line(w, line);
}

void Windows::draw_current_row() {
  if (current_ && current_->is_visible(current_->cursor_row))
    draw_line(*current_, current_->cursor_line());
}

void Windows::draw_windows() {
  if (other_) draw_all_lines(*other_);
  if (current_) draw_all_lines(*current_);
}

void Windows::place_cursor() {
  Window* w = current_.get();
  if (!w || !w->sheet || !w->current_field()) return;
  screen_.set_bar(w->field_start(), w->top_row + w->cursor_line(), w->field_width());
  screen_.show_bar();
  screen_.hide_cursor();
}

// ---- Cursor keys ----

bool Windows::cursor_key(int code) {
  if (code < kSpecial || !current_ || !current_->sheet) return false;
  Window& w = *current_;
  // Kept from before the move, because the block redraw below needs both the row left and the row
  // reached.
  const int old_row = w.cursor_row;
  CursorMove m = move_cursor(w, code);
  if (!m.handled) return false;
  if (m.refused) {
    screen_.flush_and_beep();
    return true;
  }
  const int first = w.first_data_line();
  // One line fewer than the window shows: a table of height 11 has 9 row lines, of which 8 are
  // moved and the remaining one is drawn anew.
  const int span = w.height - first - 1;
  switch (m.redraw) {
    case CursorRedraw::kNone: break;
    case CursorRedraw::kScrollDown:
      screen_.move_rows(0, w.top_row + first, kScreenCols, span, w.top_row + first + 1);
      draw_line(w, first);
      break;
    case CursorRedraw::kScrollUp:
      screen_.move_rows(0, w.top_row + first + 1, kScreenCols, span, w.top_row + first);
      draw_line(w, w.height - 1);
      break;
    case CursorRedraw::kAll: draw_all_lines(w); break;
  }
  if (block.marking && w.cursor_row != old_row) {
    // The block grew or shrank: redraw the rows that changed in every window.
    bool step = code == Key::kUp || code == Key::kDown;
    for (Window* v : {current_.get(), other_.get()}) {
      if (!v) continue;
      if (!step) {
        if (v != current_.get() || m.redraw != CursorRedraw::kAll) draw_all_lines(*v);
        continue;
      }
      for (int r : {old_row, static_cast<int>(w.cursor_row)})
        if (v->is_visible(r) && (v->sheet == w.sheet)) draw_line(*v, v->line_of(r));
    }
  }
  place_cursor();
  return true;
}

// ---- Change notification ----

RedrawMarks* Windows::marks_for(const Window& w) {
  // Marks belong to the two positions on the screen. A covered window has none, so marking it does
  // nothing.
  if (&w == current_.get()) return &marks_[0];
  if (&w == other_.get()) return &marks_[1];
  return nullptr;
}

void Windows::mark_whole_window(Window& w) {
  if (RedrawMarks* m = marks_for(w)) m->whole = true;
}

void Windows::mark_row(Window& w, int index) {
  if (RedrawMarks* m = marks_for(w)) WindowMarks(w, *m).mark_row(index);
}

void Windows::mark_in_windows(const ChangeNotice& changed) {
  for (Window* w : {current_.get(), other_.get()}) {
    if (!w || !w->sheet) continue;
    RedrawMarks& m = *marks_for(*w);
    // A subsheet whose object was deleted shows NoObject.
    if (w->sheet->is_subsheet() && row_notice(w->sheet->owner) == changed) {
      m.whole = true;
      continue;
    }
    WindowMarks marks(*w, m);
    SheetProcedures* p = w->descriptor().procedures;
    // A match procedure that returns true has taken care of this window, and the default
    // comparison of rows is skipped.
    if (p && p->match_rows(marks, *w->sheet, changed)) continue;
    // By default the rows that are the object are redrawn.
    if (!names_row(changed) || w->in_form()) continue;
    for (int i = w->first_row; i <= w->last_shown(); ++i)
      if (row_notice(get_row(*w->sheet, i)) == changed) marks.mark_row(i);
  }
}

void Windows::mark_object_changed(const ChangeNotice& changed, SheetInstance& sheet) {
  // The bracket holds back drawing while the sheet's procedure may announce further changes.
  // Inside an outer bracket the count goes from 1 to 2 and back to 1, so nothing is drawn until
  // the outer one ends.
  begin_changes();
  SheetProcedures* p = sheet.descriptor ? sheet.descriptor->procedures : nullptr;
  if (!p || !p->notify_change(sheet, changed)) mark_in_windows(changed);
  end_changes();
}

void Windows::end_changes() {
  if (nesting_ > 0) --nesting_;
  if (nesting_ == 0) draw_marked();
}

void Windows::draw_marked() {
  Window* ws[2] = {current_.get(), other_.get()};
  for (int i = 0; i < 2; ++i) {
    RedrawMarks& m = marks_[i];
    if (Window* w = ws[i]) {
      if (m.whole) {
        draw_all_lines(*w);
      } else {
        for (int line = 0; line < kMaxWindowLines && line < w->height; ++line)
          if (m.lines[line]) draw_line(*w, line);
      }
    }
    // Cleared even when there is no window in this position, so that old marks do not carry over
    // to one opened later.
    m.clear();
  }
}

}  // namespace calvox
