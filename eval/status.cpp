/*
 * Turns status codes into the texts a user reads. One table holds an entry for each code in
 * ascending order, and status_text is the single place that maps a code to its entry.
 * append_status_text gets its words through that lookup, so both give nothing for a code out of
 * range. The views point at string literals and stay valid for the whole run.
 */
#include "eval/status.h"

#include "console/text_buffer.h"

namespace calvox {

namespace {

// Position alone ties a text to its code: SQRT, code 11, sits at index 18. A line added or dropped
// in the middle shifts the texts after it, and a missing entry still compiles, leaving an empty
// view at the end.
constexpr std::string_view kTexts[kStatusTextCount] = {
    "Cancelled",                       // -7
    "* Undetermined condition",        // -6
    "* Unsatisfied",                   // -5
    "",                                // -4
    "* Ignored",                       // -3
    "  Comment",                       // -2
    "% Unparsed",                      // -1
    "  Satisfied",                     // 0
    "System error: stack overflow",    // 1
    "System error: stack underflow",   // 2
    "Division by zero",                // 3
    "Exponent overflow",               // 4
    "",                                // 5
    "",                                // 6
    "Argument error",                  // 7
    "",                                // 8
    "",                                // 9
    "",                                // 10
    "SQRT",                            // 11
    "LOG",                             // 12
    "Exponentiation",                  // 13
    "ASIN",                            // 14
    "ACOS",                            // 15
    "ASINH",                           // 16
    "ATANH",                           // 17
    "ATAN2",                           // 18
    "VALUE",                           // 19
    "MOD",                             // 20
    "SINH",                            // 21
    "COSH",                            // 22
    "TANH",                            // 23
    "ACOSH",                           // 24
    "LN",                              // 25
    "POWER",                           // 26
    "GIVEN",                           // 27
    "ERF",                             // 28
    "GAMMA",                           // 29
    "KNOWN",                           // 30
    "EVLTD",                           // 31
    "",                                // 32
    "System error: evaluation error",  // 33
    "Invalid Boolean argument",        // 34
    "Invalid symbolic computation",    // 35
    "Iteration: Dependency error",     // 36
    "Solution aborted",                // 37
    "Out of memory",                   // 38
    "Iteration: Too many guesses",     // 39
    "Inconsistent",                    // 40
};

}  // namespace

std::string_view status_text(int code) {
  // Without this test, -8 would read index -1 and 41 would read index 48, one past the end.
  if (code < kFirstStatus || code > kLastStatus) return {};
  return kTexts[code - kFirstStatus];
}

void append_status_text(int code, TextBuffer& out) {
  out.append(status_text(code));
  // Code 7 lies outside this range, so its own text is not doubled.
  if (code >= kFirstFunctionStatus && code <= kLastFunctionStatus) {
    out.append(": ");
    out.append(status_text(kStatusArgumentError));
  }
}

}  // namespace calvox
