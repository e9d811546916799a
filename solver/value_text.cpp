/*
 * Turns a typed text into one value by trying readings in turn: a number, a bare variable name, a
 * quoted symbol, and last an expression that is compiled and solved once. The expression path
 * borrows the solver's evaluator, which is therefore reset before use and again after solving.
 */
#include "solver/value_text.h"

#include "compiler/variable_table.h"
#include "eval/number_text.h"
#include "eval/status.h"

namespace calvox {

namespace {
// No memory for a name: the entry cannot be corrected by retyping.
Outcome out_of_memory() { return Outcome::message(Msg::kOutOfMemory, true); }
}  // namespace

Outcome ValueTextEvaluator::evaluate(TextBuffer& text, ValueCell& result) {
  if (text.pos() >= text.length()) return Outcome::message(Msg::kCannotEvaluate);
  Evaluator& ev = solver_.evaluator();
  result.state = kComputed;
  ev.reset();

  text.set_pos(0);
  double number = 0.0;
  // A number counts only when the scan uses up the text: `2.5x` scans 2.5, stops short of the end
  // and goes on to the compiler.
  if (scan_number(text, number)) {
    result.value = number;
    if (text.pos() == text.length()) return {};
  }
  ev.reset();
  text.set_pos(0);

  const std::string_view whole = text.view();
  if (is_valid_name(whole)) {
    const SymbolHandle h = compiler_.names().intern(whole);
    if (!h) return out_of_memory();
    // The lookup creates no variable, so an unknown name and a variable without a value end in the
    // same message.
    const VariableRecord* v = compiler_.variables().find(h);
    if (!v || !is_known(&v->cell)) return Outcome::message(Msg::kUndefinedVariable);
    copy_cell(v->cell, result);
    return {};
  }
  if (text.peek() == '\'') return evaluate_symbol(text, result);
  return Outcome::shown(evaluate_expression(text, result));
}

Outcome ValueTextEvaluator::evaluate_symbol(TextBuffer& text, ValueCell& result) {
  text.advance();
  if (text.pos() >= text.length()) return Outcome::message(Msg::kEmptySymbolicValue);
  const std::string_view name = text.rest();
  if (!is_valid_name(name)) return Outcome::message(Msg::kInvalidSymbolicValue);
  const SymbolHandle h = compiler_.names().intern(name);
  if (!h) return out_of_memory();
  text.set_pos(text.length());
  set_computed_symbol(result, h);
  return {};
}

TextRef ValueTextEvaluator::evaluate_expression(TextBuffer& text, ValueCell& result) {
  text.set_pos(0);
  std::unique_ptr<CompiledRule> expression;
  // The text's position is left where compiling stopped, so a reopened
  // editor starts at the error (at the end when the evaluation failed).
  const int msg = compiler_.compile_expression(text, expression);
  text.set_pos(compiler_.stop_position());
  if (msg) return message_ref(msg);

  Node* nodes = expression ? expression->nodes : nullptr;
  Node* last = last_node(nodes);
  const int s = solver_.solve_node_list(nodes);
  TextRef outcome;
  // A positive status has its own text, as for `1/0`; an unknown last result or a text without
  // nodes gives kCannotEvaluate.
  if (!last || !is_known(last->result) || s > 0) {
    if (s <= 0) {
      outcome = message_ref(Msg::kCannotEvaluate);
    } else {
      work_.empty();
      append_status_text(s, work_);
      if (shown_message) *shown_message = kShownStatusBase + s;
      outcome = TextRef(work_.view());
    }
  } else {
    copy_cell(*last->result, result);
  }
  // `last` points into the expression, so its cell is copied before the expression is freed.
  expression.reset();
  solver_.evaluator().reset();
  // copy_cell brings the state along; a solved expression counts as computed whatever its last
  // cell held.
  result.state = kComputed;
  return outcome;
}

}  // namespace calvox
