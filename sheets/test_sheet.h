#pragma once
// Test fixtures for the sheet framework: a screen on a back end that keeps
// keys in a queue, and simple row objects with text fields that the
// variable, rule and unit descriptors can be given for tests.

#include <deque>
#include <functional>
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

// A field whose display or parse a test gives; what it does not give goes to
// the procedures the field had before (`before`, if any).
struct TestField final : FieldProcedures {
  const FieldProcedures* before = nullptr;
  int before_index = 0;
  std::function<void(RowObject row, TextBuffer& out, int width, bool exact)> show;
  std::function<FieldResult(FieldInput& entry, RowObject row)> store;

  bool has_display(int) const override {
    return show || (before && before->has_display(before_index));
  }
  bool has_parse(int) const override {
    return store || (before && before->has_parse(before_index));
  }
  bool has_save(int) const override { return before && before->has_save(before_index); }
  bool has_load(int) const override { return before && before->has_load(before_index); }
  void display(int, RowObject row, TextBuffer& out, int width, bool exact) const override {
    if (show)
      show(row, out, width, exact);
    else
      before->display(before_index, row, out, width, exact);
  }
  FieldResult parse(int, FieldInput& entry, RowObject row) const override {
    return store ? store(entry, row) : before->parse(before_index, entry, row);
  }
  bool save(int, RowObject row, TextBuffer& out) const override {
    return before->save(before_index, row, out);
  }
  FieldResult load(int, FieldInput& entry, RowObject row) const override {
    return before->load(before_index, entry, row);
  }
  // What the field did before it was given this one's procedures.
  FieldResult parse_before(FieldInput& entry, RowObject row) const {
    return before->parse(before_index, entry, row);
  }
};

// The fields a test gave procedures of its own; they keep them while this lives.
struct TestFields {
  std::vector<std::unique_ptr<TestField>> fields;

  // The field's TestField: the one it has, or a new one over what it had.
  TestField& of(ColumnDef& c) {
    for (const auto& f : fields)
      if (c.procedures == f.get()) return *f;
    auto f = std::make_unique<TestField>();
    f->before = c.procedures;
    f->before_index = c.index;
    c.procedures = f.get();
    c.index = 0;
    fields.push_back(std::move(f));
    return *fields.back();
  }
  // Gives the field back the procedures it had.
  static void restore(ColumnDef& c, const TestField& f) {
    c.procedures = f.before;
    c.index = f.before_index;
  }
};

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
  TestFields test_fields;

  // The test procedures of field `c` (every field of an equipped descriptor has them).
  TestField& field(ColumnDef& c) { return test_fields.of(c); }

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
    TestField& f = field(c);
    f.show = [this, letter](RowObject row, TextBuffer& out, int, bool) {
      ++display_calls;
      auto* r = row.as<TestRow>();
      auto it = r->fields.find(letter);
      if (it != r->fields.end()) out.append(it->second);
    };
    if (c.kind != kKindReadOnly)
      f.store = [letter](FieldInput& entry, RowObject row) {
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
