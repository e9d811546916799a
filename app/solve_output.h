#pragma once
// Printing a SolveReport: a plain table for people, or one JSON document.
//
// Plain: the variable rows (status, name, value in the exact number format
// and the display unit, unit, comment), the rule rows (row, status text,
// rule), then the outcome line. JSON: the outcome, every variable (state,
// value as a number at full precision or a symbolic value as "'" and its
// name, units, comment) and every rule (row, text, status code and text).

#include <cstddef>
#include <string>

#include "app/solve_report.h"

namespace calvox {

// The outcome in one line, e.g. "Not solved: rule 3 not satisfied".
std::string outcome_text(const SolveReport& report);

std::string format_plain(const SolveReport& report);
std::string format_json(const SolveReport& report);

// The shortest text that reads back as the same double ("1264.136046985931",
// "1e-08"); for JSON the caller keeps infinities and NaNs away.
std::string shortest_text(double x);
// The same into `out`, which holds kShortestTextCapacity characters; the
// number of characters written.
inline constexpr std::size_t kShortestTextCapacity = 32;
std::size_t shortest_chars(double x, char* out);

}  // namespace calvox
