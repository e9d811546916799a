#include "sheets/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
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
    const bool ok = units.convert(u(from), u(to), v, out);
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
      {"ft", "cm", 1.0, 30.48}, {"in", "ft", 6.0, 0.5},       {"C", "F", 100.0, 212.0},
      {"F", "C", 212.0, 100.0}, {"mile", "m", 1.0, 1609.344}, {"m", "mile", 1609.344, 1.0},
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
  EXPECT_TRUE(units.convert(0, u("ft"), 3.0, out));
  EXPECT_EQ(out, 3.0);
  EXPECT_TRUE(units.convert(u("ft"), 0, 4.0, out));
  EXPECT_EQ(out, 4.0);
}

TEST_F(UnitsTest, FailuresLeaveTheValueUnchanged) {
  add("ft", "in", 12);
  add("kg", "g", 1000);
  add("x", "y", 0.0);  // cannot be used backwards
  add("y", "z", 2.0);
  add("big", "huge", 1e300);
  add("huge", "vast", 1e300);
  EXPECT_TRUE(std::isnan(convert("ft", "g", 1.0)));      // no path
  EXPECT_TRUE(std::isnan(convert("ft", "lb", 1.0)));     // unknown unit
  EXPECT_TRUE(std::isnan(convert("y", "x", 1.0)));       // division by zero
  EXPECT_TRUE(std::isnan(convert("z", "x", 4.0)));       // the path fails at its last row
  EXPECT_NEAR(convert("x", "z", 5.0), 0.0, 0.0);         // forwards is fine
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

TEST_F(UnitsTest, AnArithmeticFailureOnTheChainFailsTheConversion) {
  // The first chain from A to B is A-C, C-E backwards through a zero factor,
  // E-B; the conversion fails rather than go on along A-D-B from the value
  // already converted to C.
  add("E", "B", 1);
  add("E", "C", 0.0);
  add("A", "C", 2);
  add("A", "D", 3);
  add("D", "B", 5);
  EXPECT_TRUE(std::isnan(convert("A", "B", 1.0)));
  EXPECT_EQ(convert("A", "D", 1.0), 3.0);
  expect_marks_clear();
}

// Sheets on which trying every path takes astronomically long: the answer
// must come at once, with and without a route.
TEST_F(UnitsTest, DenseSheetsAnswerAtOnce) {
  const char* const cycle[] = {"p", "q", "r"};
  for (int i = 0; i < 15; ++i) add(cycle[i % 3], cycle[(i + 1) % 3], i + 2);
  EXPECT_TRUE(std::isnan(convert("x", "p", 1.0)));
  EXPECT_TRUE(std::isnan(convert("p", "x", 1.0)));
  // A route through the last row: x-r backwards, q-r and p-q backwards.
  ConversionRow& to_x = add("r", "x", 7);
  EXPECT_EQ(convert("x", "p", 42.0), 42.0 / 7 / 3 / 2);
  // A route whose first row cannot be used backwards.
  to_x.from = 0;
  add("p", "x", 0.0);
  EXPECT_TRUE(std::isnan(convert("x", "q", 1.0)));
  expect_marks_clear();

  rows.clear();
  for (int i = 0; i <= last_row(sheets.unit_sheet()); ++i) set_row(sheets.unit_sheet(), nullptr, i);
  struct Length {
    const char* from;
    const char* to;
    double factor;
  };
  const Length lengths[] = {
      {"m", "cm", 100},     {"m", "mm", 1000},        {"km", "m", 1000},
      {"in", "cm", 2.54},   {"ft", "in", 12},         {"yd", "ft", 3},
      {"mile", "ft", 5280}, {"mile", "km", 1.609344}, {"cm", "mm", 10},
      {"km", "cm", 1e5},    {"yd", "in", 36},         {"ft", "cm", 30.48},
      {"mile", "yd", 1760}, {"ft", "m", 0.3048},      {"yd", "m", 0.9144},
      {"km", "mm", 1e6},    {"in", "mm", 25.4},       {"mile", "m", 1609.344},
      {"ft", "mm", 304.8},  {"yd", "cm", 91.44},      {"km", "ft", 1e6 / 304.8},
      {"in", "m", 0.0254},
  };
  for (const Length& l : lengths) add(l.from, l.to, l.factor);
  EXPECT_TRUE(std::isnan(convert("kg", "m", 1.0)));
  EXPECT_TRUE(std::isnan(convert("m", "kg", 1.0)));
  EXPECT_NEAR(convert("mile", "mm", 1.0), 1609344.0, 1e-6);
  EXPECT_NEAR(convert("mm", "yd", 9144.0), 10.0, 1e-12);
  expect_marks_clear();
}

// The conversion search done plainly: depth-first in row order, a row out of
// use while it is on the path, every failed branch put back. The first
// complete path is the chain; an arithmetic failure stays pending and fails
// every later step.
class PlainSearch {
 public:
  struct Row {
    SymbolHandle from, to;
    double multiply_by, add_offset;
    bool in_use;
  };
  std::vector<std::optional<Row>> rows;
  std::vector<ConversionStep> chain;

  bool convert(SymbolHandle a, SymbolHandle b, double& value) {
    chain.clear();
    path_.clear();
    error_ = false;
    value_ = value;
    const bool ok = search(a, b) && !error_;
    if (ok) value = value_;
    return ok;
  }

 private:
  bool apply(int i, SymbolHandle unit) {
    Row& r = *rows[i];
    r.in_use = false;
    if (unit == r.from)
      value_ = value_ * r.multiply_by + r.add_offset;
    else if (r.multiply_by == 0.0)
      error_ = true;
    else
      value_ = (value_ - r.add_offset) / r.multiply_by;
    if (!std::isfinite(value_)) error_ = true;
    return !error_;
  }

  bool search(SymbolHandle a, SymbolHandle b) {
    const int n = static_cast<int>(rows.size());
    for (int i = 0; i < n; ++i) {
      const std::optional<Row>& r = rows[i];
      if (!r || r->in_use || !((r->from == a && r->to == b) || (r->from == b && r->to == a)))
        continue;
      if (chain.empty()) {
        chain.push_back({i, r->from != a});
        chain.insert(chain.end(), path_.rbegin(), path_.rend());
      }
      return apply(i, a);
    }
    for (int i = 0; i < n; ++i) {
      std::optional<Row>& r = rows[i];
      if (!r || r->in_use) continue;
      const SymbolHandle other = r->to == b ? r->from : r->from == b ? r->to : 0;
      if (other == 0) continue;
      r->in_use = true;
      path_.push_back({i, other != r->from});
      const bool found = search(a, other);
      path_.pop_back();
      if (found) return apply(i, other);
      r->in_use = false;
    }
    return false;
  }

  std::vector<ConversionStep> path_;
  bool error_ = false;
  double value_ = 0.0;
};

TEST_F(UnitsTest, TheChainIsTheOneThePlainSearchFinds) {
  std::mt19937 rng(20240611);
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const SymbolHandle unit_of[] = {u("u0"), u("u1"), u("u2"), u("u3"), u("u4"), u("absent")};
  const double factors[] = {2, 3, 0.5, -4, 10, 1.25, 7, 0.0, 1e300};
  const double offsets[] = {0, 0, 0, 1, -7.5};
  int routes = 0, long_routes = 0, no_routes = 0, arithmetic_failures = 0;
  for (int sheet = 0; sheet < 400; ++sheet) {
    SheetSet set;
    UnitConversions conversions{ev, set.unit_sheet()};
    std::vector<std::unique_ptr<ConversionRow>> own;
    PlainSearch plain;
    const int count = 1 + pick(8);
    for (int n = 0, slot = 0; n < count; ++n, ++slot) {
      if (pick(5) == 0) ++slot;  // an empty slot
      auto r = std::make_unique<ConversionRow>();
      r->from = pick(12) == 0 ? 0 : unit_of[pick(5)];
      r->to = pick(12) == 0 ? 0 : unit_of[pick(5)];
      r->multiply_by = factors[pick(pick(4) == 0 ? 9 : 7)];
      r->add_offset = offsets[pick(5)];
      r->in_use = pick(10) == 0 ? 1 : 0;
      plain.rows.resize(static_cast<std::size_t>(slot) + 1);
      plain.rows[slot] =
          PlainSearch::Row{r->from, r->to, r->multiply_by, r->add_offset, r->in_use != 0};
      set_row(set.unit_sheet(), r.get(), slot);
      own.push_back(std::move(r));
    }
    std::vector<std::int16_t> marks;  // the marks set beforehand stay as they are
    for (const auto& r : own) marks.push_back(r->in_use);
    for (SymbolHandle from : unit_of) {
      for (SymbolHandle to : unit_of) {
        if (from == to) continue;
        SCOPED_TRACE(testing::Message() << "sheet " << sheet << ", units " << from << " to " << to);
        double expected = 1.75;
        const bool plain_ok = plain.convert(from, to, expected);
        ConversionChain chain;
        const bool found = conversions.find_chain(from, to, chain);
        ASSERT_EQ(found, !plain.chain.empty());
        EXPECT_EQ(
            std::vector<ConversionStep>(chain.steps.begin(), chain.steps.begin() + chain.length),
            plain.chain);
        double got = 0;
        ASSERT_EQ(conversions.convert(from, to, 1.75, got), plain_ok);
        EXPECT_EQ(got, expected);  // bit for bit, or the unchanged value
        for (std::size_t i = 0; i < own.size(); ++i) EXPECT_EQ(own[i]->in_use, marks[i]);
        if (!found)
          ++no_routes;
        else if (plain_ok)
          ++(chain.length >= 3 ? long_routes : routes);
        else
          ++arithmetic_failures;
      }
    }
  }
  // The sheets exercise every outcome.
  EXPECT_GT(routes, 1000);  // one or two rows
  EXPECT_GT(long_routes, 300);
  EXPECT_GT(no_routes, 1000);
  EXPECT_GT(arithmetic_failures, 50);
}

TEST_F(UnitsTest, CanConvertWorksOnTheTopOfTheStack) {
  add("ft", "in", 12);
  ev.push(1.0);
  ev.push(2.0);
  EXPECT_TRUE(units.can_convert(u("ft"), u("in")));
  EXPECT_EQ(ev.depth(), 2);
  EXPECT_EQ(ev.at(0), 24.0);
  EXPECT_FALSE(units.can_convert(u("ft"), u("kg")));
  EXPECT_EQ(ev.at(0), 24.0);
  EXPECT_TRUE(units.can_convert(0, u("kg")));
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
  for (SymbolHandle h : units.connected_units(changed))
    seen.insert(std::string(names.name_text(h)));
  EXPECT_EQ(seen.count("kg"), 0u);
  EXPECT_EQ(seen.count("g"), 0u);
  for (const char* n : {"in", "ft", "cm"}) EXPECT_GE(seen.count(n), 1u) << n;
  expect_marks_clear();

  ConversionRow& only_to = add(nullptr, "lb", 1);
  seen.clear();
  for (SymbolHandle h : units.connected_units(only_to))
    seen.insert(std::string(names.name_text(h)));
  EXPECT_EQ(seen, (std::multiset<std::string>{"lb"}));
}

}  // namespace
}  // namespace calvox
