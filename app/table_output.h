#pragma once
// Printing a TableReport as aligned text, CSV or one JSON document.
//
// The columns are "row" (the row's number in the whole table), the shown
// variables in order and "outcome" ("solved", or the one line that says why
// not). A row that was not solved shows only its varied values. Numbers are written at full
// precision in their shortest text ("0.1", "1e-08"; "inf", "-inf" and "nan" for the others), in the
// column's unit; symbolic values as "'" and the name.
//
// - text: a header line ("name [unit]"), then one line per row; numbers
//   right-aligned, two blanks between columns, no trailing blanks.
// - csv: a header line of the names, then one line per row, each field
//   quoted when it holds a comma, a double quote or a line break (RFC 4180);
//   lines end in LF.
// - json: {"columns": [{"name", "unit", "varied"}...], "total_rows",
//   "failed_rows", "rows": [[row, values..., outcome]...]}; a value is a
//   number, a string ("'name", "inf", "-inf", "nan") or null.

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "app/table_report.h"

namespace calvox {

enum class TableFormat { kText, kCsv, kJson };

// CSV and JSON are made on `jobs` threads (the same text whatever the number).
std::string format_table(const TableReport& report, TableFormat format, int jobs = 1);
// The lines of rows made while the table is solved, by the threads that
// solved them (CSV and JSON; text lays its rows out by the widths of all of
// them). add() may be called from several threads at once.
class TableRowTexts {
 public:
  struct Range {
    std::size_t begin = 0, end = 0;  // rows [begin, end) of the report
    std::string text;
  };

  explicit TableRowTexts(TableFormat format) : format_(format) {}
  TableFormat format() const { return format_; }
  // Makes and keeps the lines of the report's rows [begin, end).
  void add(const TableReport& report, std::size_t begin, std::size_t end);
  // The ranges made so far, in row order; they are no longer kept.
  std::vector<Range> take();

 private:
  TableFormat format_;
  std::mutex mutex_;
  std::vector<Range> ranges_;
};

// The same text in pieces to be written in order, so that a big table is not
// copied into one string first. The lines of rows in `made` (when it has the
// same format) are taken from there; the others are made here.
std::vector<std::string> format_table_pieces(const TableReport& report, TableFormat format,
                                             int jobs = 1, TableRowTexts* made = nullptr);

// The text of a value as the table writes it ("" when empty).
std::string cell_text(const TableRow& row, const TableCell& cell);
// The outcome column's text.
std::string outcome_column_text(const TableRow& row);

}  // namespace calvox
