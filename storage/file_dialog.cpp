/*
 * Runs the file-name prompt, the Disk Index and the Delete command over one shared file object. A
 * name with a wildcard leads to a listing of files and directories in full windows, with one
 * nested key loop per directory level. Numbers typed there fill slots that outlive the level they
 * were typed in and are later handed out lowest first. The loops answer with an integer: a
 * positive one is a message to show, 0 goes back one level, -1 means finished or cancelled, and -2
 * is a break.
 */
#include "storage/file_dialog.h"

#include "console/keys.h"
#include "console/messages.h"
#include "sheets/window.h"

namespace calvox {

namespace {

// Limits the message and the name together, before the question mark is added.
constexpr std::size_t kQuestionNameLimit = 70;

// Accounted size of a Disk Index row table: last index and 32 slots.
constexpr std::size_t kRowTableBytes = 2 + 2 * RowTable::kSlots;

using Field = FileDialog::Field;
using Row = DiskIndexRow;

void show_selection(const FileDialog&, const Row& r, TextBuffer& out, int, bool) {
  if (r.is_directory())
    append_message(out, Msg::kDirectory);
  else
    out.append_char(static_cast<std::uint8_t>(r.selection));
}
void show_name(const FileDialog&, const Row& r, TextBuffer& out, int, bool) {
  out.append_buffer(*r.name);
}
void show_date_time(const FileDialog&, const Row& r, TextBuffer& out, int, bool) {
  date_time_text(r.info.date, r.info.time, out);
}
void show_size(const FileDialog&, const Row& r, TextBuffer& out, int, bool) {
  if (!r.is_directory()) out.append(std::to_string(r.info.size));
}
FieldResult parse_selection(FileDialog& dialog, Row& r, FieldInput& entry) {
  return dialog.selection_entry(entry, r);
}

// clang-format off
constexpr Field kColumns[] = {
    // letter, end column, kind, heading, display, parse
    {'s', 2, kKindStatus, "Selection", show_selection, parse_selection},
    {'n', 55, kKindReadOnly, "Filename", show_name},
    {'d', 71, kKindReadOnly, "Date/Time", show_date_time},
    {'b', 80, kKindReadOnly, "Size", show_size},
};
// clang-format on

static_assert(well_formed(kColumns, false));

}  // namespace

std::span<const Field> FileDialog::columns() { return kColumns; }

// One level's sheet and the rows it owns.
struct FileDialog::IndexSheet {
  std::unique_ptr<SheetInstance> instance;
  // Holds plain pointers to the objects owned by `rows`. Each row is allocated on its own, so
  // growth of the vector does not move it.
  RowTable table;
  MemoryCharge table_charge;
  std::vector<std::unique_ptr<DiskIndexRow>> rows;

