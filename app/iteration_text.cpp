/*
 * Turns an iteration report into the words that say why solving stopped. One function maps the
 * reason to a message number, and the other takes that number to decide whether to write anything
 * and which details follow it. Both work only on what is passed in, so nothing is kept between
 * calls.
 */
#include "app/iteration_text.h"

#include "console/messages.h"
#include "eval/number_text.h"

namespace calvox {

namespace {

// Residuals and guesses with 5 significant digits, as the convergence figure.
constexpr NumberFormat kFigureFormat{5, 1};
constexpr int kFigureWidth = 12;

void append_figure(TextBuffer& out, double x) {
  format_number(x, kFigureFormat, kFigureWidth, out);
  out.trim_trailing();
}

}  // namespace

int iteration_end_message(const IterationReport& r) {
  switch (r.reason) {
    case IterationEnd::kLimit: return Msg::kIterationLimitReached;
    case IterationEnd::kDiverging: return Msg::kIterationDiverging;
    case IterationEnd::kSingular: return Msg::kIterationSingular;
    case IterationEnd::kEvaluationFailed:
      // The message is followed by the rule's number, so without a positive number there is
      // nothing to name and no line is written.
      return r.failed_rule > 0 ? Msg::kIterationEvaluationFailed : Msg::kNone;
    case IterationEnd::kNoProgress: return Msg::kIterationNoProgress;
    // These reasons are listed instead of using a default, so a compiler can warn when a new
    // enumerator has no case.
    case IterationEnd::kNotRun:
    case IterationEnd::kConverged:
    case IterationEnd::kBreak:
    case IterationEnd::kTooManyGuesses:
    case IterationEnd::kOutOfMemory: break;
  }
  return Msg::kNone;
}

void append_iteration_end(TextBuffer& out, const IterationReport& r,
                          const std::vector<std::string>& guess_names, bool go_on) {
  const int reason = iteration_end_message(r);
  if (reason == Msg::kNone) return;
  append_message(out, reason);
  if (reason == Msg::kIterationEvaluationFailed)
    out.append_int(static_cast<std::int16_t>(r.failed_rule));
  // The guesses are written as "x = 1.5, y = 2"; the loop ends with the shorter list, so a value
  // without a name is left out.
  if (reason == Msg::kIterationSingular)
    for (std::size_t i = 0; i < r.guess_values.size() && i < guess_names.size(); ++i) {
      if (i > 0) out.append(", ");
      out.append(guess_names[i]);
      out.append(" = ");
      append_figure(out, r.guess_values[i]);
    }
  append_message(out, Msg::kIterationCount);
  out.append_int(static_cast<std::int16_t>(r.iterations));
  append_message(out, Msg::kLargestResidual);
  append_figure(out, r.largest_residual);
  if (go_on && r.can_go_on) append_message(out, Msg::kSolveGoesOn);
}

}  // namespace calvox
