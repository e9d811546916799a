/*
 * Checks the name hash, the name rules, the interning of names and the variable records built on
 * it. Most tests make a Memory, a NameTable and a VariableTable in that order, so they are
 * destroyed in reverse and each outlives what refers to it. Comparing the memory in use before and
 * after a step shows whether failed, truncated or cleared objects gave their charges back. A small
 * recording sheet stands in for the variable sheet.
 */
#include "compiler/variable_table.h"

#include <gtest/gtest.h>

#include <string>

#include "compiler/variable_sheet_link.h"

namespace calvox {
namespace {

TEST(NameHash, BucketsByTheSecondAndNextToLastBytes) {
  const struct {
    const char* name;
    unsigned bucket;
  } cases[] = {
      {"Z", 'Z' % 32},            // 26
      {"AB", ('A' + 'B') % 32},   // 3
      {"ABC", ('B' + 'B') % 32},  // 4
      {"speed", ('p' + 'e') % 32},
      {" ", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(name_bucket(c.name), c.bucket) << c.name;
    TextBuffer buf(64, c.name);
    // The view and the text buffer must hash alike.
    EXPECT_EQ(name_bucket(c.name), buf.name_hash(32)) << c.name;
  }
}

TEST(ValidName, FirstCharacterAndDelimiters) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"x", true},   {"x1", true},   {"#$%_@", true}, {"\x84tude", true}, {"", false},
      {"1x", false}, {"a b", false}, {"a-b", false},  {"a'", false},
  };
  // The byte 0x84 checks that characters beyond ASCII count as letters, even in first place.
  for (const auto& c : cases) EXPECT_EQ(is_valid_name(c.text), c.valid) << c.text;
}

TEST(NameTable, EqualNamesShareOneHandle) {
  Memory mem;
  NameTable names(mem);
  const SymbolHandle x = names.intern("x");
  ASSERT_NE(x, 0);
  EXPECT_EQ(names.intern("x"), x);
  EXPECT_EQ(names.intern("x  "), x);  // trailing blanks do not count
  EXPECT_NE(names.intern("X"), x);    // case matters
  EXPECT_EQ(names.lookup("x "), x);
  // A lookup only searches: asking for "y" must not intern it.
  EXPECT_EQ(names.lookup("y"), 0);
  EXPECT_EQ(names.intern(""), 0);
  EXPECT_EQ(names.name_text(x), "x");
  EXPECT_EQ(names.name_text(0), "");

  // Names colliding in one bucket stay apart.
  const SymbolHandle ab = names.intern("AB"), ba = names.intern("BA");
  ASSERT_EQ(name_bucket("AB"), name_bucket("BA"));
  EXPECT_NE(ab, ba);
  EXPECT_EQ(names.name_text(ba), "BA");

  TextBuffer buf(20, "  y");
  // Interning starts at the scan position, so skipping the two blanks gives "y"; leading blanks
  // would otherwise be part of the name.
  buf.set_pos(2);
  EXPECT_EQ(names.name_text(names.intern(buf)), "y");

  TextBuffer out(10, "[");
  // The width covers the name alone, not the bracket already in the buffer: two letters and two
  // blanks.
  names.append_name(ab, out, 4);
  EXPECT_EQ(out.view(), "[AB  ");
}

TEST(NameTable, ChargesAndGivesBackMemory) {
  Memory mem(100);
  NameTable names(mem);
  ASSERT_NE(names.intern("abcd"), 0);
  EXPECT_EQ(mem.used(), NameTable::kEntryBytes + TextBuffer::kOverhead + 4);
  // A name that does not fit gives none and leaves nothing behind.
  EXPECT_EQ(names.intern(std::string(200, 'q')), 0);
  // The entry's own bytes are charged before its text is made, so an unchanged total shows that
  // the failed attempt returned them.
  EXPECT_EQ(mem.used(), NameTable::kEntryBytes + TextBuffer::kOverhead + 4);
  names.clear();
  EXPECT_EQ(mem.used(), 0u);
}

class RecordingSheet : public VariableSheetLink {
 public:
  int row_count() const override { return static_cast<int>(rows.size()); }
  bool has_row(const VariableRecord& v) const override {
    // Rows are matched by the record's address, not by its name.
    for (auto* r : rows)
      if (r == &v) return true;
    return false;
  }
  void append_row(VariableRecord& v, bool redraw) override {
    rows.push_back(&v);
    last_redraw = redraw;
  }
  void remove_rows_from(int count) override { rows.resize(count); }
  void redraw() override {}
  std::vector<VariableRecord*> rows;
  bool last_redraw = false;
};