  int count() const { return static_cast<int>(rows.size()); }
  bool full() const { return count() >= RowTable::kSlots; }
};

FileDialog::FileDialog(Worksheet& worksheet, FileServices& files, Memory* memory)
    : worksheet_(worksheet), files_(files), memory_(memory), file_(files) {
  install_procedures();
}

// The descriptor belongs to the worksheet and points at this dialog as its procedures, so the tie
// has to end here.
FileDialog::~FileDialog() { worksheet_.sheets.unbind(worksheet_.sheets.disk_index_descriptor()); }

bool FileDialog::write_title(const SheetInstance&, TextBuffer& out) const {
  append_message(out, Msg::kStorageTitle);
  append_message(out, mode_ == kModeSave   ? Msg::kSaveTitle
                      : mode_ == kModeLoad ? Msg::kLoadTitle
                                           : Msg::kDeleteTitle);
  return true;
}

void FileDialog::install_procedures() {
  SheetDescriptor& d = worksheet_.sheets.disk_index_descriptor();
  d.procedures = this;
  d.columns = make_fields(columns(), &bound_);
}

// ---- Asking for a name ----

bool FileDialog::ask_file_name(int prompt, int extension, char mode) {
  worksheet_.menus.context = prompt;
  TextBuffer& name = this->name();
  name.empty();
  name.append_buffer(last_name_);
  if (!worksheet_.editor.prompt(prompt, name, true)) return false;
  name.set_pos(0);
  name.trim_leading();
  // Stored before an extension is added, so the next prompt offers the name as it was entered,
  // less its leading blanks.
  last_name_.empty();
  last_name_.append_buffer(name);
  // Stays empty unless the entry is only a directory; run_disk_index lists subdirectories only
  // when there is a pattern.
  pattern_.empty();
  if (!apply_default_extension(name, extension)) {
    // Only a directory: list everything in it.
    name.append_char('*');
    pattern_.append_buffer(name);
  }
  NamedFileOpen opened = open_named_file(name, mode);
  if (opened == NamedFileOpen::kOpened) return true;
  if (opened == NamedFileOpen::kDeclined) return false;
  // A wildcard cannot be opened as a single file, so the name is opened again as a listing, which
  // run_disk_index reads and closes.
  if (file_.error() == kFileWildcard && file_.open(name, extension, kAccessExisting, kKindFiles)) {
    int result = run_disk_index(mode, extension);
    if (result == -2) return false;
    if (result > 0) {
      worksheet_.message().show_error_message(result);
      return false;
    }
    // After a cancel the slots are empty, so this fails and beeps; after a choice it puts the
    // lowest numbered file into name().
    if (!next_selection()) {
      worksheet_.screen().error_beep();
      return false;
    }
    opened = open_named_file(name, mode);
    if (opened == NamedFileOpen::kOpened) return true;
    if (opened == NamedFileOpen::kDeclined) return false;
  }
  show_file_error(false);
  return false;
}

// Saving first tries to create the file, so an existing one is replaced only after a yes. A
// refusal is kept apart from a failure because the caller shows an error only for the latter.
NamedFileOpen FileDialog::open_named_file(TextBuffer& name, char mode) {
  int access = kAccessExisting;
  if (mode == kModeSave) {
    if (file_.open(kAccessCreateNew, kKindText, name.view())) {
      show_progress(mode, name);
      return NamedFileOpen::kOpened;
    }
    if (file_.error() != kFileExists) return NamedFileOpen::kFailed;
    if (!confirm_with_name(Msg::kOverwriteFileName, name)) return NamedFileOpen::kDeclined;
    access = kAccessReplace;
  }
  if (!file_.open(access, kKindText, name.view())) return NamedFileOpen::kFailed;
  show_progress(mode, name);
  return NamedFileOpen::kOpened;
}

bool FileDialog::confirm_with_name(int message, const TextBuffer& name) {
  TextBuffer& title = worksheet_.message().buffer();
  set_to_message(title, message);
  title.append_buffer(name);
  // A message of 17 characters, for example, leaves room for 53 characters of the name.
  if (title.length() > kQuestionNameLimit) title.set_length(kQuestionNameLimit, ' ');
  append_message(title, Msg::kQuestionMark);
  std::string text = title.str();
  worksheet_.menus.context = message;
  char answer = worksheet_.menus.question(text);
  // An asterisk ends the whole series of files. It is not a yes either, so the file being asked
  // about is left alone.
  if (answer == '*') continue_flag = false;
  return answer == 'Y';
}

void FileDialog::show_progress(char mode, const TextBuffer& name) {
  if (mode != kModeLoad && mode != kModeSave) return;
  worksheet_.screen().hide_bar();
  TextBuffer& line = worksheet_.message().buffer();
  set_to_message(line, mode == kModeLoad ? Msg::kLoading : Msg::kSavingTo);
  line.append_buffer(name);
  worksheet_.message().show_info_buffer(line);
}

void FileDialog::show_file_error(bool close) {
  // The code is read before closing, since close may set an error of its own.
  const int code = file_.error();
  if (close) file_.close();
  worksheet_.show_file_error(code);
}

// Reaching the end of the file is the normal outcome of reading and counts as no error. Closing
// can still fail, and that failure is shown as well.
void FileDialog::finish_file() {
  const int code = file_.error();
  if (code != kFileNoError && code != kFileEnd) {
    show_file_error(true);
    return;
  }
  if (!file_.close()) show_file_error(false);
}

bool FileDialog::is_storage_signature(const TextBuffer& text) {
  return text.compare_text(kSignature) == 0 || text.compare_text(kOldSignature) == 0;
}

// ---- Selections ----

bool FileDialog::next_selection() {
  if (selecting_) {
    // With slots 2 and 5 filled, the first call hands out slot 2, the second slot 5, and the third
    // ends the selecting and returns false.
    for (int i = 1; i <= kSlots; ++i) {
      if (slots_[i].empty()) continue;
      name().set(slots_[i]);
      last_name_.set(slots_[i]);
      slots_[i].clear();
      return true;
    }
  }
  discard_selections();
  return false;
}

void FileDialog::discard_selections() {
  selecting_ = false;
  for (std::string& s : slots_) s.clear();
}

// Gives 0 for a row without a number, which covers blank rows and directories; slot 0 is never
// filled.
int FileDialog::slot_of(const DiskIndexRow& row) const {
  if (row.selection >= '1' && row.selection <= '9') return row.selection - '0';
  return 0;
}

// Keeps the row's mark and the slots in step: a number belongs to one file, and a file has at most
// one number. Typing 5 on a row that holds 3 clears slot 3 and fills slot 5, while 0 only takes
// the number away.
FieldResult FileDialog::selection_entry(const FieldInput& entry, DiskIndexRow& row) {
  if (row.is_directory()) return FieldResult::error(Msg::kFieldReserved);
  if (mode_ == kModeSave) return FieldResult::error(Msg::kSaveHint);
  const TextBuffer& text = entry.text;
  const std::uint8_t c = text.length() > 0 ? text.at(0) : ' ';
  if (c == '0') {
    if (int n = slot_of(row)) slots_[n].clear();
    row.selection = ' ';
    return FieldResult::stored();
  }
  if (c < '1' || c > '9') return FieldResult::error(Msg::kIndexHint);
  const int d = c - '0';
  if (!slots_[d].empty()) return FieldResult::error(Msg::kDuplicateSelection);
  if (int n = slot_of(row)) slots_[n].clear();
  // The slot holds a copy of the name, because the row is freed when its directory level is left.
  slots_[d] = row.name->str();
  row.selection = static_cast<char>(c);
  return FieldResult::stored();
}

// ---- The Disk Index ----

std::unique_ptr<FileDialog::IndexSheet> FileDialog::make_sheet() {
  auto sheet = std::make_unique<IndexSheet>();
  if (!sheet->table_charge.take(memory_, kRowTableBytes)) return nullptr;
  SheetDescriptor* d = &worksheet_.sheets.disk_index_descriptor();
  sheet->instance = worksheet_.sheets.create_detached(d, nullptr, nullptr);
  if (!sheet->instance) return nullptr;
  // The instance points into the IndexSheet, which therefore lives on the heap and must outlast
  // any window that shows it.
  sheet->instance->rows = &sheet->table;
  sheet->instance->owner = sheet->instance.get();
  return sheet;
}

// Adds the entries of the open listing to the sheet and returns false only when memory runs out. A
// full table ends the reading quietly; as callers read files before directories, the files get the
// rows first.
bool FileDialog::read_entries(IndexSheet& sheet, bool directories) {
  TextBuffer& line = worksheet_.windows.row_buffer();
  while (!sheet.full() && file_.read_line(line)) {
    auto row = std::make_unique<DiskIndexRow>();
    if (!row->charge.take(memory_, DiskIndexRow::kRecordBytes)) return false;
    row->name = line.copy_text(memory_);
    if (!row->name) return false;
    row->info = files_.last_entry_info();
    if (directories) {
      row->selection = 'D';
    } else if (selecting_) {
      // A file chosen in another visit of this directory keeps its number.
      for (int i = 1; i <= kSlots; ++i)
        if (!slots_[i].empty() && row->name->compare_text(slots_[i]) == 0)
          row->selection = static_cast<char>('0' + i);
    }
    // The row is not in `rows` yet, so count() is the index it is about to take.
    set_row(&sheet.table, row.get(), sheet.count());
    sheet.rows.push_back(std::move(row));
  }
  return true;
}

// Expects file_ to be open on the listing of files. It closes that listing before reusing file_
// for the directories, and shows a window only when there is at least one row.
int FileDialog::run_disk_index(char mode, int extension) {
  mode_ = mode;
  extension_ = extension;
  std::unique_ptr<IndexSheet> sheet = make_sheet();
  bool ok = sheet && read_entries(*sheet, false);
  file_.close();
  if (ok && pattern_.length() > 0) {
    TextBuffer dirs(kPatternCapacity);
    dirs.append_buffer(pattern_);
    // A failed open leaves `ok` as it is: having no directories is not an error.
    if (file_.open(dirs, kExtensionAny, kAccessExisting, kKindDirectories))
      ok = read_entries(*sheet, true);
    file_.close();
  }
  if (!ok) return Msg::kIndexMemory;
  Keyboard& keys = worksheet_.keyboard();
  // A break during the reading is acknowledged here, so that it does not go on to affect later
  // work, and the caller stops without a message.
  if (keys.break_pending()) {
    keys.acknowledge_break();
    return -2;
  }
  if (sheet->count() == 0) return Msg::kNoFilesFound;
  discard_selections();
  selecting_ = true;
  if (!worksheet_.windows.push_full_window(*sheet->instance)) return Msg::kIndexMemory;
  IndexSheet* outer = shown_;
  shown_ = sheet.get();
  level_ = 0;
  int result = index_loop();
  shown_ = outer;
  // The window goes before `sheet` is destroyed at the end of this function, as it still shows
  // that sheet's rows.
  worksheet_.windows.pop_window();
  worksheet_.redraw_all();
  worksheet_.draw_status();
  return result;
}

// Handles the keys of one directory level until it is left. The level is raised here and lowered
// by open_subdirectory, so the outermost loop runs at level 1.
int FileDialog::index_loop() {
  ++level_;
  Keyboard& keys = worksheet_.keyboard();
  Screen& screen = worksheet_.screen();
  Windows& windows = worksheet_.windows;
  for (;;) {
    worksheet_.draw_status();
    windows.place_cursor();
    worksheet_.message().show_info_message(mode_ == kModeSave ? Msg::kSaveHint : Msg::kIndexHint);
    worksheet_.set_help_on_field(true);
    const int kind = keys.read_key_event();
    worksheet_.set_help_on_field(false);
    const int key = keys.last_key();
    Window& w = *windows.current();
    const int last = shown_->count() - 1;
    DiskIndexRow* row = w.current_row_object().as<DiskIndexRow>();
    if (kind == kSpecial) {
      keys.consume();
      switch (key) {
        case Key::kCancel: discard_selections(); return -1;
        case Key::kEnter: {
          // Numbers given in other directories count too, because the slots are shared by all
          // levels.
          bool numbered = false;
          for (int i = 1; i <= kSlots; ++i) numbered = numbered || !slots_[i].empty();
          if (numbered) return -1;
          if (!row || row->is_directory()) {
            discard_selections();
            return Msg::kNoFilesSelected;
          }
          // Enter without any number chooses the file under the cursor, just as if 1 had been
          // typed on it.
          slots_[1] = row->name->str();
          row->selection = '1';
          return -1;
        }
        case Key::kDown:
          if (w.cursor_row >= last)
            screen.error_beep();
          else
            windows.cursor_key(key);
          break;
        case Key::kUp:
        case Key::kHome:
        case Key::kPgUp:
        case Key::kEnd: windows.cursor_key(key); break;
        case Key::kPgDn:
          // Goes to the end when a full page would pass the last row by more than five. With last
          // = 30 and a height of 20, the cursor at row 16 gives 36 > 35 and jumps to the end,
          // while row 15 still pages.
          windows.cursor_key(w.cursor_row + w.height > last + 5 ? Key::kEnd : Key::kPgDn);
          break;
        default: screen.error_beep(); break;
      }
      continue;
    }
    const std::uint8_t c = keys.last_char();
    if (c == '<') {
      keys.consume();
      // The first level has no parent window to return to, so it only beeps.
      if (level_ >= 2) return 0;
      screen.error_beep();
    } else if (c == '>') {
      keys.consume();
      if (!row || !row->is_directory()) {
        screen.error_beep();
      } else if (level_ >= kMaxLevels) {
        worksheet_.message().show_error_message(Msg::kTooManyLevels);
      } else if (int result = open_subdirectory(*row)) {
        // A result other than 0 ends this level too, and so passes up through all open levels.
        return result;
      }
    } else {
      // The character is not consumed here, since it is meant for the field under the cursor.
      worksheet_.type_into_field();
    }
  }
}

// Lists the files and then the directories below `dir` and runs a nested loop on them. Its own
// failures are shown at once and return 0, so the user stays in the current directory.
int FileDialog::open_subdirectory(DiskIndexRow& dir) {
  MessageLine& message = worksheet_.message();
  std::unique_ptr<IndexSheet> sheet = make_sheet();
  bool ok = sheet != nullptr;
  pattern_.empty();
  pattern_.append_buffer(*dir.name);
  pattern_.append_char('*');
  // An open that finds nothing does not count as a failure; only read_entries running out of
  // memory clears `ok`.
  if (ok && file_.open(pattern_, extension_, kAccessExisting, kKindFiles))
    ok = read_entries(*sheet, false);
  file_.close();
  apply_default_extension(pattern_, kExtensionNone);
  if (ok && file_.open(pattern_, kExtensionAny, kAccessExisting, kKindDirectories))
    ok = read_entries(*sheet, true);
  file_.close();
  if (!ok) {
    message.show_error_message(Msg::kIndexMemory);
    return 0;
  }
  // Checked after both listings, so a directory that holds only subdirectories can still be
  // entered.
  if (sheet->count() == 0) {
    message.show_error_message(Msg::kNoFilesFound);
    return 0;
  }
  Windows& windows = worksheet_.windows;
  if (!windows.push_full_window(*sheet->instance)) {
    message.show_error_message(Msg::kIndexMemory);
    return 0;
  }
  IndexSheet* outer = shown_;
  shown_ = sheet.get();
  int result = index_loop();
  --level_;
  shown_ = outer;
  windows.pop_window();
  // Only a return to this level needs its window drawn again; when everything closes,
  // run_disk_index redraws the whole screen.
  if (result == 0) {
    windows.draw_all_lines(*windows.current());
    worksheet_.draw_status();
  }
  return result;
}

// ---- Delete file ----

void FileDialog::delete_file_command() {
  // Set again for each command, because an asterisk answered in an earlier one leaves it false.
  continue_flag = true;
  if (!ask_file_name(Msg::kDeleteFilePrompt, kExtensionAny, kModeDelete)) {
    discard_selections();
    return;
  }
  MessageLine& message = worksheet_.message();
  for (;;) {
    // The file is already open while the question is asked, and remove() acts on that open file.
    // Any answer but Y skips the deletion, yet the file is still closed below.
    if (confirm_with_name(Msg::kDeleteFileName, name())) {
      TextBuffer& line = message.buffer();
      set_to_message(line, Msg::kDeleting);
      line.append_buffer(name());
      message.show_info_buffer(line);
      if (!file_.remove()) {
        // Closes the file as well, since the break passes over the close below.
        show_file_error(true);
        break;
      }
    }
    file_.close();
    // After an asterisk no further name is taken; the slots still filled are dropped after the
    // loop.
    if (!continue_flag || !next_selection()) break;
    if (!file_.open(kAccessExisting, kKindText, name().view())) break;
  }
  discard_selections();
}

}  // namespace calvox
