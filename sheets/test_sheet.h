#pragma once
// Test fixtures for the sheet framework: a screen on a back end that keeps
// keys in a queue, and simple row objects with text fields that the
// variable, rule and unit descriptors can be given for tests.

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/screen.h"
#include "sheets/sheet_set.h"

namespace calvox {

// A row of a test sheet: one text per field letter. A row type of its own
// (sheets/row_object.h), so that tests drive any sheet without real rows.
struct TestRow {
  std::map<char, std::string> fields;
};

namespace testing {

using calvox::TestRow;

class QueueBackend : public Backend {
 public:
  std::deque<int> keys;  // keyboard words
  int beeps = 0;
  int presents = 0;
  void present(const ScreenImage&) override { ++presents; }
  int read_key() override {
    if (keys.empty()) return kEndOfInput;
    int k = keys.front();
    keys.pop_front();
    return k;
  }
  bool key_available() override { return !keys.empty(); }
  void flush_input() override { keys.clear(); }
  bool input_ended() override { return keys.empty(); }
  void beep(bool) override { ++beeps; }
  bool has_colour() const override { return true; }
  TimeOfDay time_of_day() override { return {}; }
};

// Gives a descriptor procedures over TestRow: every column and label field
// shows and stores its letter's text; creating and destroying rows is
// counted. `display_calls` counts the display procedure calls (how often a
// row was drawn), `live` the rows not destroyed yet.
struct TestRows {
  int display_calls = 0;
  std::map<const TestRow*, std::unique_ptr<TestRow>> live;
  bool fail_create = false;

  TestRow* make(std::map<char, std::string> fields) {
    auto r = std::make_unique<TestRow>(TestRow{std::move(fields)});
    TestRow* p = r.get();
    live.emplace(p, std::move(r));
    return p;
  }
  void destroy(RowObject o) { live.erase(o.as<TestRow>()); }
  void equip_field(ColumnDef& c) {
    char letter = c.letter;
    c.display = [this, letter](RowObject row, TextBuffer& out, int, bool) {
      ++display_calls;
      auto* r = row.as<TestRow>();
      auto it = r->fields.find(letter);
      if (it != r->fields.end()) out.append(it->second);
    };
    if (c.kind != kKindReadOnly)
      c.parse = [letter](FieldInput& entry, RowObject row) {
        row.as<TestRow>()->fields[letter] = entry.text.str();
        return FieldResult::stored();
      };
  }
  void equip(SheetDescriptor& d, bool rows = true) {
    for (auto& c : d.columns) equip_field(c);
    for (auto& c : d.labels) equip_field(c);
    if (!rows) return;
    d.create_row = [this]() -> RowObject { return fail_create ? nullptr : make({}); };
    d.destroy_row = [this](RowObject o) { destroy(o); };
  }
};

}  // namespace testing
}  // namespace calvox
