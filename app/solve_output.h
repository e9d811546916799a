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
#include <string_view>
#include <utility>

#include "app/solve_report.h"
#include "eval/shortest_digits.h"

namespace calvox {

// The outcome in one line, e.g. "Not solved: rules 3, 4 not satisfied;
// unknown left: y"; when the solver stopped at a rule that failed, that
// rule and its error, e.g. "Not solved: rule 2: SQRT: Argument error".
std::string outcome_text(const SolveReport& report);

std::string format_plain(const SolveReport& report);
std::string format_json(const SolveReport& report);

// A model as loaded, unsolved (--describe): the variables (row, state,
// name, value and its unit, display and calculation unit, first guess,
// comment) and the rules (row, rule, comment), as a plain table or as one
// JSON document with the keys of format_json's variables and "first_guess",
// and rules of "row", "text" and "comment".
std::string format_description_plain(const SolveReport& report);
std::string format_description_json(const SolveReport& report);

// A rule's text and its comment (the text after the first double quote,
// leading blanks removed); the rule's trailing blanks removed.
std::pair<std::string, std::string> split_rule_comment(std::string_view text);

// The shortest text that reads back as the same double ("1264.136046985931",
// "1e-08"); for JSON the caller keeps infinities and NaNs away.
std::string shortest_text(double x);
// The same into `out`, which holds kShortestTextCapacity characters; the
// number of characters written.
inline constexpr std::size_t kShortestTextCapacity = 48;
std::size_t shortest_chars(double x, char* out);
// The same from the digits of shortest_digits() (eval/shortest_digits.h).
std::size_t shortest_chars(const ShortestDigits& digits, char* out);

}  // namespace calvox
