/*
 * Turns a finished TableReport into text, CSV or JSON. format_table_pieces() picks the writer:
 * text is laid out as a whole because its widths depend on all rows, while CSV and JSON put their
 * header in a first piece and let append_rows() add the rows. A row's CSV or JSON line depends
 * only on the report and the row's index, so rows can be written in separate ranges, on several
 * threads or earlier through TableRowTexts, and still join into the same text. TableRowTexts
 * guards its list of ranges with a mutex.
 */
#include "app/table_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/solve_output.h"

namespace calvox {

namespace {

// NaN and the infinities are settled first, so shortest_text() gets only finite numbers here. The
// sign of a NaN is not shown.
std::string number_text(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  return shortest_text(x);
}

// A finite number appended without a string of its own.
void append_number(std::string& out, double x) {
  char buf[kShortestTextCapacity];
  out.append(buf, shortest_chars(x, buf));
}

// The value as CSV writes it: numbers never need quotes.
void csv_value(std::string& out, const TableRow& row, const TableCell& cell);

// Counts the bytes that do not continue a UTF-8 character (10xxxxxx), so that "°C", three bytes
// long, counts as 2 when columns are aligned.
std::size_t glyphs(std::string_view s) {
  std::size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The indices serve both r.columns and row.cells, since the cells of a row include the hidden
// columns.
std::vector<std::size_t> shown_columns(const TableReport& r) {
  std::vector<std::size_t> shown;
  for (std::size_t i = 0; i < r.columns.size(); ++i)
    if (r.columns[i].shown) shown.push_back(i);
  return shown;
}

// ---- Text ----

std::string format_text(const TableReport& r) {
  const std::vector<std::size_t> shown = shown_columns(r);
  std::vector<std::vector<std::string>> lines;
  lines.reserve(r.rows.size() + 1);
  std::vector<std::string> header{"row"};
  for (const std::size_t c : shown) {
    const TableColumn& col = r.columns[c];
    header.push_back(col.unit.empty() ? col.name : col.name + " [" + col.unit + "]");
  }
  header.push_back("outcome");
  lines.push_back(std::move(header));
  for (const TableRow& row : r.rows) {
    std::vector<std::string> line{std::to_string(row.number)};
    // A row without cells still gets an empty string for each shown column, because the loops
    // below index n fields in every line.
    for (const std::size_t c : shown)
      line.push_back(row.cells.empty() ? std::string() : cell_text(row, row.cells[c]));
    line.push_back(outcome_column_text(row));
    lines.push_back(std::move(line));
  }
  const std::size_t n = shown.size() + 2;
  std::vector<std::size_t> widths(n, 0);
  for (const auto& line : lines)
    for (std::size_t i = 0; i < n; ++i) widths[i] = std::max(widths[i], glyphs(line[i]));
  std::string out;
  for (const auto& cells : lines) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
      const std::string& cell = cells[i];
      // Cannot wrap below zero, as widths[i] is the largest count in the column. With "row" as
      // header, row 1 gets a pad of 2.
      const std::size_t pad = widths[i] - glyphs(cell);
      // The outcome goes left, the values (and their headers) right.
      const bool left = i + 1 == n;
      if (i > 0) text += "  ";
      if (!left) text.append(pad, ' ');
      text += cell;
      if (left) text.append(pad, ' ');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += text;
    out += '\n';
  }
  return out;
}

// ---- CSV ----

void csv_field(std::string& out, std::string_view s) {
  // Blanks alone do not cause quoting. Inside quotes each double quote is doubled, so a "b"
  // becomes "a ""b""".
  if (s.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += s;
    return;
  }
  out += '"';
  for (const char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void csv_value(std::string& out, const TableRow& row, const TableCell& cell) {
  // Finite numbers skip the quoting test. A symbol may hold a comma, so it goes through
  // csv_field(); an empty cell adds nothing.
  if (cell.kind == TableCell::Kind::kNumber && std::isfinite(cell.number))
    append_number(out, cell.number);
  else
    csv_field(out, cell_text(row, cell));
}

void csv_rows(std::string& out, const TableReport& r, const std::vector<std::size_t>& shown,
              std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) {
    const TableRow& row = r.rows[i];
    out += std::to_string(row.number);
    for (const std::size_t c : shown) {
      // The comma is written even when the row has no cells, which keeps the number of fields
      // constant: with two shown columns, row 9 gives "9,,,interrupted".
      out += ',';
      if (!row.cells.empty()) csv_value(out, row, row.cells[c]);
    }
    out += ',';
    csv_field(out, outcome_column_text(row));
    out += '\n';
  }
}

// ---- JSON ----

void json_string(std::string& out, std::string_view s) {
  out += '"';
  for (const char c : s) {
    // Where char is signed, UTF-8 bytes would be negative and pass the test for control characters
    // below; as unsigned they are copied unchanged.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  out += '"';
}

void json_value(std::string& out, const TableRow& row, const TableCell& cell) {
  switch (cell.kind) {
    case TableCell::Kind::kEmpty: out += "null"; return;
    case TableCell::Kind::kSymbol: json_string(out, cell_text(row, cell)); return;
    case TableCell::Kind::kNumber:
      // JSON has no literal for infinity or NaN, so these become strings.
      if (std::isfinite(cell.number))
        append_number(out, cell.number);
      else
        json_string(out, number_text(cell.number));
      return;
  }
}

void json_rows(std::string& out, const TableReport& r, const std::vector<std::size_t>& shown,
               std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) {
    const TableRow& row = r.rows[i];
    // The separator leads the row and depends on its index in the whole report, not on begin. A
    // range that starts at row 1 therefore opens with a comma and fits behind the piece before it.
    out += i == 0 ? "\n    [" : ",\n    [";
    out += std::to_string(row.number);
    for (const std::size_t c : shown) {
      out += ", ";
      if (row.cells.empty())
        out += "null";
      else
        json_value(out, row, row.cells[c]);
    }
    out += ", ";
    json_string(out, outcome_column_text(row));
    out += ']';
  }
}

// The lines of the rows [begin, end) in CSV or JSON.
void write_rows(std::string& out, const TableReport& r, TableFormat format,
                const std::vector<std::size_t>& shown, std::size_t begin, std::size_t end) {
  if (format == TableFormat::kJson)
    json_rows(out, r, shown, begin, end);
  else
    csv_rows(out, r, shown, begin, end);
}

// The rows' lines as pieces after those so far. Ranges already made are
// taken as they are and the rest is made here; with none made, the rows are
// made in `jobs` contiguous parts at once. Joined, the pieces are the text one
// part makes.
void append_rows(std::vector<std::string>& pieces, const TableReport& r, TableFormat format,
                 const std::vector<std::size_t>& shown, int jobs, TableRowTexts* made) {
  const std::size_t n = r.rows.size();
  if (made) {
    std::size_t at = 0;
    // Ranges must not overlap, or their rows would appear twice. With [1, 1000), [1000, 2500) and
    // [3000, 4000) of 5000 rows, the gaps written here are row 0, 2500 to 3000 and 4000 to 5000.
    for (TableRowTexts::Range& range : made->take()) {
      if (range.begin > at) write_rows(pieces.emplace_back(), r, format, shown, at, range.begin);
      pieces.push_back(std::move(range.text));
      at = range.end;
    }
    if (at < n) write_rows(pieces.emplace_back(), r, format, shown, at, n);
    // An empty last piece takes the closing text of JSON, so no large piece has to grow for it.
    pieces.emplace_back();
    return;
  }
  // One part per full 1000 rows at most: 5000 rows with 7 jobs make 5 parts. A jobs value below 1
  // is raised before the cast, which would turn a negative one into a huge count.
  const std::size_t parts = std::min<std::size_t>(static_cast<std::size_t>(std::max(1, jobs)),
                                                  std::max<std::size_t>(1, n / 1000));
  if (parts <= 1) {
    // A single part continues the header's piece, so pieces must not be empty on entry.
    write_rows(pieces.back(), r, format, shown, 0, n);
    return;
  }
  // Each part takes its room at once, from the size of the first rows.
  std::string probe;
  const std::size_t probed = std::min<std::size_t>(n, 64);
  write_rows(probe, r, format, shown, 0, probed);
  // More than one part means at least 2000 rows, so probed is 64 and never zero.
  const std::size_t per_row = probe.size() / probed + 1;
  const std::size_t first = pieces.size();
  // All pieces exist before the threads start, because a later resize could move the strings they
  // write to. The one extra piece stays empty for the closing text.
  pieces.resize(first + parts + 1);
  std::vector<std::thread> threads;
  for (std::size_t p = 0; p < parts; ++p)
    threads.emplace_back([&, p] {
      // Neighbouring parts compute the same bound, so no row is lost or doubled: 5000 rows in 3
      // parts split at 1666 and 3333.
      const std::size_t begin = n * p / parts, end = n * (p + 1) / parts;
      std::string& text = pieces[first + p];
      // A quarter more than the estimate, since later rows may be longer than those probed; the
      // string still grows if needed.
      text.reserve(per_row * (end - begin) * 5 / 4);
      write_rows(text, r, format, shown, begin, end);
    });
  for (std::thread& t : threads) t.join();
}

std::vector<std::string> format_csv(const TableReport& r, int jobs, TableRowTexts* made) {
  const std::vector<std::size_t> shown = shown_columns(r);
  std::string out = "row";
  for (const std::size_t c : shown) {
    out += ',';
    csv_field(out, r.columns[c].name);
  }
  out += ",outcome\n";
  std::vector<std::string> pieces{std::move(out)};
  append_rows(pieces, r, TableFormat::kCsv, shown, jobs, made);
  return pieces;
}

std::vector<std::string> format_json(const TableReport& r, int jobs, TableRowTexts* made) {
  const std::vector<std::size_t> shown = shown_columns(r);
  std::string out = "{\n  \"columns\": [\n    {\"name\": \"row\"},\n";
  for (const std::size_t c : shown) {
    const TableColumn& col = r.columns[c];
    out += "    {\"name\": ";
    json_string(out, col.name);
    out += ", \"unit\": ";
    json_string(out, col.unit);
    out += col.varied ? ", \"varied\": true},\n" : ", \"varied\": false},\n";
  }
  out += "    {\"name\": \"outcome\"}\n  ],\n";
  out += "  \"total_rows\": " + std::to_string(r.total_rows) + ",\n";
  out += "  \"failed_rows\": " + std::to_string(r.failed_rows()) + ",\n";
  out += "  \"rows\": [";
  std::vector<std::string> pieces{std::move(out)};
  append_rows(pieces, r, TableFormat::kJson, shown, jobs, made);
  // The last piece is the header's own for a small table, else the empty one left by
  // append_rows(). Without rows the array closes at once as "[]".
  pieces.back() += r.rows.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return pieces;
}

}  // namespace

std::string cell_text(const TableRow& row, const TableCell& cell) {
  switch (cell.kind) {
    case TableCell::Kind::kEmpty: return {};
    case TableCell::Kind::kNumber: return number_text(cell.number);
    // The index refers to this row's own symbols, so a cell must be read with the row it belongs
    // to.
    case TableCell::Kind::kSymbol: return "'" + row.symbols[cell.symbol];
  }
  return {};
}

std::string outcome_column_text(const TableRow& row) {
  return row.solved() ? "solved" : row.detail;
}

void TableRowTexts::add(const TableReport& report, std::size_t begin, std::size_t end) {
  Range range{begin, end, {}};
  // The lines are made before the lock is taken, so threads wait only for the push. Rows must be
  // final by now, as their text is not made again.
  write_rows(range.text, report, format_, shown_columns(report), begin, end);
  const std::lock_guard<std::mutex> lock(mutex_);
  ranges_.push_back(std::move(range));
}

std::vector<TableRowTexts::Range> TableRowTexts::take() {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Range> ranges = std::move(ranges_);
  // A moved-from vector has no specified content, so it is emptied explicitly. The sort then
  // undoes the order in which threads finished, which append_rows() relies on.
  ranges_.clear();
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.begin < b.begin; });
  return ranges;
}

std::vector<std::string> format_table_pieces(const TableReport& report, TableFormat format,
                                             int jobs, TableRowTexts* made) {
  // Ranges in another format are ignored and stay in made.
  if (made && made->format() != format) made = nullptr;
  switch (format) {
    case TableFormat::kText: return {format_text(report)};
    case TableFormat::kCsv: return format_csv(report, jobs, made);
    case TableFormat::kJson: return format_json(report, jobs, made);
  }
  return {};
}

std::string format_table(const TableReport& report, TableFormat format, int jobs) {
  const std::vector<std::string> pieces = format_table_pieces(report, format, jobs);
  std::size_t size = 0;
  for (const std::string& p : pieces) size += p.size();
  std::string text;
  text.reserve(size);
  for (const std::string& p : pieces) text += p;
  return text;
}

}  // namespace calvox
