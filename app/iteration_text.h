#pragma once
// The line that says why an iteration ended ("Iteration limit reached,
// iterations: 10, residual: 0.0031; F9 goes on"), for the message
// line after a failed solve and for `--solve`.

#include <string>
#include <vector>

#include "console/text_buffer.h"
#include "solver/iteration_report.h"

namespace calvox {

// The message number of the reason, Msg::kNone when the reason has no line
// of its own (converged, not run, the break key, the set-up failures that
// the rule statuses show).
int iteration_end_message(const IterationReport& report);

// Appends the reason and its details, then the iterations and the largest
// residual, then (with `go_on`) "; F9 goes on" when solving again goes on.
// `guess_names` are the names of report.guess_variables, in the text's
// encoding.
void append_iteration_end(TextBuffer& out, const IterationReport& report,
                          const std::vector<std::string>& guess_names, bool go_on = true);

}  // namespace calvox
