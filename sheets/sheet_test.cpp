/*
 * Checks the sheet framework from the bottom up: typed row objects, the row table with its
 * shifting inserts and removals, the NewRow guard that undoes an unfinished row, and SheetSet with
 * its descriptors and sheets. The row table tests fill slots from one shared array, so a row is
 * known by its array index and a whole table can be compared as text. Where a test counts
 * destroyed rows, it first gives a descriptor its own procedures, which have to outlive the
 * SheetSet because the end of the set calls them.
 */
#include "sheets/sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "sheets/sheet_set.h"
#include "sheets/test_sheet.h"

namespace calvox {
namespace {

// Distinct test row objects.
TestRow objects[40];
// Valid for i from 0 to 39. Only the address matters here; layout turns it back into the index.
RowObject obj(int i) { return &objects[i]; }

// A row object is made only from a row type, gives its object back only as
// that type, and there is no cast from it to a pointer.
static_assert(!std::is_constructible_v<TestRow*, RowObject>);
static_assert(!std::is_convertible_v<RowObject, void*>);
static_assert(!std::is_constructible_v<RowObject, int*>);
static_assert(!std::is_constructible_v<RowObject, void*>);

TEST(RowObject, GivesTheObjectBackOnlyAsItsOwnType) {
  TestRow row;
  SheetInstance sheet;
  const RowObject r = &row;
  EXPECT_EQ(r.as<TestRow>(), &row);
  EXPECT_EQ(r.as<const TestRow>(), &row);
  EXPECT_EQ(r.as<SheetInstance>(), nullptr);
  EXPECT_EQ(RowObject(&sheet).as<TestRow>(), nullptr);
  EXPECT_EQ(RowObject().as<TestRow>(), nullptr);
  // Identity is the type and the address.
  EXPECT_TRUE(r == RowObject(&row));
  EXPECT_TRUE(r != RowObject(&sheet));
  EXPECT_TRUE(RowObject(reinterpret_cast<SheetInstance*>(&row)) != r) << "same address";
  EXPECT_TRUE(RowObject(nullptr) == nullptr);
  TestRow* none = nullptr;
  // A null pointer of either type gives an empty row object, and two empty ones are equal: the
  // type counts only when there is an address.
  EXPECT_FALSE(RowObject(none));
  EXPECT_EQ(RowObject(none), RowObject(static_cast<SheetInstance*>(nullptr)));
}

TEST(RowTable, LastRowFollowsClearedSlots) {
  RowTable t;
  // -1 stands for no rows, both for an empty table and for no table at all.
  EXPECT_EQ(last_row(&t), -1);
  EXPECT_EQ(last_row(static_cast<RowTable*>(nullptr)), -1);
  ASSERT_TRUE(set_row(&t, obj(5), 5));
  EXPECT_EQ(t.last_used, 5);
  EXPECT_EQ(get_row(&t, 5), obj(5));
  EXPECT_EQ(get_row(&t, 6), nullptr);
  // Storing null does not lower the stored index until the next last_row.
  set_row(&t, nullptr, 5);
  EXPECT_EQ(t.last_used, 5);
  EXPECT_EQ(last_row(&t), -1);
  EXPECT_EQ(t.last_used, -1);
  // Slots run from 0 to 31, so 32 is refused. With only slot 31 filled, last_row gives 31: empty
  // slots below the last row do not lower it.
  EXPECT_FALSE(set_row(&t, obj(1), 32));
  EXPECT_TRUE(set_row(&t, obj(1), 31));
  EXPECT_EQ(last_row(&t), 31);
}

TEST(RowTable, SheetLimitsAre24RulesAnd32Elsewhere) {
  SheetSet set;
  struct Case {
    SheetInstance* sheet;
    int limit;
  };
  for (auto c : {Case{&set.rule_sheet(), 24}, Case{&set.variable_sheet(), 32},
                 Case{&set.unit_sheet(), 32}}) {
    // The limit is a count, so the highest index taken is one below it: 23 on the rule sheet, 31
    // on the other two.
    EXPECT_TRUE(set_row(*c.sheet, obj(0), c.limit - 1)) << c.sheet->letter;
    EXPECT_FALSE(set_row(*c.sheet, obj(1), c.limit)) << c.sheet->letter;
    EXPECT_EQ(last_row(*c.sheet), c.limit - 1);
    // Empties the slot, so that the set ends without a row of the shared array in it.
    set_row(*c.sheet, nullptr, c.limit - 1);
  }
}

// Writes the table as text for comparing: each row as its index in objects, an empty slot as "_",
// each followed by a blank. It stops at last_row, so empty slots after the last row do not appear
// and an empty table gives an empty string. The rows must come from obj, since the index is a
// pointer difference within that array.
std::string layout(RowTable& t) {
  std::string s;
  int last = last_row(&t);
  for (int i = 0; i <= last; ++i) {
    RowObject o = get_row(&t, i);
    s += o ? std::to_string(o.as<TestRow>() - objects) : std::string("_");
    s += ' ';
  }
  return s;
}

TEST(RowTable, InsertAndRemoveShiftRows) {
  struct Case {
    const char* op;
    int index, count;
    const char* want;
    RowObject removed;
  };
  const Case cases[] = {
      // Rows 2 to 4 out of 0..9: the old rows 5 to 9 are now at 2 to 6.
      {"remove", 2, 3, "0 1 5 6 7 8 9 ", obj(2)},
      {"remove", 9, 1, "0 1 2 3 4 5 6 7 8 ", obj(9)},
      {"remove", 12, 2, "0 1 2 3 4 5 6 7 8 9 ", nullptr},
      {"remove", 8, 5, "0 1 2 3 4 5 6 7 ", obj(8)},
      {"insert", 3, 2, "0 1 2 20 _ 3 4 5 6 7 8 9 ", nullptr},
      {"insert", 0, 1, "20 0 1 2 3 4 5 6 7 8 9 ", nullptr},
      {"insert", 14, 1, "0 1 2 3 4 5 6 7 8 9 _ _ _ _ 20 ", nullptr},
  };
  for (const auto& c : cases) {
    RowTable t;
    // Row i starts as object i, so the numbers in the wanted text show where each old row went.
    for (int i = 0; i < 10; ++i) set_row(&t, obj(i), i);
    if (std::string(c.op) == "remove") {
      // The result is the row that stood at the index, the first of those removed. Past the last
      // row, as at 12 with rows 0 to 9, there is none and it is null. A count that runs over the
      // end (5 from row 8) removes just rows 8 and 9.
      EXPECT_EQ(remove_rows(&t, c.index, c.count), c.removed) << c.op << c.index;
    } else {
      // Only the first new row takes the object. Inserting 2 at 3 gives object 20 at 3, an empty
      // row at 4 and the old row 3 at 5; inserting at 14 leaves 10 to 13 empty.
      insert_rows(&t, obj(20), c.index, c.count);
    }
    EXPECT_EQ(layout(t), c.want) << c.op << " " << c.index << " " << c.count;
  }
}

TEST(RowTable, InsertWithNullLeavesEmptyRowsAndIndexOfFindsObjects) {
  RowTable t;
  for (int i = 0; i < 3; ++i) set_row(&t, obj(i), i);
  insert_rows(&t, nullptr, 1, 2);
  EXPECT_EQ(layout(t), "0 _ _ 1 2 ");
  // Object 2 moved from slot 2 to 4 when the two empty rows went in before it.
  EXPECT_EQ(index_of_row(&t, &objects[2]), 4);
  EXPECT_EQ(index_of_row(&t, &objects[7]), -1);
  EXPECT_EQ(index_of_row(&t, reinterpret_cast<const SheetInstance*>(&objects[2])), -1)
      << "the same address as another type";
  // An insert that would push rows past the table changes nothing.
  RowTable full;
  for (int i = 0; i < 32; ++i) set_row(&full, obj(i), i);
  insert_rows(&full, obj(39), 0, 1);
  // Both ends are checked: a shift would have put object 39 at 0 and object 30 at 31.
  EXPECT_EQ(get_row(&full, 0), obj(0));
  EXPECT_EQ(get_row(&full, 31), obj(31));
}

TEST(NewRow, MakesARowThatGoesAgainUnlessKept) {
  // Declared before the set so that it is destroyed after it: the rule descriptor points to
  // procedures held here, and two rows are still on the sheet when the set ends.
  testing::TestRows rows;
  SheetSet set;
  rows.equip(set.rule_descriptor());
  SheetInstance& sheet = set.rule_sheet();
  {
    NewRow made;
    // A successful make has already put the object in the slot; the guard decides only whether it
    // stays there.
    ASSERT_EQ(made.make(sheet, 3), NewRow::kMade);
    EXPECT_EQ(get_row(sheet, 3), made.object());
    EXPECT_EQ(rows.live.size(), 1u);
  }
  EXPECT_EQ(get_row(sheet, 3), nullptr) << "undone when the guard goes";
  EXPECT_EQ(rows.live.size(), 0u);
  {
    NewRow made;
    ASSERT_EQ(made.make(sheet, 3), NewRow::kMade);
    made.keep();
  }
  EXPECT_NE(get_row(sheet, 3), nullptr);
  {
    // Another object took the slot: the made one is still destroyed, the
    // other stays.
    NewRow made;
    ASSERT_EQ(made.make(sheet, 4), NewRow::kMade);
    testing::TestRow* other = rows.make({});
    set_row(sheet, other, 4);
    made.undo();
    EXPECT_EQ(get_row(sheet, 4), other);
    // The two left are the row kept at 3 and the one that took slot 4.
    EXPECT_EQ(rows.live.size(), 2u);
  }
  NewRow made;
  // The same result covers a slot the sheet cannot hold and an object that could not be created.
  EXPECT_EQ(made.make(sheet, 24), NewRow::kOutOfMemory) << "past the rule sheet's limit";
  rows.fail_create = true;
  EXPECT_EQ(made.make(sheet, 5), NewRow::kOutOfMemory);
  // Only the rule descriptor was equipped, so nothing makes rows for the unit sheet; fail_create
  // plays no part in this result.
  EXPECT_EQ(made.make(set.unit_sheet(), 0), NewRow::kNoRows);
  // Still the two from before: the failed calls left no object behind.
  EXPECT_EQ(rows.live.size(), 2u);
}

TEST(SheetSet, FiveDescriptorsCarryTheirColumns) {
  SheetSet set;
  // Puts a field list into one string, as letter, end column, slash, kind: "i13/5" is field i
  // ending at column 13 with kind 5.
  auto cols = [](const std::vector<ColumnDef>& v) {
    std::string s;
    for (const auto& c : v)
      s += std::string(1, c.letter) + std::to_string(c.end_column) + "/" + std::to_string(c.kind) +
           " ";
    return s;
  };
  EXPECT_EQ(cols(set.variable_descriptor().columns), "s3/2 i13/5 n21/7 o31/8 u41/9 c80/10 ");
  EXPECT_EQ(cols(set.rule_descriptor().columns), "s2/2 r80/4 ");
  EXPECT_EQ(cols(set.unit_descriptor().columns), "f10/9 t20/9 m34/6 a48/6 ");
  EXPECT_EQ(cols(set.subsheet_descriptor().labels), "s0/2 f0/6 i0/5 o0/8 d0/9 u0/9 c0/10 ");
  EXPECT_TRUE(set.disk_index_descriptor().columns.empty()) << "laid out by the file dialog";

  // kind 0 takes the headings from the columns, 1 from the labels; the position in texts is the
  // field index.
  struct Head {
    SheetDescriptor* d;
    int kind;
    std::vector<std::string> texts;
  };
  const Head heads[] = {
      {&set.variable_descriptor(), 0, {"Status", "Input", "Name", "Output", "Unit", "Comment"}},
      {&set.rule_descriptor(), 0, {"Status", "Rule"}},
      {&set.unit_descriptor(), 0, {"From", "To", "Multiply By", "Add Offset"}},
      {&set.subsheet_descriptor(),
       1,
       {"Status:", "First Guess:", "Input Value:", "Output Value:", "Display Unit:",
        "Calculation Unit:", "Comment:"}},
  };
  for (const auto& h : heads) {
    for (std::size_t i = 0; i < h.texts.size(); ++i) {
      // A new buffer for each heading, because append_heading adds to what is there.
      TextBuffer b(80);
      h.d->append_heading(h.kind == 1, static_cast<int>(i), b);
      EXPECT_EQ(b.str(), h.texts[i]);
    }
  }
  EXPECT_EQ(set.variable_descriptor().title, "VARIABLE SHEET ");
  EXPECT_EQ(set.rule_descriptor().title, "RULE SHEET ");
  EXPECT_EQ(set.unit_descriptor().title, "UNIT SHEET ");
  EXPECT_EQ(set.subsheet_descriptor().title, "v");
  EXPECT_EQ(set.disk_index_descriptor().title, "d");
  // Initial cursors: column 1 on the variable and rule sheets, form mode on the subsheet.
  EXPECT_EQ(set.variable_descriptor().top.column, 1);
  EXPECT_EQ(set.rule_descriptor().bottom.column, 1);
  EXPECT_EQ(set.unit_descriptor().top.column, 0);
  EXPECT_TRUE(set.subsheet_descriptor().top.form);
}

TEST(SheetSet, FindSheetIgnoresCaseAndListStartsWithUnits) {
  SheetSet set;
  EXPECT_EQ(set.named_sheets(), &set.unit_sheet());
  EXPECT_EQ(set.unit_sheet().next, &set.rule_sheet());
  EXPECT_EQ(set.rule_sheet().next, &set.variable_sheet());
  struct Case {
    char letter;
    SheetInstance* want;
  };
  const Case cases[] = {{'V', &set.variable_sheet()},
                        {'v', &set.variable_sheet()},
                        {'R', &set.rule_sheet()},
                        {'r', &set.rule_sheet()},
                        {'U', &set.unit_sheet()},
                        {'u', &set.unit_sheet()},
                        {'x', nullptr},
                        {'1', nullptr},
                        {0, nullptr}};
  for (auto c : cases) EXPECT_EQ(set.find(c.letter), c.want) << c.letter;
  // The variable sheet is its own owner, whereas a detached subsheet has the row it was created
  // for.
  EXPECT_EQ(set.variable_sheet().owner, &set.variable_sheet());
}

TEST(SheetSet, DetachedInstancesAreChargedAndRowsDestroyedAtTheEnd) {
  Memory mem(15);
  int destroyed = 0;
  // Lives outside the block that holds the set, because the set calls destroy_row while it is
  // being destroyed.
  struct Counting final : SheetProcedures {
    int& count;
    explicit Counting(int& n) : count(n) {}
    void destroy_row(RowObject) override { ++count; }
  } counting(destroyed);
  {
    SheetSet set(&mem);
    auto sub = set.create_detached(set.variable_descriptor().subsheet, obj(3), nullptr);
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->owner, obj(3));
    EXPECT_EQ(sub->descriptor, &set.subsheet_descriptor());
    EXPECT_TRUE(sub->is_subsheet());
    // The budget holds one detached instance: while sub is alive, a second one is refused with
    // null.
    EXPECT_FALSE(set.create_detached(&set.subsheet_descriptor(), nullptr, nullptr));
    sub.reset();
    // Giving up the instance returns its whole charge. The set's own sheets still exist here and
    // are not part of the sum.
    EXPECT_EQ(mem.used(), 0u);
    set.rule_descriptor().procedures = &counting;
    set_row(set.rule_sheet(), obj(1), 0);
    // Leaves slots 1 to 3 empty between the two rows.
    set_row(set.rule_sheet(), obj(2), 4);
  }
  // One call for each stored row and none for the empty slots between them.
  EXPECT_EQ(destroyed, 2);
}

}  // namespace
}  // namespace calvox
