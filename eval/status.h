#pragma once
// Status codes: one signed 16-bit number space shared by rule statuses
// (-7 to 0) and evaluation errors (1 to 40), each with a text.

#include <cstdint>
#include <string_view>

namespace calvox {

class TextBuffer;

enum StatusCode : std::int16_t {
  kStatusCancelled = -7,
  kStatusUndeterminedCondition = -6,
  kStatusUnsatisfied = -5,
  kStatusPartial = -4,  // one half of a two-part result is known
  kStatusIgnored = -3,
  kStatusComment = -2,
  kStatusUnparsed = -1,
  kStatusSatisfied = 0,
  kStatusStackOverflow = 1,
  kStatusStackUnderflow = 2,
  kStatusDivisionByZero = 3,
  kStatusExponentOverflow = 4,
  kStatusUnderflow = 5,           // the node solver stores 0.0
  kStatusDomainError = 6,         // library domain error or singularity, numeric argument
  kStatusArgumentError = 7,       // invalid operation; non-numeric library argument
  kStatusUndeterminedDivide = 8,  // 0/0
  kStatusUndeterminedPower = 9,
  kStatusUndeterminedAngle = 10,
  kStatusSqrtError = 11,
  kStatusLogError = 12,
  kStatusExponentiationError = 13,
  kStatusAsinError = 14,
  kStatusAcosError = 15,
  kStatusAsinhError = 16,
  kStatusAtanhError = 17,
  kStatusAtan2Error = 18,
  kStatusValueError = 19,
  kStatusModError = 20,
  kStatusSinhError = 21,
  kStatusCoshError = 22,
  kStatusTanhError = 23,
  kStatusAcoshError = 24,
  kStatusLnError = 25,
  kStatusPowerError = 26,
  kStatusGivenError = 27,
  kStatusErfError = 28,
  kStatusGammaError = 29,
  kStatusKnownError = 30,
  kStatusEvltdError = 31,
  kStatusFunctionError32 = 32,
  kStatusEvaluationError = 33,
  kStatusInvalidBoolean = 34,
  kStatusInvalidSymbolic = 35,
  kStatusDependencyError = 36,
  kStatusSolutionAborted = 37,
  kStatusOutOfMemory = 38,
  kStatusTooManyGuesses = 39,
  kStatusInconsistent = 40,
};

inline constexpr int kFirstStatus = kStatusCancelled;
inline constexpr int kLastStatus = kStatusInconsistent;
inline constexpr int kStatusTextCount = kLastStatus - kFirstStatus + 1;  // 48
// Codes whose text is a function name shown with ": Argument error".
inline constexpr int kFirstFunctionStatus = kStatusSqrtError;
inline constexpr int kLastFunctionStatus = kStatusFunctionError32;

// The table entry of the code (index code - kFirstStatus); "" outside
// kFirstStatus..kLastStatus.
std::string_view status_text(int code);

// Appends the code's text as the user sees it: for kFirstFunctionStatus to
// kLastFunctionStatus the function name, ": " and the text of
// kStatusArgumentError; otherwise the table entry.
void append_status_text(int code, TextBuffer& out);

}  // namespace calvox