// A handle is 16 bits wide: the table holds 65535 names, then gives none
// for a new name (as when memory runs out) and still finds the old ones.
TEST(NameTable, HoldsAsManyNamesAsAHandleCanNumber) {
  // The budget is large enough for the count limit to stop the table, not the memory.
  Memory mem(16 * 1024 * 1024);
  NameTable names(mem);
  VariableTable vars(mem, names);
  // Four-byte names whose hashing bytes (the second and the third) spread
  // them over every bucket and whose first bytes tell them apart at once.
  auto name = [](std::size_t i) {
    // The index is split into digits: 12345 gives 145, 61 and 0, and the third digit reaches only
    // 1 by the last name. No two indexes below 65535 share all three, so the names are distinct.
    const char text[4] = {static_cast<char>('!' + i % 200), static_cast<char>('!' + i / 200 % 200),
                          static_cast<char>('a' + i / 40000), 'z'};
    // The length is passed because the array has no terminating zero.
    return std::string(text, 4);
  };
  for (std::size_t i = 0; i < NameTable::kMaxNames; ++i)
    ASSERT_EQ(names.intern(name(i)), i + 1) << i;
  const std::size_t used = mem.used();
  EXPECT_EQ(names.intern("one more"), 0);
  EXPECT_EQ(vars.find_or_create("one more"), nullptr);
  EXPECT_EQ(mem.used(), used);
  // Handles count from 1, so the name of index 12345 has handle 12346.
  EXPECT_EQ(names.intern(name(12345)), 12346);
  EXPECT_EQ(names.name_text(NameTable::kMaxNames), name(NameTable::kMaxNames - 1));
  // A full name table still allows a variable for a name it already holds.
  ASSERT_NE(vars.find_or_create(name(7)), nullptr);
  vars.clear_all();
  EXPECT_EQ(mem.used(), 0u);
  EXPECT_NE(names.intern("one more"), 0);
}

TEST(VariableTable, FindOrCreateMakesOneRecordPerName) {
  Memory mem;
  NameTable names(mem);
  VariableTable vars(mem, names);
  VariableRecord* x = vars.find_or_create("x");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->cell.state, kUnknown);
  EXPECT_EQ(x->cell.owner, CellOwner(x));
  EXPECT_EQ(vars.find_or_create("x"), x);
  VariableRecord* X = vars.find_or_create("X");
  EXPECT_NE(X, x);
  EXPECT_EQ(vars.find(names.lookup("x")), x);
  EXPECT_EQ(vars.cell_of(names.lookup("X")), &X->cell);
  EXPECT_EQ(vars.size(), 2u);

  // A name interned without a variable (a symbolic value) has none until one is made.
  const SymbolHandle red = names.intern("red");
  // A handle alone does not make a variable; the later creation reuses the handle the name already
  // has.
  EXPECT_EQ(vars.find(red), nullptr);
  EXPECT_EQ(vars.cell_of(red), nullptr);
  EXPECT_EQ(vars.find_or_create("red")->name, red);
  EXPECT_EQ(vars.find(0), nullptr);
  EXPECT_EQ(vars.find_or_create(""), nullptr);
}

TEST(VariableTable, ResetAllAndClearAll) {
  Memory mem;
  NameTable names(mem);
  VariableTable vars(mem, names);
  const std::int16_t before[] = {kConstant,         kInput,         kGuess,
                                 kComputed,         kComputedError, kComputedOverdefined,
                                 kInputOverdefined, kError,         kUnitError};
  // Entry by entry the result for the state above: constants, inputs and guesses stay, an
  // overdefined input becomes an input again, and the rest become unknown.
  const std::int16_t after[] = {kConstant, kInput, kGuess,   kUnknown, kUnknown,
                                kUnknown,  kInput, kUnknown, kUnknown};
  std::vector<VariableRecord*> recs;
  for (std::size_t i = 0; i < std::size(before); ++i) {
    recs.push_back(vars.find_or_create("v" + std::to_string(i)));
    recs.back()->cell.state = before[i];
    // The same value everywhere shows that a reset changes the state and leaves the number alone.
    recs.back()->cell.value = 1.5;
  }
  vars.reset_all();
  for (std::size_t i = 0; i < std::size(before); ++i) {
    EXPECT_EQ(recs[i]->cell.state, after[i]) << i;
    EXPECT_EQ(recs[i]->cell.value, 1.5);
  }
  // The guess has a charge of its own, which must also be returned when its record is destroyed.
  ASSERT_TRUE(recs[0]->set_first_guess(2.0));
  vars.clear_all();
  EXPECT_EQ(vars.size(), 0u);
  EXPECT_EQ(names.size(), 0u);
  EXPECT_EQ(names.lookup("v1"), 0);
  EXPECT_EQ(mem.used(), 0u);
}

