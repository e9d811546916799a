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

struct TestRows;

// The procedures a test gives one descriptor: rows made and destroyed
// through TestRows (none made when `rows` is null); the others are the
// test's own when set, the framework's otherwise.
struct TestProcedures final : SheetProcedures {
  TestRows* rows = nullptr;
  std::function<void(WindowMarks&, SheetInstance&, const ChangeNotice&)> match;
  std::function<void(SheetInstance&, const ChangeNotice&)> notify;

  bool makes_rows() const override { return rows != nullptr; }
  RowObject create_row() override;
  void destroy_row(RowObject row) override;
  bool match_rows(WindowMarks& marks, SheetInstance& sheet, const ChangeNotice& c) override {
    if (match) match(marks, sheet, c);
    return static_cast<bool>(match);
  }
  bool notify_change(SheetInstance& sheet, const ChangeNotice& c) override {
    if (notify) notify(sheet, c);
    return static_cast<bool>(notify);
  }
};

// Gives a descriptor procedures over TestRow: every column and label field
// shows and stores its letter's text; creating and destroying rows is
// counted. `display_calls` counts the display procedure calls (how often a
// row was drawn), `live` the rows not destroyed yet.
struct TestRows {
  int display_calls = 0;
  std::map<const TestRow*, std::unique_ptr<TestRow>> live;
  bool fail_create = false;
  std::map<const SheetDescriptor*, std::unique_ptr<TestProcedures>> procedures_of;

  // The procedures of `d`, installed on first use.
  TestProcedures& procedures(SheetDescriptor& d) {
    auto& p = procedures_of[&d];
    if (!p) p = std::make_unique<TestProcedures>();
    d.procedures = p.get();
    return *p;
  }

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
    procedures(d).rows = this;
  }
};

inline RowObject TestProcedures::create_row() {
  return rows->fail_create ? nullptr : rows->make({});
}
inline void TestProcedures::destroy_row(RowObject row) { rows->destroy(row); }

}  // namespace testing
}  // namespace calvox
