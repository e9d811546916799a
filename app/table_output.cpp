/*
 * Turns table rows into aligned text, CSV or JSON in two stages: format_row() renders one row into
 * the caller's string, and write_rows() takes blocks of such rows in order and passes them on or
 * holds them back. begin() has to come first, because it settles which columns are shown and, for
 * text, the header and starting widths. finish() has to come last, because held text rows, and the
 * whole JSON document, go out only there. A failed write is remembered in failed_, after which
 * nothing more is sent to the output. format_table() drives the same path into a string.
 */
#include "app/table_output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/solve_output.h"
#include "eval/shortest_digits.h"

namespace calvox {

namespace {

// JSON rows held in memory before they go to the temporary file.
constexpr std::size_t kHeldJson = std::size_t{1} << 20;

// The sign of a NaN is dropped, while infinities keep theirs.
std::string number_text(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  return shortest_text(x);
}

// A row's text, gathered in a buffer of its own and appended to the string
// in few pieces: a character or a number costs a store, not a string's
// checks.
class RowText {
 public:
  // The string lags behind until a flush or the destructor, so nothing else should read it or
  // append to it while this object lives. Copying is disabled because two copies would each flush
  // the same characters.
  explicit RowText(std::string& out) : out_(out) {}
  ~RowText() { flush(); }
  RowText(const RowText&) = delete;
  RowText& operator=(const RowText&) = delete;

  // Room for `n` characters (n at most kRoom), to be taken by commit().
  char* room(std::size_t n) {
    // The pointer holds only until the next append, which may flush and start the buffer again.
    // Fewer characters than asked for may be committed.
    if (length_ + n > kRoom) flush();
    return buffer_ + length_;
  }
  void commit(std::size_t n) { length_ += n; }
  RowText& operator+=(char c) {
    *room(1) = c;
    ++length_;
    return *this;
  }
  RowText& operator+=(std::string_view s) {
    // Text longer than half the buffer goes straight to the string, after a flush that keeps the
    // order: 600 characters bypass the buffer, 512 are copied into it.
    if (s.size() > kRoom / 2) {
      flush();
      out_ += s;
    } else {
      std::memcpy(room(s.size()), s.data(), s.size());
      length_ += s.size();
    }
    return *this;
  }

