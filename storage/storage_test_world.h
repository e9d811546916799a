#pragma once
// The model world of the sheets' tests with the storage commands on top,
// working in a fresh temporary directory, plus helpers for files and keys.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/file_services.h"
#include "console/key_script.h"
#include "sheets/model_test_world.h"
#include "storage/file_dialog.h"
#include "storage/model_file.h"

namespace calvox::testing {

// A fresh directory that is the working directory while it lives.
class WorkDir {
 public:
  WorkDir() {
    char name[] = "/tmp/cvsXXXXXX";
    path_ = ::mkdtemp(name);
    char old[4096];
    if (::getcwd(old, sizeof old)) old_ = old;
    if (::chdir(path_.c_str()) != 0) path_.clear();
  }
  ~WorkDir() {
    if (!old_.empty() && ::chdir(old_.c_str()) != 0) return;
    std::system(("chmod -R u+rwx " + path_ + " 2>/dev/null; rm -rf " + path_).c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string old_;
};

inline void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines joined with CR LF, each ended by one.
inline std::string crlf(std::initializer_list<std::string_view> lines) {
  std::string s;
  for (std::string_view l : lines) {
    s += l;
    s += "\r\n";
  }
  return s;
}

inline std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct StorageWorld : ModelWorld {
  // With `own_file_break` the file services poll file_break instead of the
  // keyboard's break flag.
  explicit StorageWorld(std::size_t budget = Memory::kDefaultBudget, bool own_file_break = false)
      : ModelWorld(budget), own_file_break_(own_file_break) {
    keyboard.on_end_of_input = [this] { input_ended = true; };
  }

  // Queues key presses written as a key script ("name<Enter>").
  void type(std::string_view script) {
    for (const ScriptItem& item : parse_key_script(script).items)
      if (item.kind == ScriptItem::kKey) backend.keys.push_back(item.word);
  }

  // Opens an existing file on the storage file object and loads it.
  bool load(const std::string& name) {
    dialog.name().set(name);
    if (!dialog.file().open(kAccessExisting, kKindText, name)) return false;
    bool ok = storage.load_open_file();
    dialog.finish_file();
    return ok;
  }
  // Saves into a new file (replacing one that exists).
  bool save(const std::string& name, SaveContent what = SaveContent::kModel) {
    ::unlink(name.c_str());
    if (!dialog.file().open(kAccessCreateNew, kKindText, name)) return false;
    bool ok = storage.write_file(what);
    return dialog.file().close() && ok;
  }

  // The error or information on the message line.
  std::string message_line() const { return line(1); }

  // Every row of a sheet as the text of all its fields, exactly.
  std::vector<std::string> rows_of(char letter) {
    SheetInstance* s = ws.sheets.find(letter);
    std::vector<std::string> rows;
    for (int i = 0; i <= last_row(*s); ++i) {
      RowObject obj = get_row(*s, i);
      std::string text = std::to_string(i + 1) + ":";
      if (obj) {
        for (const ColumnDef& c : s->descriptor->columns) {
          TextBuffer out(400);
          if (c.shows()) c.display(obj, out, FieldEntry::kFullWidth, true);
          text += "|" + out.str();
        }
        if (letter == 'v') {
          for (const ColumnDef& c : ws.sheets.subsheet_descriptor().labels) {
            TextBuffer out(400);
            if (c.shows()) c.display(obj, out, FieldEntry::kFullWidth, true);
            text += "|" + std::string(1, c.letter) + "=" + out.str();
          }
        }
      }
      rows.push_back(text);
    }
    return rows;
  }

  std::atomic<int> file_break{0};
  bool own_file_break_;
  FileServices files{own_file_break_ ? &file_break : &break_flag};
  FileDialog dialog{ws, files, &memory};
  ModelFile storage{dialog, ws, model, solve_needed};
  bool input_ended = false;
};

}  // namespace calvox::testing
