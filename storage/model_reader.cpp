/*
 * Replays a storage file into the model's sheets line by line, then sets up the windows from its
 * window lines. load() settles the encoding, checks the signature and hands each known section to
 * load_section(), which works down through load_row() and load_fields() to the sheet loader. They
 * share one look-ahead line: while have_line_ is set, line_ has not been acted on, and a method
 * that meets a line belonging to its caller returns with it still held. fail() keeps the first
 * failure and drops the look-ahead, so the loops unwind and report_load_failure() can show it.
 */
#include "storage/model_reader.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/cp437.h"
#include "console/messages.h"
#include "sheets/window.h"

namespace calvox {

namespace {

// Larger row numbers and window figures are cut to this.
constexpr int kNumberLimit = 30000;

// Reads an optionally signed decimal number at the scan position; false
// when there are no digits. Large values are cut to the limit.
bool read_number(TextBuffer& text, int& out) {
  bool negative = false;
  if (text.match('-') || text.match('+')) {
    negative = text.match('-');
    text.advance();
  }
  if (!(text.peek() >= '0' && text.peek() <= '9') || text.pos() >= text.length()) return false;
  long v = 0;
  while (text.pos() < text.length() && text.peek() >= '0' && text.peek() <= '9') {
    // Cutting at every digit keeps v from overflowing however long the number is: "40000" goes 4,
    // 40, 400, 4000, then 30000 instead of 40000. The limit also fits the 16-bit window members.
    v = std::min<long>(v * 10 + (text.peek() - '0'), kNumberLimit);
    text.advance();
  }
  out = static_cast<int>(negative ? -v : v);
  return true;
}

}  // namespace

ModelReader::ModelReader(Worksheet& worksheet, ModelSheets& model, bool& solve_needed)
    : worksheet_(worksheet),
      model_(model),
      solve_needed_(solve_needed),
      loader_(model, &model.context().memory, &worksheet.windows) {}

// The first failure wins, so callers may call this again while unwinding without hiding the real
// cause. A line of 0 means the line last read, and at least 1 is reported even when nothing was
// read.
void ModelReader::fail(Failure why, int line) {
  if (failure_ == Failure::kNone) {
    failure_ = why;
    failure_line_ = line > 0 ? line : std::max(line_number_, 1);
  }
  have_line_ = false;
}

bool ModelReader::next_line() {
  have_line_ = false;
  if (at_end_ || failure_ != Failure::kNone) return false;
  // UTF-8 goes through the larger raw_, since a character there can take several bytes but only
  // one in line_. A line that is too long still counts as read, so the reported number is its own.
  if (file_->read_line(utf8_ ? raw_ : line_)) {
    ++line_number_;
    bool too_long = file_->error() == kFileLineTooLong;
    if (utf8_ && !too_long) {
      std::string_view bytes = raw_.view();
      if (line_number_ == 1 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
      const std::string text = utf8_to_cp437(bytes);
      // The line limit holds for the converted text: 150 two-byte characters are 300 bytes but fit
      // as 150 characters, while 203 characters are refused even though raw_ had room.
      too_long = text.size() > kLineCapacity;
      if (!too_long) line_.set(text);
      line_.set_pos(0);
    }
    if (too_long) {
      read_error_ = kFileLineTooLong;
      fail(Failure::kReadError);
      return false;
    }
    have_line_ = true;
    return true;
  }
  if (worksheet_.keyboard().break_pending()) {
    fail(Failure::kBreak);
  } else if (file_->error() == kFileEnd) {
    at_end_ = true;
  } else {
    read_error_ = file_->error();
    // The line that failed was not counted, hence the one added.
    fail(Failure::kReadError, line_number_ + 1);
  }
  return false;
}

// Scans lines until one is invalid, the scan limit is reached or the file ends. Pure ASCII gives
// false, as both readings agree on it; a file that cannot be rewound is not scanned and is read as
// code page 437.
bool ModelReader::file_is_utf8() {
  if (!file_->rewindable()) return false;
  const long start = file_->tell();
  bool beyond_ascii = false, valid = true;
  std::size_t scanned = 0;
  int lines = 0;
  for (;;) {
    if (!valid || scanned >= kEncodingScanLimit) break;
    if (!file_->read_line(raw_)) {
      // A file that cannot be read fails the load here, as its reading would.
      const int code = file_->error();
      // A pending break is not recorded here. It stays pending, so that next_line() or the end of
      // load() finds it.
      if (code != kFileEnd && !worksheet_.keyboard().break_pending()) {
        read_error_ = code;
        fail(Failure::kReadError, lines + 1);
        return false;
      }
      break;
    }
    ++lines;
    std::string_view bytes = raw_.view();
    scanned += bytes.size() + 1;
    const bool too_long = file_->error() == kFileLineTooLong;
    if (too_long) {
      // Only the start of the line was read (the load stops there, so the
      // rest of the file does not matter): a character cut at its end counts.
      std::size_t cut = 0;
      // Steps back over up to three continuation bytes, then over the lead byte. A line ending in
      // E2 82, the first two bytes of a three-byte character, loses both; left in, they would make
      // the whole file look invalid.
      while (cut < 3 && cut < bytes.size() &&
             (static_cast<std::uint8_t>(bytes[bytes.size() - 1 - cut]) & 0xC0) == 0x80)
        ++cut;
      if (cut < bytes.size() && static_cast<std::uint8_t>(bytes[bytes.size() - 1 - cut]) >= 0xC0)
        ++cut;
      bytes.remove_suffix(cut);
    }
    for (const char c : bytes) beyond_ascii = beyond_ascii || static_cast<std::uint8_t>(c) >= 0x80;
    valid = is_valid_utf8(bytes);
    if (too_long) break;
  }
  // The seek comes first in the condition so that the file is put back whatever the scan found.
  return file_->seek(start) && valid && beyond_ascii;
}

bool ModelReader::line_starts_item() const {
  if (line_.length() == 0) return false;
  return starts_with(line_, LineMark::kRow) || starts_with(line_, LineMark::kSection) ||
         starts_with(line_, LineMark::kWindow);
}

// Returns kNotLoaded when the signature was not found, before any sheet is touched, and kStopped
// when loading began but failed, in which case the rows loaded so far stay.
ModelReader::LoadResult ModelReader::load(File& file, std::string_view name,
                                          LoadDiagnostics* diagnostics) {
  file_ = &file;
  diagnostics_ = diagnostics;
  have_line_ = false;
  at_end_ = false;
  failure_ = Failure::kNone;
  section_ = nullptr;
  line_number_ = failure_line_ = 0;
  read_error_ = kFileNoError;
  // Must follow the resets above, since the scan can itself record a read error; next_line() then
  // refuses to read and the error is reported below.
  utf8_ = file_is_utf8();
  progress_ = std::string(message_text(Msg::kLoading)) + std::string(name);
  MessageLine& message = worksheet_.message();
  Keyboard& keys = worksheet_.keyboard();
  if (!next_line()) {
    if (failure_ == Failure::kBreak) {
      keys.acknowledge_break();
      show_stop(Msg::kIncompleteLoad, message_text(Msg::kIncompleteLoad));
    } else if (failure_ == Failure::kNone) {
      failure_line_ = 1;  // an empty file
      show_stop(Msg::kNotStorageFile, message_text(Msg::kNotStorageFile));
    } else {
      report_load_failure();
    }
    return LoadResult::kNotLoaded;
  }
  if (!is_storage_signature(line_)) {
    failure_line_ = 1;
    show_stop(Msg::kNotStorageFile, message_text(Msg::kNotStorageFile));
    return LoadResult::kNotLoaded;
  }
  next_line();

  Compiler& compiler = model_.context().compiler;
  // From here to where the flags are cleared the loop leaves by break, not by return; an early
  // return would leave the compiler and the message line in their loading state.
  compiler.loading = true;
  message.loading = true;
  compiler.parser_errors_while_loading = false;

  while (have_line_) {
    if (starts_with(line_, LineMark::kSection)) {
      SheetInstance* sheet = line_.length() > 1
                                 ? model_section(worksheet_.sheets, static_cast<char>(line_.at(1)))
                                 : nullptr;
      if (!sheet) {
        // A section this program does not have: its rows are passed over.
        if (diagnostics_)
          diagnostics_->notes.push_back(
              {LoadNote::Kind::kDropped, line_number_,
               "section '" + line_.str() + "' dropped: unknown section letter"});
        next_line();
      } else if (!load_section(*sheet)) {
        break;
      }
    } else if (starts_with(line_, LineMark::kWindow)) {
      load_window_lines();
      break;
    } else if (starts_with(line_, LineMark::kField)) {
      // Skips the marker and its text together. In a section that is passed over, a field text
      // such as "=A+B" would otherwise be taken for a section line.
      if (next_line()) next_line();
    } else {
      next_line();
    }
  }
  compiler.loading = false;
  message.loading = false;
  // Set for a stopped load too, since part of the file may already be in the sheets.
  solve_needed_ = true;
  // Catches a break that came after the last read and clears one that next_line() reported. An
  // earlier failure of another kind stays the one shown.
  if (keys.break_pending()) {
    fail(Failure::kBreak);
    keys.acknowledge_break();
  }
  worksheet_.redraw_all();
  worksheet_.draw_status();
  report_load_failure();
  return failure_ == Failure::kNone ? LoadResult::kLoaded : LoadResult::kStopped;
}

void ModelReader::show_stop(int shown_message, std::string_view text) {
  if (diagnostics_)
    diagnostics_->notes.push_back({LoadNote::Kind::kStopped, failure_line_, std::string(text)});
  std::string shown(text);
  const std::string where = " (line " + std::to_string(failure_line_) + ")";
  // The line number is left out as a whole when it does not fit; the diagnostics note carries it
  // in any case.
  if (shown.size() + where.size() <= MessageLine::kBufferCapacity) shown += where;
  MessageLine& message = worksheet_.message();
  message.set_shown_message(shown_message);
  message.show_error(TextRef(shown));
}

// Called after the loader accepted a field, so the load goes on. line_number_ is then the line of
// the field's text, one after its marker.
void ModelReader::note_dropped(char letter, const TextBuffer& text) {
  const std::optional<SheetLoader::Dropped>& dropped = loader_.dropped();
  if (!diagnostics_ || !dropped || !section_) return;
  std::string sheet = section_->descriptor->title;
  while (!sheet.empty() && sheet.back() == ' ') sheet.pop_back();
  std::string note = sheet + " row " + std::to_string(row_number_) + ": field " +
                     std::string(1, letter ? letter : ' ');
  int line = line_number_;
  if (dropped->unknown_letter) {
    note += " dropped: unknown field letter";
    --line;  // the marker's line
  } else {
    note += " '" + text.str() + "' dropped: " + dropped->error;
  }
  diagnostics_->notes.push_back({LoadNote::Kind::kDropped, line, std::move(note)});
}

void ModelReader::note_unparsed(const std::string& typed) {
  if (!diagnostics_ || !section_) return;
  std::string sheet = section_->descriptor->title;
  while (!sheet.empty() && sheet.back() == ' ') sheet.pop_back();
  diagnostics_->notes.push_back({LoadNote::Kind::kDropped, line_number_,
                                 sheet + " row " + std::to_string(row_number_) + ": '" + typed +
                                     "' kept as text: it does not compile"});
}

void ModelReader::report_load_failure() {
  MessageLine& message = worksheet_.message();
  switch (failure_) {
    case Failure::kNone:
      // A load that finished can still hold rules that did not compile; this is a warning and the
      // result stays kLoaded.
      if (model_.context().compiler.parser_errors_while_loading)
        message.show_error_message(Msg::kParserWarning);
      break;
    case Failure::kOutOfMemory:
      show_stop(Msg::kOutOfMemory, message_text(Msg::kOutOfMemory));
      break;
    case Failure::kIncomplete:
    case Failure::kBreak: {
      std::string text(message_text(Msg::kIncompleteLoad));
      if (section_) text += ": " + section_->descriptor->title;
      while (!text.empty() && text.back() == ' ') text.pop_back();
      show_stop(Msg::kIncompleteLoad, text);
      break;
    }
    case Failure::kReadError:
      // Shown here with its line; the file is closed so that finishing it
      // does not show the error again.
      show_stop(kShownFileErrorBase + read_error_, file_error_text(read_error_));
      file_->close();
      break;
  }
}

// Returns true with the next section or window line still held for load(). Anything but a row line
// where one is due fails the load.
bool ModelReader::load_section(SheetInstance& sheet) {
  section_ = &sheet;
  {
    std::string text = progress_ + ": " + sheet.descriptor->title;
    worksheet_.message().show_info(TextRef(text));
  }
  // Decided once, before the first row goes in. Asked again for each row, it would turn to merging
  // as soon as the section's own first row was there. A second section for the same sheet is
  // merged for that reason.
  const LoadPlacement placement =
      last_row(sheet) >= 0 ? LoadPlacement::kMerged : LoadPlacement::kOwnRows;
  next_line();
  while (have_line_) {
    if (starts_with(line_, LineMark::kSection) || starts_with(line_, LineMark::kWindow))
      return true;
    if (!starts_with(line_, LineMark::kRow)) {
      fail(Failure::kIncomplete);
      return false;
    }
    line_.set_pos(1);
    line_.skip_blanks();
    int number = 0;
    const bool ok = read_number(line_, number);
    line_.skip_blanks();
    // "#12" with blanks after it passes; "#", "#0", "#-3" and "#5x" stop the load.
    if (!ok || line_.pos() < line_.length() || number < 1) {
      fail(Failure::kIncomplete);
      return false;
    }
    if (!load_row(sheet, number, placement)) return false;
  }
  return failure_ == Failure::kNone;
}

bool ModelReader::load_row(SheetInstance& sheet, int number, LoadPlacement placement) {
  const bool merging = placement == LoadPlacement::kMerged;
  const ColumnDef* key = key_field(*sheet.descriptor);
  const int row_line = line_number_;  // a row the sheet cannot take stops here
  next_line();
  // Rows are 0-based in the sheet: "#5" aims at row 4. When merging, the file's number is used
  // only in messages, and the row goes after the last one, to row 10 if that is 9.
  int target = merging ? last_row(sheet) + 1 : number - 1;
  row_number_ = number;
  bool key_pending = false;
  // A row that starts with its key field is placed by the object the key
  // names: a merged row goes to the row that shows it.
  if (key && have_line_ && line_.length() >= 2 && starts_with(line_, LineMark::kField) &&
      line_.at(1) == static_cast<std::uint8_t>(key->file.letter) &&
      (merging || !get_row(sheet, target))) {
    if (!next_line()) {
      fail(Failure::kIncomplete);
      return false;
    }
    switch (model_.place_keyed_row(sheet, line_, placement, target)) {
      // The key is dealt with, so its line is passed. With kApplyKey, line_ keeps the key's text
      // until the row has been started below.
      case KeyedRow::kPlaced: next_line(); break;
      case KeyedRow::kApplyKey: key_pending = true; break;
      case KeyedRow::kRefused: fail(Failure::kIncomplete); return false;
      case KeyedRow::kOutOfMemory: fail(Failure::kOutOfMemory); return false;
    }
  }
  switch (loader_.start_row(sheet, target)) {
    case SheetLoader::Start::kStarted: break;
    case SheetLoader::Start::kRefused: fail(Failure::kIncomplete, row_line); return false;
    case SheetLoader::Start::kOutOfMemory: fail(Failure::kOutOfMemory, row_line); return false;
  }
  bool ok = true;
  if (key_pending) {
    ok = apply_field(key->file.letter, line_);
    if (ok) next_line();
  }
  ok = ok && load_fields();
  // A row that was started is ended on failure too, and the loader is told which it was.
  loader_.end_row(!ok);
  return ok;
}

bool ModelReader::load_fields() {
  while (have_line_) {
    if (line_starts_item()) return true;
    if (starts_with(line_, LineMark::kField)) {
      const char letter = line_.length() > 1 ? static_cast<char>(line_.at(1)) : 0;
      // The line after a marker is the field's text whatever it begins with, so it is applied
      // without being tested for a mark. A marker at the end of the file is an incomplete load.
      if (!next_line()) {
        fail(Failure::kIncomplete);
        return false;
      }
      if (!apply_field(letter, line_)) return false;
    }
    next_line();
  }
  return failure_ == Failure::kNone;
}

bool ModelReader::apply_field(char letter, TextBuffer& text) {
  // The compiler's flag tells of this field alone while it is applied.
  bool& parser_errors = model_.context().compiler.parser_errors_while_loading;
  // The flag is cleared for this field and joined with its earlier value afterwards, so the
  // warning at the end of the load still covers every field.
  const bool earlier = std::exchange(parser_errors, false);
  // Copied beforehand because the loader gets the text as a modifiable buffer.
  const std::string typed = diagnostics_ ? text.str() : std::string();
  const bool applied = loader_.apply_field(letter, text);
  if (parser_errors) note_unparsed(typed);
  parser_errors = parser_errors || earlier;
  if (applied) {
    note_dropped(letter, text);
    return true;
  }
  // A letter the sheet does not know stops the load at its marker's line.
  const bool known = !section_ || file_field(*section_->descriptor, letter);
  fail(Failure::kIncomplete, known ? 0 : line_number_ - 1);
  return false;
}

// ---- Window lines ----

void ModelReader::load_window_lines() {
  Windows& windows = worksheet_.windows;
  // Every subsheet window goes.
  windows.pop_all_subsheets();
  windows.close_other_window();
  windows.set_geometry(*windows.current(), kSingleWindow, false);
  while (have_line_) {
    // A refused line ends the arrangement without recording a failure: the sheets are loaded by
    // then, and the windows stay as far as they were set.
    if (starts_with(line_, LineMark::kWindow) && !apply_window_line()) break;
    next_line();
  }
}

Outcome ModelReader::open_second_window(char letter) {
  Windows& windows = worksheet_.windows;
  // Opening the second window lays out the first one again for its new
  // height; its windows keep the first rows (labels) they were given unless
  // the cursor would be hidden. The cursors themselves are not touched.
  struct Scroll {
    Window* window;
    std::int16_t first_label, heading_line, first_row;
  };
  // Taken before the command runs, for the whole stack and not just its top window.
  std::vector<Scroll> kept;
  for (Window* w = windows.current(); w; w = w->next.get())
    kept.push_back({w, w->first_label, w->heading_line, w->first_row});
  const Outcome result = windows.window_command(letter);
  if (!result.ok()) return result;
  for (const Scroll& k : kept) {
    Window& w = *k.window;
    w.first_label = k.first_label;
    w.heading_line = k.heading_line;
    w.first_row = k.first_row;
    if (!w.is_visible(w.cursor_row)) lay_out(w);
  }
  return Outcome::done();
}

bool ModelReader::apply_window_line() {
  if (line_.length() < 3) return true;
  const auto code = static_cast<WindowCode>(line_.at(1));
  const char letter = static_cast<char>(to_upper(line_.at(2)));
  // Only the model's sheets are shown by window lines.
  if (!model_section(worksheet_.sheets, letter)) return true;
  Windows& windows = worksheet_.windows;
  line_.set_pos(3);
  if (line_.match(kFigureSeparator)) line_.advance();
  switch (code) {
    case WindowCode::kTop:
      if (!windows.select_sheet(letter).ok()) return false;
      return apply_window_state();
    case WindowCode::kBottom:
      if (!open_second_window(letter).ok()) return false;
      return apply_window_state();
    case WindowCode::kOther: {
      if (windows.two_windows()) {
        windows.switch_windows();
        windows.select_sheet(letter);
      } else if (!open_second_window(letter).ok()) {
        return false;
      }
      // Kept rather than returned at once, so that the switch back happens for a refused state
      // too.
      const bool ok = apply_window_state();
      // Back to the window that was current (its subsheets stay on top).
      windows.switch_windows();
      return ok;
    }
    default: return false;
  }
}

bool ModelReader::apply_window_state() {
  Windows& windows = worksheet_.windows;
  Window& w = *windows.current();
  const SheetDescriptor& d = w.descriptor();
  const auto view = static_cast<WindowView>(line_.peek());
  const bool usable = view == WindowView::kForm    ? d.label_count() > 0
                      : view == WindowView::kTable ? d.column_count() > 0
                                                   : false;
  if (!usable) return false;
  line_.advance();
  int figures[std::size(kWindowFigures)] = {};
  // All figures are read before the window is changed, so a state with one missing leaves it as it
  // was.
  for (int& n : figures) {
    if (!line_.match(kFigureSeparator)) return false;
    line_.advance();
    if (!read_number(line_, n)) return false;
  }
  // The figures are bounded for the view the window takes.
  w.form = view == WindowView::kForm;
  // On a window whose last possible row is 40, a cursor row of 500 becomes 40 and one of -5
  // becomes 0.
  for (std::size_t i = 0; i < std::size(kWindowFigures); ++i)
    w.*kWindowFigures[i].member = static_cast<std::int16_t>(kWindowFigures[i].bound(w, figures[i]));
  if (!w.is_visible(w.cursor_row)) lay_out(w);
  // Each ">" opens a subsheet window, which the recursive call then finds as the current one. If
  // this window shows a form or its sheet has no subsheet, the rest of the line is ignored.
  if (line_.match(kStackedWindow) && d.subsheet && !w.in_form()) {
    line_.advance();
    if (!windows.open_subsheet().ok()) return false;
    return apply_window_state();
  }
  return true;
}

}  // namespace calvox