 private:
  // Must cover the largest room() request: a comma plus kShortestTextCapacity, or a copied string
  // of up to half this size.
  static constexpr std::size_t kRoom = 1024;
  void flush() {
    if (length_ == 0) return;
    out_.append(buffer_, length_);
    length_ = 0;
  }
  std::string& out_;
  std::size_t length_ = 0;
  char buffer_[kRoom];
};

// A finite number appended without a string of its own.
void append_number(std::string& out, double x) {
  char buf[kShortestTextCapacity];
  out.append(buf, shortest_chars(x, buf));
}
// The text of a finite number's cell into `at` (kShortestTextCapacity
// characters), from its digits where they were worked out; its length.
std::size_t number_chars(const TableCell& cell, char* at) {
  // A digit count of 0 means that the cell carries no digits, so they are worked out from the
  // number. Both ways must give the same text.
  if (cell.digit_count == 0) return shortest_chars(cell.number, at);
  ShortestDigits d;
  d.digits = cell.digits;
  d.count = cell.digit_count;
  d.exponent = cell.digit_exponent;
  // The carried digits have no sign of their own. signbit() also sees the sign of negative zero,
  // which a comparison with 0 would miss, so -0.0 is written as -0.
  d.negative = std::signbit(cell.number);
  return shortest_chars(d, at);
}
void append_number(RowText& out, const TableCell& cell) {
  out.commit(number_chars(cell, out.room(kShortestTextCapacity)));
}

void append_integer(std::string& out, std::int64_t n) {
  // The longest 64-bit value, the most negative one, takes 20 characters, so to_chars cannot run
  // out of room.
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
  out.append(buf, static_cast<std::size_t>(end - buf));
}
void append_integer(RowText& out, std::int64_t n) {
  char* at = out.room(24);
  if (n >= 0 && n < 100000000) {
    // Eight digits at once, the leading zeros shifted out.
    const int count = decimal_digit_count(static_cast<std::uint64_t>(n));
    // The first digit sits in the lowest byte, so shifting right drops leading zeros: 42 is
    // 00000042 with a count of 2, and a shift of 48 bits leaves 42 at the front. This relies on
    // little-endian byte order and on a count of at least 1, as a shift by 64 bits is undefined.
    const std::uint64_t word = eight_digits(static_cast<std::uint32_t>(n)) >> (8 * (8 - count));
    // All eight bytes are stored, but only the digits are committed; the next append overwrites
    // the rest.
    std::memcpy(at, &word, 8);
    out.commit(static_cast<std::size_t>(count));
    return;
  }
  out.commit(static_cast<std::size_t>(std::to_chars(at, at + 24, n).ptr - at));
}

// Counts UTF-8 code points by skipping continuation bytes (binary 10xxxxxx), so a two-byte letter
// widens a column by one, not two.
std::size_t glyphs(std::string_view s) {
  std::size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// A non-finite number or a symbol, the only values whose text is a string.
template <class Out>
void append_cell_text(Out& out, const TableRow& row, const TableCell& cell) {
  switch (cell.kind) {
    case TableCell::Kind::kEmpty: return;
    case TableCell::Kind::kNumber:
      // Only the RowText version uses digits carried in the cell; the std::string version works
      // them out from the number.
      if (!std::isfinite(cell.number))
        out += number_text(cell.number);
      else if constexpr (std::is_same_v<Out, RowText>)
        append_number(out, cell);
      else
        append_number(out, cell.number);
      return;
    case TableCell::Kind::kSymbol:
      // The apostrophe keeps a symbol apart from a number's text: a symbol named inf is written
      // 'inf, infinity is written inf.
      out += '\'';
      out += row.symbols[cell.symbol];
      return;
  }
}

// ---- CSV ----

template <class Out>
void csv_field(Out& out, std::string_view s) {
  bool quoted = false;
  for (const char c : s) quoted |= c == ',' || c == '"' || c == '\r' || c == '\n';
  if (!quoted) {
    out += s;
    return;
  }
  out += '"';
  for (const char c : s) {
    // A quote inside a quoted field is doubled: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// Numbers never need quotes.
void csv_value(RowText& out, const TableRow& row, const TableCell& cell) {
  // Other cells pass through csv_field() because a symbol's name may hold a comma or a quote; an
  // empty cell adds nothing.
  if (cell.kind == TableCell::Kind::kNumber && std::isfinite(cell.number))
    append_number(out, cell);
  else
    csv_field(out, cell_text(row, cell));
}

// ---- JSON ----

template <class Out>
void json_string(Out& out, std::string_view s) {
  out += '"';
  for (const char c : s) {
    // Unsigned, so that bytes from 0x80 up do not count as control characters. They are copied
    // unchanged, which means the document is valid UTF-8 only if the input is.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += std::string_view(buf);
    } else {
      out += c;
    }
  }
  out += '"';
}

void json_value(RowText& out, const TableRow& row, const TableCell& cell) {
  switch (cell.kind) {
    case TableCell::Kind::kEmpty: out += "null"; return;
    case TableCell::Kind::kSymbol: json_string(out, cell_text(row, cell)); return;
    case TableCell::Kind::kNumber:
      // JSON has no literal for infinity or NaN, so these become strings.
      if (std::isfinite(cell.number))
        append_number(out, cell);
      else
        json_string(out, number_text(cell.number));
      return;
  }
}

}  // namespace

// ---- Progress -----------------------------------------------------------------

TableProgress::TableProgress(std::FILE* terminal, std::int64_t total, Clock::time_point start)
    : terminal_(terminal), total_(total), start_(start) {}

void TableProgress::advance(std::int64_t rows, Clock::time_point now) {
  // Counted even when nothing is printed, so the next line shown includes the rows of skipped
  // calls.
  done_ += rows;
  if (now - start_ < std::chrono::seconds(1) || now - shown_ < std::chrono::milliseconds(250))
    return;
  shown_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  // The time check above guarantees at least one second here, so this never divides by zero. For
  // 500 of 1000 rows after 1.5 s the rate is 333 rows/s, and the 1.5 s left print as 2.
  const double rate = static_cast<double>(done_) / seconds;
  const double left = rate > 0 ? static_cast<double>(total_ - done_) / rate : 0;
  // The carriage return goes back to the start of the line, and the closing escape erases what a
  // longer earlier line left behind. With no newline, the flush below is what brings it to the
  // screen.
  std::fprintf(terminal_, "\rcalvox: %lld of %lld rows, %.0f rows/s, %.0f s left\033[K",
               static_cast<long long>(done_), static_cast<long long>(total_), rate, left);
  std::fflush(terminal_);
  showing_ = true;
}

void TableProgress::clear() {
  // A run too short to have shown progress leaves no escape codes on the terminal.
  if (!showing_) return;
  std::fputs("\r\033[K", terminal_);
  std::fflush(terminal_);
  showing_ = false;
}

// ---- The writer -----------------------------------------------------------------

TableWriter::TableWriter(TableFormat format, Output out, std::size_t probe_rows)
    : format_(format), out_(std::move(out)), probe_rows_(probe_rows) {}

// Closing the temporary file also deletes it. Rows still held are not written here; that takes
// finish().
TableWriter::~TableWriter() {
  if (spool_) std::fclose(spool_);
}

bool TableWriter::put(std::string_view text) {
  // Empty text never reaches the output, and after one failure the output is not called again.
  if (!failed_ && !text.empty() && !out_(text)) failed_ = true;
  return !failed_;
}

bool TableWriter::begin(const TableReport& r) {
  // These indices are used for both the report's columns and a row's cells, so a row with any
  // cells needs one for every column, hidden ones included.
  shown_.clear();
  for (std::size_t i = 0; i < r.columns.size(); ++i)
    if (r.columns[i].shown) shown_.push_back(i);
  std::string out;
  switch (format_) {
    case TableFormat::kText: {
      header_ = {"row"};
      for (const std::size_t c : shown_) {
        const TableColumn& col = r.columns[c];
        header_.push_back(col.unit.empty() ? col.name : col.name + " [" + col.unit + "]");
      }
      header_.emplace_back("outcome");
      widths_.assign(header_.size(), 0);
      for (std::size_t i = 0; i < header_.size(); ++i) widths_[i] = glyphs(header_[i]);
      // Row numbers grow with the row: the last one is the widest.
      append_integer(out, r.last_row_number);
      // Digits are single bytes, so the size is the width: last row 1000 gives 4, against 3 for
      // the heading. Without a positive last row number the column is sized from the rows alone.
      if (r.last_row_number > 0) widths_[0] = std::max(widths_[0], out.size());
      return true;
    }
    case TableFormat::kCsv:
      out = "row";
      for (const std::size_t c : shown_) {
        out += ',';
        csv_field(out, r.columns[c].name);
      }
      out += ",outcome\n";
      return put(out);
    case TableFormat::kJson: return true;
  }
  return true;
}

// Changes nothing in the writer: it reads only format_ and shown_, so formatting can be done apart
// from writing as long as the texts are joined in row order. The text is complete once the
// function returns and the RowText is destroyed.
void TableWriter::format_row(const TableReport&, std::size_t index, const TableRow& row,
                             std::string& text) const {
  RowText out(text);
  switch (format_) {
    case TableFormat::kText:
      // The cells, each ended by a NUL, for the layout.
      append_integer(out, row.number);
      out += '\0';
      for (const std::size_t c : shown_) {
        // The NUL is added even without a value, because lay_out_text() finds rows purely by
        // counting cells, as many as the header has.
        if (!row.cells.empty()) append_cell_text(out, row, row.cells[c]);
        out += '\0';
      }
      out += outcome_column_text(row);
      out += '\0';
      return;
    case TableFormat::kCsv:
      append_integer(out, row.number);
      for (const std::size_t c : shown_) {
        // A row without cells still gets a comma per shown column, which keeps the outcome in its
        // place.
        if (row.cells.empty()) {
          out += ',';
          continue;
        }
        const TableCell& cell = row.cells[c];
        if (cell.kind == TableCell::Kind::kNumber && std::isfinite(cell.number)) {
          // One request covers the comma and the number, so the buffer is checked once per cell.
          char* at = out.room(1 + kShortestTextCapacity);
          *at = ',';
          out.commit(1 + number_chars(cell, at + 1));
        } else {
          out += ',';
          csv_value(out, row, cell);
        }
      }
      // The common outcome needs no scan for quotes; its text with comma and line feed is exactly
      // 8 characters.
      if (row.solved()) {
        std::memcpy(out.room(8), ",solved\n", 8);
        out.commit(8);
        return;
      }
      out += ',';
      csv_field(out, outcome_column_text(row));
      out += '\n';
      return;
    case TableFormat::kJson:
      // The comma comes before every row but the first, so the list has no trailing comma. index
      // must therefore be the row's position in this output, not its number in the table.
      out += index == 0 ? "\n    [" : ",\n    [";
      append_integer(out, row.number);
      for (const std::size_t c : shown_) {
        out += ", ";
        if (row.cells.empty())
          out += "null";
        else
          json_value(out, row, row.cells[c]);
      }
      out += ", ";
      json_string(out, outcome_column_text(row));
      out += ']';
      return;
  }
}

// The lines of `count` rows of NUL-ended cells: values (and their headers)
// right-aligned, the outcome left, two blanks between, no trailing blanks.
void TableWriter::lay_out_text(std::string_view cells, std::size_t count, std::string& out) {
  const std::size_t n = widths_.size();
  std::string_view line[64];
  std::vector<std::string_view> wide;
  // Up to 64 columns use the array on the stack; beyond that the vector is sized first and its
  // storage used.
  std::string_view* row = n <= 64 ? line : (wide.resize(n), wide.data());
  std::size_t at = 0;
  for (std::size_t r = 0; r < count; ++r) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t end = cells.find('\0', at);
      row[i] = cells.substr(at, end - at);
      at = end + 1;
      // Widths only grow, and a row is laid out right after it is measured, so a wider value moves
      // this row and later ones but not those above. It also keeps the subtraction for pad from
      // going below zero.
      widths_[i] = std::max(widths_[i], glyphs(row[i]));
    }
    const std::size_t start = out.size();
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t pad = widths_[i] - glyphs(row[i]);
      const bool left = i + 1 == n;
      if (i > 0) out += "  ";
      if (!left) out.append(pad, ' ');
      out += row[i];
    }
    while (out.size() > start && out.back() == ' ') out.pop_back();
    out += '\n';
  }
}

