#pragma once
// Solving a table of rows without a terminal (`calvox --table`).
//
// Every row starts from the model as loaded, with the --set values typed in;
// it types its varied values into their variables' Input fields (as --set
// does; a plain number is set as committing its text would set it, without
// the text), solves, and records the columns' values and the outcome. With
// `chain`, a row's guesses start from the previous row's solution instead of
// the loaded guesses, when that row was solved.
//
// A TableInstance loads the model once into a SolveInstance of its own and
// keeps the engine's SolveState as the set-up left it (app/engine.h):
// everything a row can change, each owner's part one value. Putting it back
// before each row gives the results of a fresh load at a small part of its
// cost.
//
// How others use it
// -----------------
// run_table(request, sink) solves the rows of the request's shard on `jobs`
// threads, each with an instance of its own (they share nothing but the
// counter of row blocks and the ring of blocks waiting to be written). Each
// thread solves a block of rows and has the sink make their text at once;
// the blocks are handed to the sink in row order as soon as they and every
// block before them are done, and a thread waits before it runs more than a
// few blocks ahead of the output, so memory does not grow with the table.
// The report does not depend on the number of threads. The process-wide
// break flag (g_break_flag) stops every thread; the rows not solved by then
// are written as interrupted. A sink that cannot write (a closed pipe) ends
// the table at once. Printing is app/table_output.h.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/table_report.h"

namespace calvox {

// The number of the i-th row (0-based) of shard `index` of `count`: the
// rows whose number modulo `count` is `index`, in order; and how many there
// are in a table of `total` rows.
std::int64_t shard_row_number(std::int64_t i, std::int64_t index, std::int64_t count);
std::int64_t shard_row_count(std::int64_t total, std::int64_t index, std::int64_t count);

class TableInstance {
 public:
  explicit TableInstance(const TableRequest& request);
  ~TableInstance();
  TableInstance(const TableInstance&) = delete;
  TableInstance& operator=(const TableInstance&) = delete;

  // Opens, loads, types the settings, checks the names, evaluates the
  // ranges and takes the snapshot; fills in the report's columns, sizes and
  // the errors shown meanwhile. False with the report's outcome and error
  // set when the table cannot be made.
  bool set_up(TableReport& report);
  // Solves the row with that number (1-based) into `row`.
  void solve_row(std::int64_t number, TableRow& row);
  // The row as a break leaves it before it is solved: interrupted, with its
  // varied values typed in (or the value that could not be).
  void skip_row(std::int64_t number, TableRow& row);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Where the rows go as they are solved.
class TableRowSink {
 public:
  // Once, after the set-up and before any row: false ends the table.
  virtual bool begin(const TableReport& report) = 0;
  // Appends the text of the shard's row `index` (0-based) to `out`; called on
  // the threads that solve the rows, several at once.
  virtual void format_row(const TableReport& report, std::size_t index, const TableRow& row,
                          std::string& out) const = 0;
  // Takes the text of the next `count` rows, in row order, one call at a
  // time: false when it cannot be written, which ends the table.
  virtual bool write_rows(std::string_view text, std::size_t count) = 0;

 protected:
  ~TableRowSink() = default;
};

// With a sink the rows are written through it, and kept in the report's
// `rows` as well only with `keep_rows` (a chart needs them); without one
// they are kept.
TableReport run_table(const TableRequest& request, TableRowSink* sink = nullptr,
                      bool keep_rows = true);

// The number of cores this process may run on (its CPU affinity), at least 1.
int usable_cores();

}  // namespace calvox
