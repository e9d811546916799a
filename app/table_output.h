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

#include <string>
#include <vector>

#include "app/table_report.h"

namespace calvox {

enum class TableFormat { kText, kCsv, kJson };

// CSV and JSON are made on `jobs` threads (the same text whatever the number).
std::string format_table(const TableReport& report, TableFormat format, int jobs = 1);
// The same text in pieces to be written in order, so that a big table is not
// copied into one string first.
std::vector<std::string> format_table_pieces(const TableReport& report, TableFormat format,
                                             int jobs = 1);

// The text of a value as the table writes it ("" when empty).
std::string cell_text(const TableRow& row, const TableCell& cell);
// The outcome column's text.
std::string outcome_column_text(const TableRow& row);

}  // namespace calvox
