#include "app/table_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace calvox {
namespace {

using Kind = TableCell::Kind;

TableCell number(double x) { return {Kind::kNumber, 0, x}; }

// Two shown columns and a hidden one; a solved row, a row with a symbol and
// odd numbers, a failed row with its varied value and an outcome that needs
// quoting in CSV.
TableReport sample() {
  TableReport r;
  r.columns = {{"t", "", true, true}, {"E", "deg", false, true}, {"h", "m", false, false}};
  r.total_rows = 7;
  TableRow a;
  a.number = 1;
  a.outcome = TableRow::Outcome::kSolved;
  a.cells = {number(0.1), number(1.0 / 3), number(5)};
  TableRow b;
  b.number = 4;
  b.outcome = TableRow::Outcome::kSolved;
  b.symbols = {"red"};
  b.cells = {number(1e21), {Kind::kSymbol, 0, 0}, number(NAN)};
  TableRow c;
  c.number = 7;
  c.outcome = TableRow::Outcome::kNotSolved;
  c.detail = "not solved: rules 2, 3 not \"satisfied\"";
  c.cells = {number(-2.5e-8), {}, {}};
  TableRow d;
  d.number = 9;
  d.outcome = TableRow::Outcome::kInterrupted;
  d.detail = "interrupted";
  b.cells[0] = number(INFINITY);
  r.rows = {a, b, c, d};
  return r;
}

TEST(TableOutput, Csv) {
  EXPECT_EQ(format_table(sample(), TableFormat::kCsv),
            "row,t,E,outcome\n"
            "1,0.1,0.3333333333333333,solved\n"
            "4,inf,'red,solved\n"
            "7,-2.5e-8,,\"not solved: rules 2, 3 not \"\"satisfied\"\"\"\n"
            "9,,,interrupted\n");
}

TEST(TableOutput, TextAlignsTheColumns) {
  EXPECT_EQ(format_table(sample(), TableFormat::kText),
            "row        t             E [deg]  outcome\n"
            "  1      0.1  0.3333333333333333  solved\n"
            "  4      inf                'red  solved\n"
            "  7  -2.5e-8                      not solved: rules 2, 3 not \"satisfied\"\n"
            "  9                               interrupted\n");
}

TEST(TableOutput, JsonIsOneDocument) {
  const std::string text = format_table(sample(), TableFormat::kJson);
  const nlohmann::json doc = nlohmann::json::parse(text);
  EXPECT_EQ(doc["columns"].size(), 4u);
  EXPECT_EQ(doc["columns"][2]["name"], "E");
  EXPECT_EQ(doc["columns"][2]["unit"], "deg");
  EXPECT_EQ(doc["columns"][1]["varied"], true);
  EXPECT_EQ(doc["total_rows"], 7);
  EXPECT_EQ(doc["failed_rows"], 2);
  ASSERT_EQ(doc["rows"].size(), 4u);
  EXPECT_EQ(doc["rows"][0], nlohmann::json::parse("[1, 0.1, 0.3333333333333333, \"solved\"]"));
  EXPECT_EQ(doc["rows"][1][1], "inf");
  EXPECT_EQ(doc["rows"][1][2], "'red");
  EXPECT_EQ(doc["rows"][2][2], nullptr);
  EXPECT_EQ(doc["rows"][3][1], nullptr);
  // Full precision, in the shortest text.
  EXPECT_NE(text.find("[1, 0.1, 0.3333333333333333, \"solved\"]"), std::string::npos);

  TableReport none = sample();
  none.rows.clear();
  EXPECT_EQ(nlohmann::json::parse(format_table(none, TableFormat::kJson))["rows"].size(), 0u);
}

TableReport many_rows() {
  TableReport r = sample();
  const TableRow first = r.rows[0];
  r.rows.clear();
  for (int i = 1; i <= 5000; ++i) {
    TableRow row = first;
    row.number = i;
    row.cells[0] = number(i * 0.001);
    r.rows.push_back(row);
  }
  return r;
}

std::string joined(const std::vector<std::string>& pieces) {
  std::string text;
  for (const std::string& p : pieces) text += p;
  return text;
}

// Many rows are made in parts on several threads, joined in order.
TEST(TableOutput, ThreadsMakeTheSameText) {
  const TableReport r = many_rows();
  for (const TableFormat f : {TableFormat::kCsv, TableFormat::kJson})
    EXPECT_EQ(format_table(r, f, 7), format_table(r, f, 1));
}

// Lines made beforehand for some ranges, added out of order and leaving gaps
// (the first row, the middle, the end), give the same text as none made.
TEST(TableOutput, LinesMadeWhileSolvingMakeTheSameText) {
  const TableReport r = many_rows();
  for (const TableFormat f : {TableFormat::kCsv, TableFormat::kJson}) {
    TableRowTexts made(f);
    made.add(r, 3000, 4000);
    made.add(r, 1, 1000);
    made.add(r, 1000, 2500);
    EXPECT_EQ(joined(format_table_pieces(r, f, 1, &made)), format_table(r, f, 1));
    // Lines in another format are not used.
    TableRowTexts other(f == TableFormat::kCsv ? TableFormat::kJson : TableFormat::kCsv);
    other.add(r, 0, 5000);
    EXPECT_EQ(joined(format_table_pieces(r, f, 1, &other)), format_table(r, f, 1));
  }
}

}  // namespace
}  // namespace calvox
