#pragma once
// Printing a TableReport as aligned text, CSV or one JSON document.
//
// The columns are "row" (the row's number in the whole table), the shown
// variables in order and "outcome" ("solved", or the one line that says why
// not: TableRow::detail). A row that was not solved shows only its varied
// values, as typed. Numbers are written at full
// precision in their shortest text ("0.1", "1e-08"; "inf", "-inf" and "nan" for the others), in the
// column's unit; symbolic values as "'" and the name.
//
// - text: a header line ("name [unit]"), then one line per row; numbers
//   right-aligned, two blanks between columns, no trailing blanks.
// - csv: a header line of the names, then one line per row, each field
//   quoted when it holds a comma, a double quote or a line break (RFC 4180);
//   lines end in LF.
// - json: {"columns": [{"name", "unit", "varied"}...], "total_rows" and
//   "failed_rows" (the rows in the document, those not solved),
//   "table_rows" (the whole table's, whatever the shard), "rows": [[row,
//   values..., outcome]...]}; a value is a number, a string ("'name",
//   "inf", "-inf", "nan") or null.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/table_report.h"
#include "app/table_run.h"

namespace calvox {

enum class TableFormat { kText, kCsv, kJson };

// "calvox: ROWS of TOTAL rows, RATE rows/s, TIME left" on one line of a
// terminal, rewritten in place at most a few times a second and only once the
// table has run for a second; cleared at the end.
class TableProgress {
 public:
  using Clock = std::chrono::steady_clock;
  TableProgress(std::FILE* terminal, std::int64_t total, Clock::time_point start = Clock::now());
  // `rows` more rows are done by `now`.
  void advance(std::int64_t rows, Clock::time_point now = Clock::now());
  void clear();

 private:
  std::FILE* terminal_;
  std::int64_t total_;
  std::int64_t done_ = 0;
  Clock::time_point start_;
  Clock::time_point shown_{};
  bool showing_ = false;
};

// Writes a table as its rows come, in row order: the sink of run_table().
// CSV goes out row by row after its header; JSON's header holds the number
// of failed rows, so its rows are held (in a temporary file once they are
// many) until finish(); text sizes its columns from the header and the first
// `probe_rows` rows, holding those back, and a later value wider than its
// column widens the column from that row on (the row column is sized from
// the shard's last row number at once).
class TableWriter : public TableRowSink {
 public:
  // Takes the text in order; false when it could not be written.
  using Output = std::function<bool(std::string_view)>;
  static constexpr std::size_t kTextProbeRows = 10000;

  TableWriter(TableFormat format, Output out, std::size_t probe_rows = kTextProbeRows);
  ~TableWriter();
  TableWriter(const TableWriter&) = delete;
  TableWriter& operator=(const TableWriter&) = delete;

  bool begin(const TableReport& report) override;
  void format_row(const TableReport& report, std::size_t index, const TableRow& row,
                  std::string& out) const override;
  bool write_rows(std::string_view text, std::size_t count) override;
  // The text held back and the end of the table: false when it could not
  // be written (also when an earlier write failed).
  bool finish(const TableReport& report);
  // Shown on each write of rows, when set.
  TableProgress* progress = nullptr;

 private:
  bool put(std::string_view text);
  void lay_out_text(std::string_view cells, std::size_t count, std::string& out);
  bool release_text();
  bool spool(std::string_view text);

  TableFormat format_;
  Output out_;
  std::size_t probe_rows_;
  bool failed_ = false;
  std::vector<std::size_t> shown_;
  // Text: the header cells, the column widths, and the rows held back.
  std::vector<std::string> header_;
  std::vector<std::size_t> widths_;
  bool probing_ = true;
  std::string held_;
  std::size_t held_rows_ = 0;
  std::string line_;
  // JSON: the rows' text after what went to the temporary file.
  std::FILE* spool_ = nullptr;
};

// The whole table as one text (the rows of the report, all kept), laid out
// as TableWriter writes it with every row sized at once.
std::string format_table(const TableReport& report, TableFormat format);

// The text of a value as the table writes it ("" when empty).
std::string cell_text(const TableRow& row, const TableCell& cell);
// The outcome column's text.
std::string_view outcome_column_text(const TableRow& row);

}  // namespace calvox