// Truncating forgets the newest names and records, also where they share a
// bucket with older ones (x, X and aLb hash alike), and gives their memory
// back: the tables are as they were, and new names get the handles again.
TEST(VariableTable, TruncateForgetsTheNewestNamesAndRecords) {
  Memory mem;
  NameTable names(mem);
  VariableTable vars(mem, names);
  ASSERT_EQ(name_bucket("x"), name_bucket("X"));
  // All three fall in bucket 24: 'x' is 120, 'X' is 88, and "aLb" adds 'L' (76) to itself for 152.
  ASSERT_EQ(name_bucket("x"), name_bucket("aLb"));
  VariableRecord* x = vars.find_or_create("x");
  const SymbolHandle p = names.intern("p");
  // Measured with the names x and p and the record x in place, the state the truncation must
  // restore.
  const std::size_t used = mem.used();
  const VariableRecord* X = vars.find_or_create("X");
  ASSERT_NE(X, nullptr);
  const SymbolHandle big_x = X->name;
  const SymbolHandle q = names.intern("aLb");
  ASSERT_NE(vars.find_or_create("y"), nullptr);
  // Records go first, since finding their chains needs their names. Of x, X and y only x stays; of
  // the names x, p, X, aLb and y the first two stay.
  vars.truncate(1);
  names.truncate(2);
  EXPECT_EQ(vars.size(), 1u);
  EXPECT_EQ(names.size(), 2u);
  EXPECT_EQ(mem.used(), used);
  EXPECT_EQ(vars.find(names.lookup("x")), x);
  EXPECT_EQ(names.lookup("p"), p);
  EXPECT_EQ(names.lookup("X"), 0);
  EXPECT_EQ(names.lookup("aLb"), 0);
  EXPECT_EQ(names.lookup("y"), 0);
  // Handles follow the table's size, so interning in the same order gives 3 and 4 again.
  EXPECT_EQ(names.intern("X"), big_x);
  EXPECT_EQ(names.intern("aLb"), q);
  EXPECT_EQ(vars.find_or_create("x"), x);
}

TEST(VariableTable, ShowOnSheetHonoursTheFlagAndExistingRows) {
  Memory mem;
  NameTable names(mem);
  VariableTable vars(mem, names);
  RecordingSheet sheet;
  VariableRecord* a = vars.find_or_create("a");
  vars.show_on_sheet(*a, false);  // no sheet attached: nothing happens
  vars.set_sheet(&sheet);
  vars.show_on_sheet(*a, true);
  // The row exists by now, so nothing is appended and the recorded redraw flag stays true from the
  // first call.
  vars.show_on_sheet(*a, false);
  EXPECT_EQ(sheet.rows.size(), 1u);
  EXPECT_TRUE(sheet.last_redraw);
  vars.add_to_sheet = false;
  // With the flag cleared the variable is still created, only not shown.
  vars.show_on_sheet(*vars.find_or_create("b"), false);
  EXPECT_EQ(sheet.rows.size(), 1u);
}

TEST(VariableTable, UnnamedRecordsAndFirstGuessesAreCharged) {
  // Room for one record with its cell and 4 bytes over, too little for a guess or a second record.
  Memory mem(VariableRecord::kRecordBytes + kCellRecordBytes + 4);
  NameTable names(mem);
  VariableTable vars(mem, names);
  std::unique_ptr<VariableRecord> r = vars.create_unnamed();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->name, 0);
  EXPECT_EQ(r->cell.owner, CellOwner(r.get()));
  // An unnamed record belongs to its holder and does not count in the table.
  EXPECT_EQ(vars.size(), 0u);
  EXPECT_FALSE(r->set_first_guess(1.0));  // 8 more bytes do not fit
  EXPECT_FALSE(r->first_guess());
  EXPECT_EQ(vars.create_unnamed(), nullptr);
  r.reset();
  EXPECT_EQ(mem.used(), 0u);

  Memory roomy;
  NameTable n2(roomy);
  VariableTable v2(roomy, n2);
  auto g = v2.create_unnamed();
  ASSERT_TRUE(g->set_first_guess(1.0));
  ASSERT_TRUE(g->set_first_guess(3.0));
  EXPECT_EQ(*g->first_guess(), 3.0);
  // Two guesses were set but only one charge of 8 bytes is held.
  EXPECT_EQ(roomy.used(), VariableRecord::kRecordBytes + kCellRecordBytes + 8);
  g->clear_first_guess();
  EXPECT_EQ(roomy.used(), VariableRecord::kRecordBytes + kCellRecordBytes);
}

}  // namespace
}  // namespace calvox
