#pragma once
// Solving a table of rows without a terminal (`calvox --table`).
//
// Every row starts from the model as loaded, with the --set values typed in;
// it types its varied values into their variables' Input fields (as --set
// does), solves, and records the columns' values and the outcome. With
// `chain`, a row's guesses start from the previous row's solution instead of
// the loaded guesses, when that row was solved.
//
// A TableInstance loads the model once into a SolveInstance of its own and
// keeps a snapshot of everything a row can change: every variable's cell
// and first guess, the rules' statuses, the evaluator's pseudo-random state
// and the solvers' counters. Putting the snapshot back before each row gives
// the results of a fresh load at a small part of its cost.
//
// How others use it
// -----------------
// run_table(request) solves the rows of the request's shard on `jobs`
// threads, each with an instance of its own (they share nothing but the
// queue of row numbers and the rows they fill in). Rows are stored in order,
// so the report does not depend on the number of threads. The process-wide
// break flag (g_break_flag) stops every thread; the rows not solved by then
// are marked interrupted. `rows_done` lets the output be made by the
// threads while the rows are fresh. Printing the report is app/table_output.h.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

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

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Called on the thread that solved them, as soon as the rows [begin, end) of
// the report are final (never for rows the break flag left unsolved); calls
// for different ranges may come at once from several threads.
using TableRowsDone =
    std::function<void(const TableReport& report, std::size_t begin, std::size_t end)>;

TableReport run_table(const TableRequest& request, const TableRowsDone& rows_done = {});

// The number of cores this process may run on (its CPU affinity), at least 1.
int usable_cores();

}  // namespace calvox
