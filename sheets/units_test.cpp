#include "sheets/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "compiler/variable_table.h"
#include "sheets/sheet_set.h"

namespace calvox {
namespace {

// A unit sheet of conversion rows over a name table.
class UnitsTest : public ::testing::Test {
 protected:
  Memory memory;
  NameTable names{memory};
  SheetSet sheets;
  Evaluator ev;
  UnitConversions units{ev, sheets.unit_sheet()};
  std::vector<std::unique_ptr<ConversionRow>> rows;

  SymbolHandle u(const char* name) { return names.intern(name); }
  ConversionRow& add(const char* from, const char* to, double m, double a = 0.0, int at = -1) {
    rows.push_back(std::make_unique<ConversionRow>());
    ConversionRow& r = *rows.back();
    r.from = from ? u(from) : 0;
    r.to = to ? u(to) : 0;
    r.multiply_by = m;
    r.add_offset = a;
    set_row(sheets.unit_sheet(), &r, at < 0 ? last_row(sheets.unit_sheet()) + 1 : at);
    return r;
  }
  // The converted value, or NaN when the conversion fails (the result must
  // then be the unchanged value).
  double convert(const char* from, const char* to, double v) {
    double out = -12345.0;
    const int ok = units.convert(u(from), u(to), v, out);
    if (!ok) {
      EXPECT_EQ(out, v) << "a failed conversion leaves the value";
      return std::nan("");
    }
    return out;
  }
  void expect_marks_clear() {
    for (auto& r : rows) EXPECT_EQ(r->in_use, 0);
  }
};

TEST_F(UnitsTest, ChainsAreFoundForwardsAndBackwards) {
  add("ft", "in", 12);
  add("in", "cm", 2.54);
  add("C", "F", 1.8, 32);
  add("km", "m", 1000);
  add("mile", "km", 1.609344);
  struct Case {
    const char* from;
    const char* to;
    double value;
    double expected;
  };
  const Case cases[] = {
      {"cm", "ft", 30.48, 1.0},  // both rows backwards: cm -> in -> ft
      {"ft", "cm", 1.0, 30.48},
      {"in", "ft", 6.0, 0.5},
      {"C", "F", 100.0, 212.0},
      {"F", "C", 212.0, 100.0},
      {"mile", "m", 1.0, 1609.344},
      {"m", "mile", 1609.344, 1.0},
      {"m", "m", 7.0, 7.0},  // the same unit needs no conversion
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(convert(c.from, c.to, c.value), c.expected, 1e-9) << c.from << " -> " << c.to;
    expect_marks_clear();
  }
}

TEST_F(UnitsTest, MissingUnitsNeedNoConversion) {
  add("ft", "in", 12);
  double out = 0;
  EXPECT_EQ(units.convert(0, u("ft"), 3.0, out), 1);
  EXPECT_EQ(out, 3.0);
  EXPECT_EQ(units.convert(u("ft"), 0, 4.0, out), 1);
  EXPECT_EQ(out, 4.0);
}

TEST_F(UnitsTest, FailuresLeaveTheValueUnchanged) {
  add("ft", "in", 12);
  add("kg", "g", 1000);
  add("x", "y", 0.0);     // cannot be used backwards
  add("y", "z", 2.0);
  add("big", "huge", 1e300);
  add("huge", "vast", 1e300);
  EXPECT_TRUE(std::isnan(convert("ft", "g", 1.0)));   // no path
  EXPECT_TRUE(std::isnan(convert("ft", "lb", 1.0)));  // unknown unit
  EXPECT_TRUE(std::isnan(convert("y", "x", 1.0)));    // division by zero
  EXPECT_TRUE(std::isnan(convert("z", "x", 4.0)));    // the path fails at its last row
  EXPECT_NEAR(convert("x", "z", 5.0), 0.0, 0.0);      // forwards is fine
  EXPECT_TRUE(std::isnan(convert("big", "vast", 1.0)));  // overflow
  EXPECT_TRUE(std::isnan(convert("ft", "in", INFINITY)));
  expect_marks_clear();
}

TEST_F(UnitsTest, CyclesEndAndTheFirstRowInOrderWins) {
  add("a", "b", 2);
  add("b", "c", 3);
  add("c", "a", 5);  // a cycle
  add("a", "b", 7);  // a second a-b row is never used
  EXPECT_NEAR(convert("a", "b", 1.0), 2.0, 1e-12);
  EXPECT_NEAR(convert("a", "c", 1.0), 0.2, 1e-12);  // the direct row c-a backwards
  EXPECT_TRUE(std::isnan(convert("a", "nowhere", 1.0)));
  expect_marks_clear();
}

TEST_F(UnitsTest, CanConvertWorksOnTheTopOfTheStack) {
  add("ft", "in", 12);
  ev.push(1.0);
  ev.push(2.0);
  EXPECT_EQ(units.can_convert(u("ft"), u("in")), 1);
  EXPECT_EQ(ev.depth(), 2);
  EXPECT_EQ(ev.at(0), 24.0);
  EXPECT_EQ(units.can_convert(u("ft"), u("kg")), 0);
  EXPECT_EQ(ev.at(0), 24.0);
  EXPECT_EQ(units.can_convert(0, u("kg")), 1);
  EXPECT_EQ(ev.at(1), 1.0);
  EXPECT_EQ(ev.error(), 0);
}

TEST_F(UnitsTest, DerivedFactorsComeFromTheOtherRows) {
  add("a", "b", 2);
  add("C", "K", 1, 273.15);
  ConversionRow& again = add("a", "b", 1);
  units.derive_factors(again);
  EXPECT_EQ(again.multiply_by, 2.0);
  EXPECT_EQ(again.add_offset, 0.0);

  ConversionRow& reverse = add("K", "C", 1);
  units.derive_factors(reverse);
  EXPECT_NEAR(reverse.multiply_by, 1.0, 1e-12);
  EXPECT_NEAR(reverse.add_offset, -273.15, 1e-12);

  ConversionRow& lonely = add("C", "F", 1);
  units.derive_factors(lonely);  // nothing else connects C and F
  EXPECT_EQ(lonely.multiply_by, 1.0);
  EXPECT_EQ(lonely.add_offset, 0.0);

  ConversionRow& set = add("a", "b", 3);
  units.derive_factors(set);  // factors already given stay
  EXPECT_EQ(set.multiply_by, 3.0);
  expect_marks_clear();
}

TEST_F(UnitsTest, ConnectedUnitsFollowEveryRowOnce) {
  add("ft", "in", 12);
  add("in", "cm", 2.54);
  add("cm", "ft", 1);  // a cycle
  add("kg", "g", 1000);
  ConversionRow& changed = *rows[1];
  std::multiset<std::string> seen;
  units.connected_units(changed, [&](SymbolHandle h) { seen.insert(std::string(names.name_text(h))); });
  EXPECT_EQ(seen.count("kg"), 0u);
  EXPECT_EQ(seen.count("g"), 0u);
  for (const char* n : {"in", "ft", "cm"}) EXPECT_GE(seen.count(n), 1u) << n;
  expect_marks_clear();

  ConversionRow& only_to = add(nullptr, "lb", 1);
  seen.clear();
  units.connected_units(only_to, [&](SymbolHandle h) { seen.insert(std::string(names.name_text(h))); });
  EXPECT_EQ(seen, (std::multiset<std::string>{"lb"}));
}

}  // namespace
}  // namespace calvox
