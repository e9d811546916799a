/*
 * Writes the model to a line-based text and reads it back into the sheets and windows. The text is
 * a signature, then "=" sections with "#" rows, whose fields are a ":" marker line and a value
 * line, and finally "%" window lines. Loading works on one current line, valid while have_line_ is
 * set: the nested readers consume what is theirs and leave the next item to their caller. fail()
 * records the first failure and clears have_line_, which ends the reading loops, and
 * load_open_file() then reports it. A load merges into a sheet that already has rows.
 */
#include "storage/model_file.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "compiler/variable_table.h"
#include "console/cp437.h"
#include "console/messages.h"
#include "eval/cell.h"
#include "eval/number_text.h"
#include "sheets/window.h"

namespace calvox {

namespace {

// Larger row numbers and window figures are cut to this.
constexpr int kNumberLimit = 30000;

// Reads an optionally signed decimal number at the scan position; false
// when there are no digits. Large values are cut to the limit.
bool read_number(TextBuffer& text, int& out) {
  // match() only tests the character; advance() moves past it. A sign without digits returns false
  // with the sign already consumed.
  bool negative = false;
  if (text.match('-') || text.match('+')) {
    negative = text.match('-');
    text.advance();
  }
  if (!(text.peek() >= '0' && text.peek() <= '9') || text.pos() >= text.length()) return false;
  long v = 0;
  while (text.pos() < text.length() && text.peek() >= '0' && text.peek() <= '9') {
    // Cutting at each digit, not at the end, keeps v from overflowing however long the number is:
    // "99999" reaches 9999, then becomes 30000 and stays there.
    v = std::min<long>(v * 10 + (text.peek() - '0'), kNumberLimit);
    text.advance();
  }
  out = static_cast<int>(negative ? -v : v);
  return true;
}

}  // namespace

// file_ is the dialog's own storage file, so what ask_file_name() opened is what is read or
// written here. The dialog, worksheet and model must outlive this object.
ModelFile::ModelFile(FileDialog& dialog, Worksheet& worksheet, ModelSheets& model,
                     bool& solve_needed)
    : dialog_(dialog),
      worksheet_(worksheet),
      model_(model),
      solve_needed_(solve_needed),
      file_(dialog.file()),
      loader_(model, &model.context().memory, &worksheet.windows) {}

// ---- Commands ----

void ModelFile::save_command(SaveContent what) {
  const int prompt = what == SaveContent::kModel       ? Msg::kSaveFilePrompt
                     : what == SaveContent::kVariables ? Msg::kSaveVariablesPrompt
                                                       : Msg::kSaveUnitsPrompt;
  if (dialog_.ask_file_name(prompt, kExtensionModel, kModeSave)) {
    const bool complete = write_file(what);
    // Copied while the file is open, since it is needed after finish_file() has closed it.
    const std::string name(file_.name());
    Keyboard& keys = worksheet_.keyboard();
    // A write that did nothing without an error was stopped by the break key.
    if (keys.break_pending() || (!complete && file_.error() == kFileNoError)) {
      // The previous file, if any, stays as it was.
      file_.abandon();
      file_.close();
      keys.acknowledge_break();
      worksheet_.message().show_error_message(Msg::kIncompleteSave);
    } else {
      dialog_.finish_file();
      // Only a whole model that was written and closed without error becomes the saved state. A
      // variable or unit file holds just a part, so the model still counts as changed after it.
      if (what == SaveContent::kModel && complete && file_.error() == kFileNoError) {
        saved_text_ = model_text();
        model_name_ = name;
      }
    }
  }
  // Reached on each path, including cancel and failure, so no chosen names are left for a later
  // command.
  dialog_.discard_selections();
}

void ModelFile::load_command() {
  if (dialog_.ask_file_name(Msg::kLoadFilePrompt, kExtensionModel, kModeLoad)) {
    for (;;) {
      // The first file was opened by ask_file_name(); later ones are opened at the end of the
      // loop. Each must be finished before the next is opened because they share file_, and each
      // is merged with what the earlier ones loaded.
      const bool loaded = load_open_file();
      dialog_.finish_file();
      if (!loaded || !dialog_.next_selection()) break;
      dialog_.show_progress(kModeLoad, dialog_.name());
      if (!file_.open(kAccessExisting, kKindText, dialog_.name().view())) {
        dialog_.show_file_error(false);
        break;
      }
    }
  }
  dialog_.discard_selections();
}

// A unit file from the library must not become the name F4 offers: saving the
// model over it would replace the library file.
bool ModelFile::merge_startup(std::string_view arg) {
  // Copies, not views, because load_startup() overwrites these buffers. saved_text_ is not put
  // back: what was merged into an empty model counts as unchanged.
  const std::string last(dialog_.last_name().view());
  const std::string pattern(dialog_.pattern().view());
  const std::string model_name = model_name_;
  const bool loaded = load_startup(arg);
  dialog_.last_name().set(last);
  dialog_.pattern().set(pattern);
  model_name_ = model_name;
  return loaded;
}

bool ModelFile::load_startup(std::string_view arg, bool add_extension, const std::string* bytes) {
  TextBuffer& name = dialog_.name();
  name.set(arg);
  dialog_.last_name().set(arg);
  dialog_.pattern().set(arg);
  // Only the name to open gets the extension; the remembered name and the pattern stay as given.
  if (add_extension) apply_default_extension(name, kExtensionModel);
  // With bytes the content comes from memory and the name serves only as its label.
  const bool opened = bytes ? file_.open_bytes(name.view(), *bytes)
                            : file_.open(kAccessExisting, kKindText, name.view());
  if (!opened) {
    dialog_.show_file_error(false);
    return false;
  }
  dialog_.show_progress(kModeLoad, name);
  const bool loaded = load_open_file();
  dialog_.finish_file();
  return loaded;
}

// ---- Writing ----

bool ModelFile::write(std::string_view line) {
  // While text_ is set, lines go to that string instead of a file, with the same line ends, so one
  // set of writing methods serves both.
  if (text_) {
    text_->append(line).append("\r\n");
    return true;
  }
  return output_->write_line(line);
}

bool ModelFile::write_model_to(File& file) {
  // Redirects the lines to a file the caller has opened and will close. saved_text_ and
  // model_name_ are left alone, so this does not count as a save of the model.
  output_ = &file;
  const bool written = write_file(SaveContent::kModel);
  output_ = &file_;
  return written;
}

std::string ModelFile::model_text() {
  // Window lines are left out on purpose for the comparison with saved_text_: moving the cursor or
  // splitting the screen is then no change to the model.
  std::string text;
  text_ = &text;
  SheetSet& sheets = worksheet_.sheets;
  write(kSignature);
  write_section(sheets.variable_sheet(), false);
  write_section(sheets.unit_sheet(), false);
  write_section(sheets.rule_sheet(), false);
  // Must be cleared before returning, as it points to a local string and later writes would go
  // there.
  text_ = nullptr;
  return text;
}

bool ModelFile::model_empty() const {
  SheetSet& sheets = worksheet_.sheets;
  return last_row(sheets.variable_sheet()) < 0 && last_row(sheets.unit_sheet()) < 0 &&
         last_row(sheets.rule_sheet()) < 0;
}

bool ModelFile::has_unsaved_changes() {
  // An emptied model has nothing to lose and is not reported, even if a saved text exists.
  // Otherwise a model without saved text counts as changed.
  if (model_empty()) return false;
  return !saved_text_ || model_text() != *saved_text_;
}

bool ModelFile::write_field(char letter, std::string_view text) {
  // The marker and the value take a line each: field n with the text x becomes ":n" and then "x".
  // The array has no terminating zero, so its length is passed along.
  const char marker[2] = {':', letter};
  return write(std::string_view(marker, 2)) && write(text);
}

bool ModelFile::write_file(SaveContent what) {
  if (!write(kSignature)) return false;
  SheetSet& sheets = worksheet_.sheets;
  switch (what) {
    case SaveContent::kModel:
      // The window lines must come last, since load_open_file() leaves its loop after them and
      // would not read a section that followed.
      return write_section(sheets.variable_sheet(), false) &&
             write_section(sheets.unit_sheet(), false) &&
             write_section(sheets.rule_sheet(), false) && write_windows();
    case SaveContent::kVariables: return write_section(sheets.variable_sheet(), true);
    case SaveContent::kUnits: return write_section(sheets.unit_sheet(), false);
  }
  return false;
}

bool ModelFile::write_section(SheetInstance& sheet, bool named_only) {
  const char header[2] = {'=', sheet.letter};
  if (!write(std::string_view(header, 2))) return false;
  const std::vector<const ColumnDef*> fields = file_fields(*sheet.descriptor);
  for (int i = 0, last = last_row(sheet); i <= last; ++i) {
    RowObject row = get_row(sheet, i);
    // Empty rows are skipped but the numbers are not closed up: rows at index 0 and 2 are written
    // as "#1" and "#3", so the gap is there again after a load into an empty sheet.
    if (!row) continue;
    // A variable file keeps only the named variables.
    const VariableRecord* v = row.as<VariableRecord>();
    if (named_only && v && v->name == 0) continue;
    out_.set("#");
    append_integer_text(i + 1, out_);
    if (!write(out_.view())) return false;
    for (const ColumnDef* f : fields) {
      field_text_.empty();
      // A save() that returns false just leaves the field out; only a failed write ends the
      // section.
      if (f->saves() && f->save(row, field_text_) &&
          !write_field(f->file.letter, field_text_.view()))
        return false;
    }
  }
  return true;
}

bool ModelFile::write_windows() {
  Windows& windows = worksheet_.windows;
  Window* current = windows.current();
  if (!current) return true;
  // The current window goes first, as T or B by its position, and the other one follows as O.
  // Loading depends on that order, because O is applied relative to the window already set up.
  if (!write_window_line(current->top_row == kUpperWindow.top_row ? 'T' : 'B', current))
    return false;
  return !windows.other() || write_window_line('O', windows.other());
}

bool ModelFile::write_window_line(char code, Window* top) {
  std::vector<Window*> stack;
  for (Window* w = top; w; w = w->next.get()) stack.push_back(w);
  // The chain runs from the top subsheet down to the base, while the line starts with the base and
  // adds each subsheet after ">". A base in list form with the cursor in row 3 gives, for example,
  // "%TV,f,3,0,0,1,0".
  std::reverse(stack.begin(), stack.end());
  // A window without a lettered sheet is left out, which is no error.
  if (!stack.front()->sheet || stack.front()->sheet->letter == 0) return true;
  out_.set("%");
  out_.append_char(static_cast<std::uint8_t>(code));
  out_.append_char(static_cast<std::uint8_t>(stack.front()->sheet->letter));
  out_.append_char(',');
  for (std::size_t i = 0; i < stack.size(); ++i) {
    const Window& w = *stack[i];
    if (i > 0) out_.append_char('>');
    out_.append_char(w.in_form() ? 't' : 'f');
    for (int n : {w.cursor_row, w.cursor_column, w.first_label, w.heading_line, w.first_row}) {
      out_.append_char(',');
      append_integer_text(n, out_);
    }
  }
  return write(out_.view());
}

// ---- Reading ----

void ModelFile::fail(Failure why, int line) {
  if (failure_ == Failure::kNone) {
    failure_ = why;
    failure_line_ = line > 0 ? line : std::max(line_number_, 1);
  }
  have_line_ = false;
}

bool ModelFile::next_line() {
  have_line_ = false;
  if (at_end_ || failure_ != Failure::kNone) return false;
  // For UTF-8 the bytes go through raw_ and are converted into line_; otherwise line_ is read
  // directly.
  if (file_.read_line(utf8_ ? raw_ : line_)) {
    ++line_number_;
    // An overlong line is returned as a success with only its start, so the error has to be
    // checked here as well.
    bool too_long = file_.error() == kFileLineTooLong;
    if (utf8_ && !too_long) {
      std::string_view bytes = raw_.view();
      // The byte order mark is dropped on the first line only; left in place, it would make the
      // signature test fail.
      if (line_number_ == 1 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
      const std::string text = utf8_to_cp437(bytes);
      // The limit applies to the converted text: a letter of two bytes in UTF-8 takes one in code
      // page 437, so a line may have more bytes than the limit and still fit.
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
  // The break key is tested before the error code, so an interrupted read is reported as a break
  // and not as a file error.
  if (worksheet_.keyboard().break_pending()) {
    fail(Failure::kBreak);
  } else if (file_.error() == kFileEnd) {
    at_end_ = true;
  } else {
    read_error_ = file_.error();
    // The line that could not be read was not counted yet, hence the 1.
    fail(Failure::kReadError, line_number_ + 1);
  }
  return false;
}

bool ModelFile::file_is_utf8() {
  // Looks ahead through the file and returns to where it began. Text counts as UTF-8 only if the
  // scanned lines are valid and hold at least one byte above 7F; plain ASCII reads the same either
  // way. A file that cannot be rewound is taken as code page 437.
  if (!file_.rewindable()) return false;
  const long start = file_.tell();
  bool beyond_ascii = false, valid = true;
  std::size_t scanned = 0;
  int lines = 0;
  for (;;) {
    if (!valid || scanned >= kEncodingScanLimit) break;
    if (!file_.read_line(raw_)) {
      // A file that cannot be read fails the load here, as its reading would.
      const int code = file_.error();
      // A pending break is not recorded here; the first next_line() of the load finds it.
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
    const bool too_long = file_.error() == kFileLineTooLong;
    if (too_long) {
      // Only the start of the line was read (the load stops there, so the
      // rest of the file does not matter): a character cut at its end counts.
      std::size_t cut = 0;
      // If a line is cut after E2 82, the start of a three-byte character, this loop counts the 82
      // and the test after it adds the E2. Both are removed, so the cut does not make the text
      // look invalid.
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
  // The seek stands first so that it happens whatever the scan found.
  return file_.seek(start) && valid && beyond_ascii;
}

bool ModelFile::line_starts_item() const {
  if (line_.length() == 0) return false;
  const std::uint8_t c = line_.at(0);
  return c == '#' || c == '=' || c == '%';
}

bool ModelFile::load_open_file() {
  // The object serves many loads, so all reading state is reset. This must come before
  // file_is_utf8(), which may already record a failure.
  have_line_ = false;
  at_end_ = false;
  failure_ = Failure::kNone;
  section_ = nullptr;
  line_number_ = failure_line_ = 0;
  read_error_ = kFileNoError;
  utf8_ = file_is_utf8();
  progress_ = std::string(message_text(Msg::kLoading)) + dialog_.name().str();
  MessageLine& message = worksheet_.message();
  Keyboard& keys = worksheet_.keyboard();
  // Loaded into an empty model, the model is the file's (as far as it was
  // read: the rest is still in the file).
  const bool into_empty_model = model_empty();

  // Nothing of a file that did not load whole is offered as the name to save to.
  auto forget_name = [this] { dialog_.last_name().empty(); };
  // No first line means a break, an empty file or a read failure, and each is shown differently.
  // An empty file leaves failure_ at kNone.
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
    forget_name();
    return false;
  }
  if (!FileDialog::is_storage_signature(line_)) {
    failure_line_ = 1;
    show_stop(Msg::kNotStorageFile, message_text(Msg::kNotStorageFile));
    forget_name();
    return false;
  }
  // The result is not needed: a file with nothing but the signature skips the loop and loads as an
  // empty model.
  next_line();

  Compiler& compiler = model_.context().compiler;
  // Both flags stay set until the loop ends. Inside it, stops use break and not return, so that
  // the flags are reset on each path.
  compiler.loading = true;
  message.loading = true;
  compiler.parser_errors_while_loading = false;

  while (have_line_) {
    const std::uint8_t c = line_.length() > 0 ? line_.at(0) : ' ';
    if (line_.length() == 0) {
      next_line();
    } else if (c == '=') {
      // The header of a section with no matching sheet is passed over, and its rows then fall
      // through the branches below.
      SheetInstance* sheet =
          line_.length() > 1 ? worksheet_.sheets.find(static_cast<char>(line_.at(1))) : nullptr;
      if (!sheet) {
        next_line();
      } else if (!load_section(*sheet)) {
        break;
      }
    } else if (c == '%') {
      load_window_lines();
      break;
    } else if (c == ':') {
      // The value line is skipped along with its marker, since a value beginning with "=" or "%"
      // would otherwise be taken for a section or a window line.
      if (next_line()) next_line();
    } else {
      next_line();
    }
  }
  compiler.loading = false;
  message.loading = false;
  // Set after a failed load too, because rows read before the stop remain in the model.
  solve_needed_ = true;
  if (into_empty_model) {
    saved_text_ = model_text();
    model_name_ = std::string(file_.name());
  }
  if (keys.break_pending()) {
    // Catches a break that no read has noticed; a failure recorded earlier is kept.
    fail(Failure::kBreak);
    keys.acknowledge_break();
  }
  worksheet_.redraw_all();
  worksheet_.draw_status();
  report_load_failure();
  if (failure_ != Failure::kNone) forget_name();
  return failure_ == Failure::kNone;
}

void ModelFile::show_stop(int shown_message, std::string_view text) {
  if (diagnostics)
    diagnostics->notes.push_back({LoadNote::Kind::kStopped, failure_line_, std::string(text)});
  std::string shown(text);
  const std::string where = " (line " + std::to_string(failure_line_) + ")";
  if (shown.size() + where.size() <= MessageLine::kBufferCapacity) shown += where;
  MessageLine& message = worksheet_.message();
  message.set_shown_message(shown_message);
  message.show_error(TextRef(shown));
}

void ModelFile::note_dropped(char letter, const TextBuffer& text) {
  const std::optional<SheetLoader::Dropped>& dropped = loader_.dropped();
  // Called after each field that let the load go on, so it does nothing unless the loader recorded
  // a drop.
  if (!diagnostics || !dropped || !section_) return;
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
  diagnostics->notes.push_back({LoadNote::Kind::kDropped, line, std::move(note)});
}

void ModelFile::report_load_failure() {
  MessageLine& message = worksheet_.message();
  switch (failure_) {
    case Failure::kNone:
      // A load that ran to its end can still have met rules that did not parse, which gives a
      // warning and not a failure.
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
      file_.close();
      break;
  }
}

bool ModelFile::load_section(SheetInstance& sheet) {
  section_ = &sheet;
  {
    std::string text = progress_ + ": " + sheet.descriptor->title;
    worksheet_.message().show_info(TextRef(text));
  }
  // Decided once, before the first row is loaded: that row itself would make the sheet look
  // occupied and turn the rest into a merge.
  const bool merging = last_row(sheet) >= 0;
  next_line();
  while (have_line_) {
    const std::uint8_t c = line_.length() > 0 ? line_.at(0) : ' ';
    if (c == '=' || c == '%') return true;
    // load_row() returns only at the next item or at the end, so a line of another sort is found
    // here only straight after the section header.
    if (c != '#') {
      fail(Failure::kIncomplete);
      return false;
    }
    line_.set_pos(1);
    line_.skip_blanks();
    int number = 0;
    const bool ok = read_number(line_, number);
    line_.skip_blanks();
    // Only blanks may surround the number: "# 12 " is accepted, while "#3x", "#" and "#0" stop the
    // load.
    if (!ok || line_.pos() < line_.length() || number < 1) {
      fail(Failure::kIncomplete);
      return false;
    }
    if (!load_row(sheet, number, merging)) return false;
  }
  return failure_ == Failure::kNone;
}

bool ModelFile::load_row(SheetInstance& sheet, int number, bool merging) {
  SheetDescriptor& d = *sheet.descriptor;
  const bool variables = &sheet == &worksheet_.sheets.variable_sheet();
  const int row_line = line_number_;  // a row the sheet cannot take stops here
  next_line();
  // Into an empty sheet "#3" goes to index 2, its own place. When merging, the file's numbers are
  // ignored: with the last row at index 4, the same row goes to 5.
  int target = merging ? last_row(sheet) + 1 : number - 1;
  row_number_ = number;
  bool pending_name = false;
  // A variable row that starts with its name is made for the named variable
  // at once: a merged row goes to the row that shows the variable, and an
  // empty row takes it without an unnamed record made first (which would
  // need room for one more record than the model holds).
  if (variables && have_line_ && line_.length() >= 2 && line_.at(0) == ':' && line_.at(1) == 'n' &&
      (merging || !get_row(sheet, target))) {
    if (!next_line()) {
      fail(Failure::kIncomplete);
      return false;
    }
    TextBuffer name(kLineCapacity);
    name.append_buffer(line_);
    name.trim_trailing();
    name.trim_leading();
    if (name.length() > 0 && is_valid_name(name.view())) {
      VariableRecord* v = model_.context().variables.find_or_create(name.view());
      if (!v) {
        // When merging, the variable may have been refused for reasons the load reports as
        // incomplete; in a fresh sheet it is reported as lack of memory.
        fail(merging ? Failure::kIncomplete : Failure::kOutOfMemory);
        return false;
      }
      const int at = index_of_row(sheet.rows, v);
      if (at >= 0 && !merging) {
        pending_name = true;  // shown in another row: the name entry refuses it
      } else if (at >= 0) {
        target = at;
      } else if (target >= d.max_rows || !set_row(sheet, v, target)) {
        fail(Failure::kIncomplete);
        return false;
      } else if (!merging) {
        // The row starts afresh, as one made unnamed and then named would.
        model_.variable_sheet().clear_variable(*v);
      }
      // With pending_name set, the name line stays current so that apply_field() can use it below.
      if (!pending_name) next_line();
    } else {
      pending_name = true;  // applied once the row exists
    }
  }
  switch (loader_.start_row(sheet, target)) {
    case SheetLoader::Start::kStarted: break;
    case SheetLoader::Start::kRefused: fail(Failure::kIncomplete, row_line); return false;
    case SheetLoader::Start::kOutOfMemory: fail(Failure::kOutOfMemory, row_line); return false;
  }
  bool ok = true;
  if (pending_name) {
    ok = apply_field('n', line_);
    if (ok) next_line();
  }
  ok = ok && load_fields();
  // A row that was started is ended on failure as well, with the flag telling the loader so.
  loader_.end_row(!ok);
  return ok;
}

bool ModelFile::load_fields() {
  while (have_line_) {
    // The item line stays current for load_section(), which decides whether it is another row or
    // the end of the section.
    if (line_starts_item()) return true;
    if (line_.length() > 0 && line_.at(0) == ':') {
      const char letter = line_.length() > 1 ? static_cast<char>(line_.at(1)) : 0;
      // The value is taken whatever it begins with, so a text such as "#1" or "=x" is safe after a
      // marker. A marker at the end of the file makes the load incomplete.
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

bool ModelFile::apply_field(char letter, TextBuffer& text) {
  // True also covers a field the loader dropped; the load goes on and the drop is only noted.
  if (loader_.apply_field(letter, text)) {
    note_dropped(letter, text);
    return true;
  }
  // A letter the sheet does not know stops the load at its marker's line.
  const bool known = !section_ || file_field(*section_->descriptor, letter);
  fail(Failure::kIncomplete, known ? 0 : line_number_ - 1);
  return false;
}

// ---- Window lines ----

void ModelFile::load_window_lines() {
  Windows& windows = worksheet_.windows;
  // Every subsheet window goes.
  windows.pop_all_subsheets();
  windows.close_other_window();
  windows.set_geometry(*windows.current(), kSingleWindow, false);
  while (have_line_) {
    // A window line that cannot be applied ends the layout but is not recorded as a failure: the
    // sheets are loaded and the load still succeeds.
    if (line_.length() > 0 && line_.at(0) == '%' && !apply_window_line()) break;
    next_line();
  }
}

Outcome ModelFile::open_second_window(char letter) {
  Windows& windows = worksheet_.windows;
  // Opening the second window lays out the first one again for its new
  // height; its windows keep the first rows (labels) they were given unless
  // the cursor would be hidden. The cursors themselves are not touched.
  struct Scroll {
    Window* window;
    std::int16_t first_label, heading_line, first_row;
  };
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
    // Laying out again would change the scroll position just restored, so it is done only for a
    // window whose cursor row would be out of view.
    if (!w.is_visible(w.cursor_row)) lay_out(w);
  }
  return Outcome::done();
}

bool ModelFile::apply_window_line() {
  // A line that is too short or names another sheet is ignored and reading goes on; false is kept
  // for lines that end the layout.
  if (line_.length() < 3) return true;
  const char code = static_cast<char>(line_.at(1));
  const char letter = static_cast<char>(to_upper(line_.at(2)));
  if (letter != 'V' && letter != 'R' && letter != 'U') return true;
  Windows& windows = worksheet_.windows;
  line_.set_pos(3);
  if (line_.match(',')) line_.advance();
  switch (code) {
    case 'T':
      if (!windows.select_sheet(letter).ok()) return false;
      return apply_window_state();
    case 'B':
      if (!open_second_window(letter).ok()) return false;
      return apply_window_state();
    case 'O': {
      // After a B line two windows exist already, so the other one is switched to and given its
      // sheet. After a T line the second window is opened here. Either way the switch below
      // returns to the first.
      if (windows.two_windows()) {
        windows.switch_windows();
        windows.select_sheet(letter);
      } else if (!open_second_window(letter).ok()) {
        return false;
      }
      const bool ok = apply_window_state();
      // Back to the window that was current (its subsheets stay on top).
      windows.switch_windows();
      return ok;
    }
    default: return false;
  }
}

bool ModelFile::apply_window_state() {
  Windows& windows = worksheet_.windows;
  Window& w = *windows.current();
  const SheetDescriptor& d = w.descriptor();
  const std::uint8_t kind = line_.peek();
  // Form needs a sheet with labels and list needs one with columns; any other character is
  // refused.
  if (kind == 't' ? d.label_count() == 0 : kind == 'f' ? d.column_count() == 0 : true) return false;
  line_.advance();
  int v[5] = {};
  // All five numbers are read before the window is touched, so a malformed state leaves it as it
  // was.
  for (int& n : v) {
    if (!line_.match(',')) return false;
    line_.advance();
    if (!read_number(line_, n)) return false;
  }
  for (int i = 0; i < 4; ++i) v[i] = std::max(v[i], 0);
  w.form = kind == 't';
  const int last = w.last_possible_row();
  // The sheet may have fewer rows than when the line was written: row 50 becomes 9 if 9 is the
  // last possible one, and 0 if there is none.
  w.cursor_row = static_cast<std::int16_t>(std::min(v[0], std::max(last, 0)));
  w.cursor_column = static_cast<std::int16_t>(std::min(v[1], std::max(d.column_count() - 1, 0)));
  w.first_label = static_cast<std::int16_t>(std::min(v[2], d.label_count()));
  w.heading_line = static_cast<std::int16_t>(std::clamp(v[3], 1, kMaxWindowLines));
  w.first_row = static_cast<std::int16_t>(std::clamp(v[4], 0, std::max(last, 0)));
  if (!w.is_visible(w.cursor_row)) lay_out(w);
  // A subsheet is opened only from the variable sheet in list form, after the cursor is on its
  // row. It becomes the current window, and the call below reads its state from the rest of the
  // line. A ">" elsewhere is ignored.
  if (line_.match('>') && w.sheet == &worksheet_.sheets.variable_sheet() && !w.in_form()) {
    line_.advance();
    if (!windows.open_subsheet().ok()) return false;
    return apply_window_state();
  }
  return true;
}

}  // namespace calvox