bool TableWriter::release_text() {
  // Cleared first, so later blocks are laid out at once and finish() does not release a second
  // time.
  probing_ = false;
  // The widths of every row held, then the header and those rows.
  const std::size_t n = widths_.size();
  std::size_t at = 0;
  // All held rows are measured before the first line is laid out; otherwise the header and early
  // rows would miss the width of later values.
  for (std::size_t r = 0; r < held_rows_; ++r)
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t end = held_.find('\0', at);
      widths_[i] = std::max(widths_[i], glyphs(std::string_view(held_).substr(at, end - at)));
      at = end + 1;
    }
  std::string header;
  for (const std::string& cell : header_) {
    header += cell;
    header += '\0';
  }
  line_.clear();
  lay_out_text(header, 1, line_);
  lay_out_text(held_, held_rows_, line_);
  // Swapping with an empty string gives the memory back, which clear() need not do; text rows are
  // not held again.
  std::string().swap(held_);
  held_rows_ = 0;
  return put(line_);
}

bool TableWriter::spool(std::string_view text) {
  // Created on first use, so a table that stays below kHeldJson needs no file.
  if (!spool_) spool_ = std::tmpfile();
  if (!spool_ || std::fwrite(text.data(), 1, text.size(), spool_) != text.size()) failed_ = true;
  return !failed_;
}

