#include "app/table_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "eval/shortest_digits.h"

namespace calvox {
namespace {

using Kind = TableCell::Kind;

TableCell number(double x) {
  TableCell c;
  c.kind = Kind::kNumber;
  c.number = x;
  return c;
}

TableCell symbol(std::uint32_t index) {
  TableCell c;
  c.kind = Kind::kSymbol;
  c.symbol = index;
  return c;
}

// Shard 1/3 of a table of 12 rows: two shown columns and a hidden one; a
// solved row, a row with a symbol and odd numbers, a failed row with its
// varied value and an outcome that needs quoting in CSV, an interrupted row
// with its varied value.
TableReport sample() {
  TableReport r;
  r.columns = {{"t", "", true, true}, {"E", "deg", false, true}, {"h", "m", false, false}};
  r.table_rows = 12;
  TableRow a;
  a.number = 1;
  a.outcome = TableRow::Outcome::kSolved;
  a.cells = {number(0.1), number(1.0 / 3), number(5)};
  TableRow b;
  b.number = 4;
  b.outcome = TableRow::Outcome::kSolved;
  b.symbols = {"red"};
  b.cells = {number(1e21), symbol(0), number(NAN)};
  TableRow c;
  c.number = 7;
  c.outcome = TableRow::Outcome::kNotSolved;
  c.detail = "not solved: rules 2, 3 not \"satisfied\"";
  c.cells = {number(-2.5e-8), {}, {}};
  TableRow d;
  d.number = 10;
  d.outcome = TableRow::Outcome::kInterrupted;
  d.detail = "interrupted";
  d.cells = {number(0.9), {}, {}};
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
            "10,0.9,,interrupted\n");
}

// A cell that carries its number's shortest digits is written as one that
// does not, in every format.
TEST(TableOutput, DigitsCarriedWithTheNumber) {
  TableReport plain, carried;
  plain.columns = carried.columns = {{"x", "", true, true}};
  const double xs[] = {0.0,      -0.0,
                       0.1,      -1.0 / 3,
                       1e21,     999999999999999900000.0,
                       1e-7,     1.5e-6,
                       123.25,   5e-324,
                       -2.5e300, 123456789012345680.0,
                       7e-12,    96.95621119332799};
  std::int64_t n = 0;
  for (const double x : xs) {
    TableRow row;
    row.number = ++n;
    row.outcome = TableRow::Outcome::kSolved;
    row.cells = {number(x)};
    plain.rows.push_back(row);
    ShortestDigits d;
    ASSERT_TRUE(shortest_digits(x, d));
    row.cells[0].digits = d.digits;
    row.cells[0].digit_count = static_cast<std::int8_t>(d.count);
    row.cells[0].digit_exponent = static_cast<std::int16_t>(d.exponent);
    carried.rows.push_back(row);
  }
  for (const TableFormat f : {TableFormat::kCsv, TableFormat::kText, TableFormat::kJson})
    EXPECT_EQ(format_table(carried, f), format_table(plain, f));
  EXPECT_NE(format_table(plain, TableFormat::kCsv).find("\n2,-0,solved\n"), std::string::npos);
}

TEST(TableOutput, TextAlignsTheColumns) {
  EXPECT_EQ(format_table(sample(), TableFormat::kText),
            "row        t             E [deg]  outcome\n"
            "  1      0.1  0.3333333333333333  solved\n"
            "  4      inf                'red  solved\n"
            "  7  -2.5e-8                      not solved: rules 2, 3 not \"satisfied\"\n"
            " 10      0.9                      interrupted\n");
}

TEST(TableOutput, JsonIsOneDocument) {
  const std::string text = format_table(sample(), TableFormat::kJson);
  const nlohmann::json doc = nlohmann::json::parse(text);
  EXPECT_EQ(doc["columns"].size(), 4u);
  EXPECT_EQ(doc["columns"][2]["name"], "E");
  EXPECT_EQ(doc["columns"][2]["unit"], "deg");
  EXPECT_EQ(doc["columns"][1]["varied"], true);
  // The shard's rows and failures, and the whole table's size.
  EXPECT_EQ(doc["total_rows"], 4);
  EXPECT_EQ(doc["failed_rows"], 2);
  EXPECT_EQ(doc["table_rows"], 12);
  ASSERT_EQ(doc["rows"].size(), 4u);
  EXPECT_EQ(doc["rows"][0], nlohmann::json::parse("[1, 0.1, 0.3333333333333333, \"solved\"]"));
  EXPECT_EQ(doc["rows"][1][1], "inf");
  EXPECT_EQ(doc["rows"][1][2], "'red");
  EXPECT_EQ(doc["rows"][2][2], nullptr);
  EXPECT_EQ(doc["rows"][3], nlohmann::json::parse("[10, 0.9, null, \"interrupted\"]"));
  // Full precision, in the shortest text.
  EXPECT_NE(text.find("[1, 0.1, 0.3333333333333333, \"solved\"]"), std::string::npos);

  TableReport none = sample();
  none.rows.clear();
  EXPECT_EQ(nlohmann::json::parse(format_table(none, TableFormat::kJson))["rows"].size(), 0u);
}

TableReport many_rows(int n) {
  TableReport r = sample();
  const TableRow first = r.rows[0];
  r.rows.clear();
  for (int i = 1; i <= n; ++i) {
    TableRow row = first;
    row.number = i;
    row.cells[0] = number(i * 0.001);
    r.rows.push_back(row);
  }
  return r;
}

// Writes the report's rows through a writer in blocks of 1, 2, 3, ... rows;
// false when the writer gave up.
bool stream(const TableReport& r, TableWriter& writer) {
  if (!writer.begin(r)) return false;
  std::string text;
  std::size_t step = 1;
  for (std::size_t i = 0; i < r.rows.size(); i += step++) {
    text.clear();
    const std::size_t end = std::min(r.rows.size(), i + step);
    for (std::size_t k = i; k < end; ++k) writer.format_row(r, k, r.rows[k], text);
    if (!writer.write_rows(text, end - i)) return false;
  }
  return writer.finish(r);
}

// Rows written block by block give the text of the whole table (JSON past
// the rows it holds in memory, text within the rows it sizes its columns by).
TEST(TableOutput, RowsStreamedInBlocksMakeTheSameText) {
  const TableReport r = many_rows(30000);
  for (const TableFormat f : {TableFormat::kCsv, TableFormat::kJson, TableFormat::kText}) {
    std::string text;
    TableWriter writer(
        f,
        [&](std::string_view piece) {
          text += piece;
          return true;
        },
        40000);
    ASSERT_TRUE(stream(r, writer));
    EXPECT_EQ(text, format_table(r, f)) << static_cast<int>(f);
  }
}

// Past its first rows (here one), text widens a column from the row that needs it on;
// the row column is as wide as the last row number from the start.
TEST(TableOutput, TextPastItsFirstRowsWidensColumnsFromThere) {
  TableReport r = many_rows(4);
  r.rows[3].number = 1000;
  r.last_row_number = 1000;
  r.rows[2].cells[0] = number(123456.5);
  std::string text;
  TableWriter writer(
      TableFormat::kText,
      [&](std::string_view piece) {
        text += piece;
        return true;
      },
      1);
  ASSERT_TRUE(stream(r, writer));
  EXPECT_EQ(text,
            " row      t             E [deg]  outcome\n"
            "   1  0.001  0.3333333333333333  solved\n"
            "   2  0.002  0.3333333333333333  solved\n"
            "   3  123456.5  0.3333333333333333  solved\n"
            "1000     0.004  0.3333333333333333  solved\n");
}

// An output that cannot be written stops the rows and fails the end.
TEST(TableOutput, AClosedOutputStopsTheWriter) {
  const TableReport r = many_rows(50);
  for (const TableFormat f : {TableFormat::kCsv, TableFormat::kText}) {
    int writes = 0;
    TableWriter writer(
        f, [&](std::string_view) { return ++writes < 2; }, 10);
    EXPECT_FALSE(stream(r, writer));
    EXPECT_EQ(writes, 2) << static_cast<int>(f);
  }
}

// Nothing in the first second; then the line in place, at most four times a
// second; cleared at the end.
TEST(TableOutput, ProgressShowsAfterASecond) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* terminal = open_memstream(&data, &size);
  ASSERT_NE(terminal, nullptr);
  using namespace std::chrono_literals;
  const TableProgress::Clock::time_point start{};
  TableProgress progress(terminal, 1000, start);
  progress.advance(100, start + 500ms);
  std::fflush(terminal);
  EXPECT_EQ(size, 0u);
  progress.advance(400, start + 1500ms);
  progress.advance(100, start + 1600ms);  // too soon after the last
  progress.advance(100, start + 2000ms);
  progress.clear();
  std::fclose(terminal);
  EXPECT_EQ(std::string(data, size),
            "\rcalvox: 500 of 1000 rows, 333 rows/s, 2 s left\033[K"
            "\rcalvox: 700 of 1000 rows, 350 rows/s, 1 s left\033[K"
            "\r\033[K");
  std::free(data);
}

}  // namespace
}  // namespace calvox
