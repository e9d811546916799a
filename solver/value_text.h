#pragma once
// Value text evaluation: a typed value (input value, first guess, unit
// factor, Examine expression) turned into one value.
//
// How others use it
// -----------------
// - One ValueTextEvaluator per program instance, made with the Compiler and
//   the DirectSolver (whose evaluator and break test it uses). Point
//   `shown_message` at the message line's shown-message number.
// - evaluate(text, result): the text is a number, a variable name (its cell
//   is copied, state included), a symbolic value 'name, or any expression,
//   compiled and solved forwards once. A null error on success, with the
//   value in `result` (state kComputed, or the copied variable's state);
//   otherwise the text to show: a catalogue message, or the status text of a
//   failed evaluation in the work buffer (valid until the next call), with
//   the shown-message number set to kShownStatusBase + the status code. The
//   error is final (it ends editing) when memory ran out while a name was
//   added. The result cell means nothing after a failure. The text's scan
//   position is moved.

#include <cstddef>

#include "compiler/compiler.h"
#include "console/messages.h"
#include "console/outcome.h"
#include "console/text_buffer.h"
#include "eval/cell.h"
#include "solver/direct_solver.h"

namespace calvox {

class ValueTextEvaluator {
 public:
  static constexpr std::size_t kWorkCapacity = 202;

  ValueTextEvaluator(Compiler& compiler, DirectSolver& solver)
      : compiler_(compiler), solver_(solver), work_(kWorkCapacity) {}
  ValueTextEvaluator(const ValueTextEvaluator&) = delete;
  ValueTextEvaluator& operator=(const ValueTextEvaluator&) = delete;

  Outcome evaluate(TextBuffer& text, ValueCell& result);

  // Set to kShownStatusBase + code when an evaluation fails with a status code.
  int* shown_message = nullptr;

 private:
  Outcome evaluate_symbol(TextBuffer& text, ValueCell& result);
  TextRef evaluate_expression(TextBuffer& text, ValueCell& result);

  Compiler& compiler_;
  DirectSolver& solver_;
  TextBuffer work_;
};

}  // namespace calvox
