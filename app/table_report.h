#pragma once
// What a table (`calvox --table`) is asked to do and what it found: plain
// data, made by run_table() (app/table_run.h) and printed by
// app/table_output.h and app/plot_text.h / app/plot_svg.h.
//
// Texts are UTF-8. Rows are numbered from 1 in the order of the whole
// table: the first --vary changes slowest, the last fastest.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/solve_report.h"
#include "console/memory.h"
#include "solver/iteration_report.h"

namespace calvox {

// --vary NAME=RANGE.
struct Variation {
  std::string name;
  std::string range;
  bool operator==(const Variation&) const = default;
};

// --plot Y[,Y2...]:X, with --plot-log x, y or xy.
struct PlotRequest {
  std::vector<std::string> y;
  std::string x;
  bool log_x = false;
  bool log_y = false;
  bool operator==(const PlotRequest&) const = default;
};

struct TableRequest {
  std::string model;
  std::vector<std::string> unit_files;
  std::vector<Setting> settings;      // --set, typed in before the rows
  std::vector<Variation> variations;  // --vary, the first slowest
  std::vector<std::string> show;      // the columns; empty: every variable
  std::vector<std::string> plotted;   // recorded as well, for a plot
  bool chain = false;                 // each row's guesses from the row before
  int jobs = 1;                       // threads (0: one per usable core)
  std::int64_t shard_index = 0;       // solve only rows whose number modulo
  std::int64_t shard_count = 1;       // shard_count is shard_index
  std::size_t memory_budget = Memory::kDefaultBudget;
  // --iteration; none: as the configuration file says.
  std::optional<IterationMode> iteration{};
  // As SolveRequest's: the model read before loading, for every instance.
  std::shared_ptr<const std::string> model_bytes{};
};

// The most rows one process keeps in memory (for a chart; more: --shard),
// and the most in the whole table. Rows that are only written are not kept.
inline constexpr std::int64_t kMaxKeptRows = 2'000'000;
inline constexpr std::int64_t kMaxTableRows = std::int64_t{1} << 50;

// One variable recorded in every row.
struct TableColumn {
  std::string name;
  // The unit of the values: the display unit, or the calculation unit when
  // there is no conversion to the display unit (may be empty).
  std::string unit;
  bool varied = false;  // named by a --vary
  bool shown = true;    // printed in the table (else recorded for a plot)
};

struct TableCell {
  enum class Kind : std::uint8_t { kEmpty, kNumber, kSymbol };
  Kind kind = Kind::kEmpty;
  // kNumber: the shortest digits of `number` (eval/shortest_digits.h), worked
  // out where the number is read so that writing it need not do it again:
  // digits * 10^digit_exponent, of digit_count digits; a count of 0 when
  // they were not (whoever changes `number` sets them or the count to 0).
  std::int8_t digit_count = 0;
  std::int16_t digit_exponent = 0;
  std::uint32_t symbol = 0;  // kSymbol: the index in TableRow::symbols
  double number = 0;         // kNumber: in the column's unit
  std::uint64_t digits = 0;
};
static_assert(sizeof(TableCell) == 24);

struct TableRow {
  enum class Outcome : std::uint8_t {
    kSolved,       // every rule settled, nothing unknown
    kNotSolved,    // the solvers ran to the end, but something is left
    kStopped,      // the solvers stopped (an inconsistent or failing rule)
    kBadValue,     // a varied value could not be typed in
    kInterrupted,  // the break flag stopped the table first
  };

  std::int64_t number = 0;  // 1-based, in the whole table
  Outcome outcome = Outcome::kInterrupted;
  // Not solved: the one line that says why ("not solved: rule 3: SQRT:
  // Argument error", "--vary x=abc: Undefined variable", "interrupted").
  std::string detail;
  // One per column (or none at all); a row that was not solved has only the
  // values it typed into the varied variables, as they were typed (before a
  // bad value; a guess's start), so that it can be solved again.
  std::vector<TableCell> cells;
  std::vector<std::string> symbols;

  bool solved() const { return outcome == Outcome::kSolved; }
};

struct TableReport {
  enum class Outcome {
    kDone,        // every row was solved (some may have failed)
    kUnreadable,  // the model or a unit file could not be loaded (exit 2)
    kBadRequest,  // a setting, a name or a range is bad (exit 3)
    kNoInstance,  // the memory budget does not even hold the windows (exit 2)
  };

  Outcome outcome = Outcome::kDone;
  std::string error;                  // not kDone: the one line that says why
  std::vector<std::string> messages;  // errors shown while loading, in order
  std::vector<TableColumn> columns;
  // Per --vary, in order: its column and its number of values.
  std::vector<std::size_t> varied_columns;
  std::vector<std::int64_t> dimension_sizes;
  std::int64_t table_rows = 0;  // in the whole table, whatever the shard
  std::int64_t shard_rows = 0;  // in this shard (all of them without --shard)
  // The number of this shard's last row (0 when it has none).
  std::int64_t last_row_number = 0;
  std::vector<TableRow> rows;  // this shard's rows, in order, when they are kept
  // The rows that were written out without being kept in `rows`, and how
  // many of them were not solved.
  std::int64_t streamed_rows = 0;
  std::size_t streamed_failed = 0;
  bool interrupted = false;

  // The shard's rows made so far, kept or streamed; and of them not solved.
  std::int64_t row_count() const { return streamed_rows + static_cast<std::int64_t>(rows.size()); }
  std::size_t failed_rows() const;
  // 0 every row solved; 1 a row failed; 2 unreadable or no instance; 3 bad request.
  int exit_status() const;
};

}  // namespace calvox
