/*
 * Checks how numbers, JSON and report texts come out of a SolveReport. The number tests compare
 * shortest_text with fixed texts, with the double read back from it, and with text_by_library, a
 * second layout built on std::to_chars. The report tests start from sample_report and change their
 * own copy before formatting it, so they do not depend on each other. The random bit patterns come
 * from engines with fixed seeds, so a failing value turns up again on the next run.
 */
#include "app/solve_output.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <vector>

#include "eval/status.h"
#include "solver/iteration_report.h"

namespace calvox {
namespace {

TEST(SolveOutput, ShortestText) {
  struct Case {
    double x;
    const char* text;
  };
  // The borders between layouts matter most here: 1e-6 is the last power of ten written plainly
  // and 1e-7 the first with an exponent. At the upper end 123456789012345680000 has 17 digits and
  // four filled zeros, 21 places in all, while 1e21 would need 22 and gets an exponent.
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {200000, "200000"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {6.5 / 1200, "0.005416666666666667"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {1.5e-300, "1.5e-300"},
      {123456789012345680000.0, "123456789012345680000"},
      {1e21, "1e+21"},
      {-2.5e22, "-2.5e+22"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
  };
  for (const Case& c : cases) EXPECT_EQ(shortest_text(c.x), c.text) << c.x;

  // Every text reads back as the same double, with no more digits than the
  // shortest such text has.
  std::mt19937_64 bits(7);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t b = bits();
    double x;
    std::memcpy(&x, &b, sizeof x);
    // A NaN is not equal to itself, so it would fail the read-back check below.
    if (!std::isfinite(x)) continue;
    const std::string text = shortest_text(x);
    // from_chars leaves its target alone when it can't parse, so a bad text leaves 0 here and
    // fails for any x but zero.
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    // As numbers -0.0 and 0.0 are equal, so a lost minus sign on zero shows only in the table
    // above.
    ASSERT_EQ(back, x) << text;
    char sci[32];
    const auto r = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific);
    const std::string_view mantissa(sci, static_cast<std::size_t>(r.ptr - sci));
    // Significant digits: leading and trailing zeros do not count.
    auto digits = [](std::string_view s) {
      std::string d;
      // Stopping at the exponent keeps its digits out of the count, so "200000" and "2e+05" both
      // count as one digit.
      for (const char c : s.substr(0, s.find_first_of("eE")))
        if (c >= '0' && c <= '9' && (c != '0' || !d.empty())) d += c;
      while (!d.empty() && d.back() == '0') d.pop_back();
      return d.size();
    };
    ASSERT_LE(digits(text), std::max<std::size_t>(digits(mantissa), 1)) << text;
  }
}

// The text as it was first made: the library's shortest scientific text,
// laid out again character by character.
std::string text_by_library(double x) {
  // These must go first: the loop below would collect the letters of "inf" or "nan" as digits. A
  // NaN loses its sign.
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  char sci[32];
  const auto [end, ec] = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific);
  if (ec != std::errc()) return "0";
  const char* p = sci;
  std::string o;
  if (*p == '-') o += *p++;
  std::string digits;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  const int k = static_cast<int>(digits.size());
  int exponent = 0;
  // p stands at the 'e' here. The scientific form always has a sign after it, so skipping two
  // characters reaches the exponent's digits.
  const bool negative_exponent = p + 1 < end && p[1] == '-';
  for (p += 2; p < end; ++p) exponent = exponent * 10 + (*p - '0');
  if (negative_exponent) exponent = -exponent;
  // n is the place of the point, with x = 0.digits * 10^n. For 1264.13 the digits are 126413 and
  // the exponent 3, so n is 4 and the point follows "1264"; for 0.0054 n is -2, which puts two
  // zeros after "0.".
  const int n = exponent + 1;
  if (k <= n && n <= 21) {
    o += digits + std::string(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    o += digits.substr(0, static_cast<std::size_t>(n)) + "." +
         digits.substr(static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    o += "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
  } else {
    o += digits[0];
    if (k > 1) o += "." + digits.substr(1);
    o += n - 1 < 0 ? "e-" : "e+";
    // to_string gives no leading zero, so the library's "1e-07" becomes "1e-7".
    o += std::to_string(std::abs(n - 1));
  }
  return o;
}

// The same text as the library's digits give, for doubles of every kind;
// infinities and NaNs as "inf", "-inf" and "nan".
TEST(SolveOutput, ShortestTextIsTheLibrarysText) {
  // Hand-picked values on both sides of the layout borders, with both zeros, both infinities and a
  // NaN of either sign.
  std::vector<double> xs = {0.0,
                            -0.0,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::nan(""),
                            -std::nan(""),
                            1e21,
                            999999999999999900000.0,
                            1e-7,
                            9.99999999999e-8,
                            1e-6,
                            1e100};
  std::mt19937_64 random(3);
  for (int i = 0; i < 100000; ++i) {
    double x;
    const std::uint64_t b = random();
    std::memcpy(&x, &b, sizeof x);
    xs.push_back(x);
  }
  // Only about 4 in 100 random bit patterns fall where numbers are written plainly; spreading the
  // exponents evenly over -25 to 25 tests that range and both its borders.
  std::uniform_real_distribution<double> decade(-25, 25);
  for (int i = 0; i < 100000; ++i) xs.push_back(-std::pow(10.0, decade(random)));
  for (int i = 0; i < 10000; ++i) {
    xs.push_back(i);
    xs.push_back(i * 1e-9);
    // The largest, 9.999e20, stays just below 1e21, so these are whole numbers filled up with
    // zeros.
    xs.push_back(i * 1e17);
    xs.push_back(i / 7.0);
  }
  for (const double x : xs) ASSERT_EQ(shortest_text(x), text_by_library(x)) << x;
}

SolveReport sample_report() {
  SolveReport r;
  r.outcome = SolveReport::Outcome::kNotSolved;
  VariableResult a;
  a.row = 1;
  a.name = "a";
  a.state = VariableResult::State::kOutput;
  // The sum is 0.30000000000000004, unlike the text below, so a test can tell whether the JSON
  // value came from the number or from the text.
  a.number = 0.1 + 0.2;
  a.text = ".3000000000000000";
  a.comment = "π ≥ 3";
  VariableResult inf = a;
  inf.row = 2;
  inf.name = "big";
  inf.number = HUGE_VAL;
  VariableResult nan = a;
  nan.row = 3;
  nan.name = "odd";
  nan.number = std::nan("");
  VariableResult sym = a;
  sym.row = 4;
  sym.name = "c";
  sym.number.reset();
  sym.symbol = "red";
  sym.text = "'red";
  // With neither number nor symbol set, this one gives a null value and is the report's single
  // unknown.
  VariableResult none;
  none.row = 6;
  none.name = "u";
  r.variables = {a, inf, nan, sym, none};
  RuleResult rule;
  rule.row = 2;
  // The quotes and the tab must be escaped in JSON but appear unchanged in the plain table.
  rule.text = "a = \"quoted\"\tx";
  rule.status = -5;
  rule.status_text = "* Unsatisfied";
  r.rules = {rule};
  return r;
}

TEST(SolveOutput, JsonIsValidWhateverTheValues) {
  const std::string text = format_json(sample_report());
  // With exceptions turned off, bad JSON gives a discarded value, which the next line reports
  // together with the text.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << text;
  const auto& v = doc["variables"];
  ASSERT_EQ(v.size(), 5u);
  EXPECT_EQ(v[0]["value"].get<double>(), 0.1 + 0.2);  // full precision
  EXPECT_NE(text.find("\"value\": 0.30000000000000004"), std::string::npos);
  EXPECT_EQ(v[0]["comment"], "π ≥ 3");
  EXPECT_EQ(v[1]["value"], "inf");
  EXPECT_EQ(v[2]["value"], "nan");
  EXPECT_EQ(v[3]["value"], "'red");
  EXPECT_TRUE(v[4]["value"].is_null());
  EXPECT_EQ(v[4]["state"], "undefined");
  EXPECT_EQ(doc["rules"][0]["text"], "a = \"quoted\"\tx");
  EXPECT_EQ(doc["rules"][0]["status"], -5);
  EXPECT_EQ(doc["outcome"]["result"], "not solved");
  EXPECT_EQ(doc["outcome"]["unsettled_rules"], nlohmann::json::array({2}));
  EXPECT_EQ(doc["outcome"]["unknowns"], nlohmann::json::array({"u"}));
  EXPECT_EQ(doc["outcome"]["exit_status"], 1);
}

TEST(SolveOutput, OutcomeSaysWhich) {
  SolveReport r = sample_report();
  EXPECT_EQ(outcome_text(r), "Not solved: rule 2 not satisfied; unknown left: u");
  r.outcome = SolveReport::Outcome::kStopped;
  r.variables.clear();
  r.rules.push_back(r.rules[0]);
  r.rules.back().row = 5;
  EXPECT_EQ(outcome_text(r), "Not solved: the solver stopped; rules 2, 5 not satisfied");
  // The unsatisfied rules are still in the report: a solved outcome returns its text before
  // looking at them.
  r.outcome = SolveReport::Outcome::kSolved;
  EXPECT_EQ(outcome_text(r), "Solved: every rule is satisfied");

  // A rule that failed is named with its error; stopped there, the rules
  // not reached and the unknowns are left out.
  struct Case {
    SolveReport::Outcome outcome;
    std::vector<std::int16_t> statuses;  // rules 1, 2, ...
    const char* text;
    IterationEnd iteration = IterationEnd::kNotRun;  // its end, at rule 1
  };
  using O = SolveReport::Outcome;
  // A status above 0 is an error and is named by its text; others are listed as not satisfied
  // unless settled, as 0 and -3 are here: {-6, -3, -4} names only rules 1 and 3.
  const Case cases[] = {
      {O::kStopped, {0, kStatusSqrtError, -5}, "Not solved: rule 2: SQRT: Argument error"},
      {O::kStopped, {kStatusInconsistent, -2}, "Not solved: rule 1: Inconsistent"},
      {O::kStopped,
       {kStatusDivisionByZero, kStatusInconsistent, kStatusDivisionByZero},
       "Not solved: rules 1, 3: Division by zero; rule 2: Inconsistent"},
      {O::kStopped,
       {-5, 0},
       "Not solved: the solver stopped; rule 1 not satisfied; unknown left: u"},
      {O::kNotSolved,
       {kStatusLnError, -5},
       "Not solved: rule 1: LN: Argument error; rule 2 not satisfied; unknown left: u"},
      {O::kNotSolved, {-6, -3, -4}, "Not solved: rules 1, 3 not satisfied; unknown left: u"},
      // Why the iteration ended, unless it ended at a rule named with its error.
      {O::kStopped,
       {-5, 0},
       "Not solved: rule 1 not satisfied; iteration: Iteration limit reached, iterations: 10, "
       "residual: 2.5",
       IterationEnd::kLimit},
      {O::kStopped,
       {kStatusSqrtError, -5},
       "Not solved: rule 1: SQRT: Argument error",
       IterationEnd::kEvaluationFailed},
      {O::kStopped,
       {-5},
       "Not solved: rule 1 not satisfied; iteration: Evaluation failed in rule 1, iterations: 10, "
       "residual: 2.5",
       IterationEnd::kEvaluationFailed},
  };
  for (const Case& c : cases) {
    SolveReport failed = sample_report();
    failed.outcome = c.outcome;
    failed.rules.clear();
    for (std::size_t i = 0; i < c.statuses.size(); ++i) {
      RuleResult rule;
      rule.row = static_cast<int>(i) + 1;
      rule.status = c.statuses[i];
      failed.rules.push_back(rule);
    }
    if (c.iteration != IterationEnd::kNotRun) {
      failed.iteration.stage = IterationStage::kNewton;
      failed.iteration.reason = c.iteration;
      failed.iteration.iterations = 10;
      failed.iteration.largest_residual = 2.5;
      // An evaluation failure is left out only if this row is among the rules named with an error.
      // With status -5 rule 1 has none, so the iteration text stays.
      failed.iteration.failed_rule = 1;
    }
    EXPECT_EQ(outcome_text(failed), c.text);
  }
  r.outcome = SolveReport::Outcome::kUnreadable;
  r.error = "m.qv: Not a valid storage file";
  EXPECT_EQ(outcome_text(r), r.error);
}

TEST(SolveOutput, PlainTable) {
  SolveReport r = sample_report();
  // Keeps only "a", which has a value, so the last line mentions no unknowns.
  r.variables.resize(1);
  r.variables[0].display_unit = "km";
  // The mark joins the state in one cell, "Output > Error", whose 14 characters set the width of
  // the Status column.
  r.variables[0].mark = "> Error";
  EXPECT_EQ(format_plain(r),
            "Variables\n"
            "  Status          Name  Value              Unit  Comment\n"
            "  Output > Error  a     .3000000000000000  km    π ≥ 3\n"
            "Rules\n"
            "  Row  Status         Rule\n"
            "  2    * Unsatisfied  a = \"quoted\"\tx\n"
            "Not solved: rule 2 not satisfied\n");
}

}  // namespace
}  // namespace calvox