bool TableWriter::write_rows(std::string_view text, std::size_t count) {
  if (failed_) return false;
  if (progress) progress->advance(static_cast<std::int64_t>(count));
  switch (format_) {
    case TableFormat::kText:
      if (probing_) {
        held_ += text;
        held_rows_ += count;
        // Blocks are held whole, so more rows than the limit may be measured: with a limit of
        // 10000 and blocks of 4096 rows, the third block releases 12288.
        return held_rows_ < probe_rows_ || release_text();
      }
      line_.clear();
      lay_out_text(text, count, line_);
      return put(line_);
    case TableFormat::kCsv: return put(text);
    case TableFormat::kJson:
      held_ += text;
      if (held_.size() < kHeldJson) return true;
      if (!spool(held_)) return false;
      // What was held is now in the file, so the file always has the earlier rows and held_ the
      // later ones. finish() depends on that order.
      held_.clear();
      return true;
  }
  return true;
}

bool TableWriter::finish(const TableReport& r) {
  if (progress) progress->clear();
  if (failed_) return false;
  switch (format_) {
    // Still probing means that the table was short, or had no rows at all; the header is then
    // written here too.
    case TableFormat::kText: return !probing_ || release_text();
    case TableFormat::kCsv: return true;
    case TableFormat::kJson: break;
  }
  std::string out = "{\n  \"columns\": [\n    {\"name\": \"row\"},\n";
  for (const std::size_t c : shown_) {
    const TableColumn& col = r.columns[c];
    out += "    {\"name\": ";
    json_string(out, col.name);
    out += ", \"unit\": ";
    json_string(out, col.unit);
    // Each entry can end in a comma because the outcome column always follows.
    out += col.varied ? ", \"varied\": true},\n" : ", \"varied\": false},\n";
  }
  out += "    {\"name\": \"outcome\"}\n  ],\n";
  // The shard's rows and failures, and the whole table's size beside them.
  out += "  \"total_rows\": " + std::to_string(r.row_count()) + ",\n";
  out += "  \"failed_rows\": " + std::to_string(r.failed_rows()) + ",\n";
  out += "  \"table_rows\": " + std::to_string(r.table_rows) + ",\n";
  out += "  \"rows\": [";
  if (!put(out)) return false;
  if (spool_) {
    // C requires a flush or a repositioning between writing and reading the same stream; the seek
    // also starts the reading at the first row.
    if (std::fflush(spool_) != 0 || std::fseek(spool_, 0, SEEK_SET) != 0) return false;
    std::string chunk(std::size_t{1} << 16, '\0');
    while (const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), spool_))
      if (!put(std::string_view(chunk).substr(0, got))) return false;
    // fread returns 0 at the end of the file and on an error alike, and only this check tells them
    // apart.
    if (std::ferror(spool_)) return false;
  }
  if (!put(held_)) return false;
  // With no rows the bracket closes directly, giving an empty array.
  return put(r.row_count() == 0 ? "]\n}\n" : "\n  ]\n}\n");
}

std::string format_table(const TableReport& report, TableFormat format) {
  std::string text;
  TableWriter writer(
      format,
      [&](std::string_view piece) {
        text += piece;
        return true;
      },
      std::numeric_limits<std::size_t>::max());
  writer.begin(report);
  std::string rows;
  for (std::size_t i = 0; i < report.rows.size(); ++i)
    writer.format_row(report, i, report.rows[i], rows);
  writer.write_rows(rows, report.rows.size());
  writer.finish(report);
  return text;
}

std::string cell_text(const TableRow& row, const TableCell& cell) {
  std::string text;
  append_cell_text(text, row, cell);
  return text;
}

// The view of a row that was not solved points into its detail, so it must not outlive the row.
std::string_view outcome_column_text(const TableRow& row) {
  return row.solved() ? std::string_view("solved") : std::string_view(row.detail);
}

}  // namespace calvox
