/*
 * Checks the evaluation of typed texts against a small solver world: the value and state on
 * success, the message or status text on failure, and what must stay untouched either way. A table
 * covers the readings of a text one by one; the tests after it cover shared symbol names, the
 * variable sheet, a break, exhausted memory and memory use after failures.
 */
#include "solver/value_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "solver/solver_test_support.h"

namespace calvox {
namespace {

// The base class is built first, so the compiler and solver exist when `evaluator` takes
// references to them.
struct ValueTextWorld : testing::SolverWorld {
  ValueTextWorld() { evaluator.shown_message = &shown; }
  // The error text; final_error keeps whether it ends editing.
  TextRef eval(std::string_view s) {
    TextBuffer t(200, s);
    // evaluate takes a position at the end for an empty text, so the scan position must be at the
    // start.
    t.set_pos(0);
    // A fresh cell keeps the value of an earlier call from passing for the result of this one.
    result = ValueCell{};
    const Outcome error = evaluator.evaluate(t, result);
    final_error = error.final;
    return error.text;
  }

  ValueTextEvaluator evaluator{ctx.compiler, solver};
  ValueCell result;
  int shown = 0;
  bool final_error = false;
};

// A case expects a catalogue message, a literal status text or, when it has neither, success;
// `value` and `state` are compared only on success.
struct TextCase {
  const char* text;
  double value;         // expected value on success (NaN: a symbol, checked apart)
  int state;            // expected result state on success
  int message;          // expected catalogue message, Msg::kNone for none
  const char* literal;  // expected literal text, or null
  int shown;            // expected shown-message number (0: unchanged)
};

TEST(ValueText, Outcomes) {
  const TextCase cases[] = {
      {"2.5", 2.5, kComputed, Msg::kNone, nullptr, 0},
      {"-3", -3, kComputed, Msg::kNone, nullptr, 0},
      {"1.5E-3", 0.0015, kComputed, Msg::kNone, nullptr, 0},
      {"2.5x", 0, 0, Msg::kExpectedOperator, nullptr, 0},
      {"x", 3, kInput, Msg::kNone, nullptr, 0},
      {"g", 1.5, kGuess, Msg::kNone, nullptr, 0},
      {"u", 0, 0, Msg::kUndefinedVariable, nullptr, 0},
      {"nosuch", 0, 0, Msg::kUndefinedVariable, nullptr, 0},
      {"x*2", 6, kComputed, Msg::kNone, nullptr, 0},
      {"(x)", 3, kComputed, Msg::kNone, nullptr, 0},  // an identity node: x's value, computed
      {"2*PI()", 6.283185307179586, kComputed, Msg::kNone, nullptr, 0},
      {"PI", 0, 0, Msg::kUndefinedVariable, nullptr, 0},
      {"1/0", 0, 0, Msg::kNone, "Division by zero", kShownStatusBase + kStatusDivisionByZero},
      {"SQRT(-1)", 0, 0, Msg::kNone, "SQRT: Argument error", kShownStatusBase + kStatusSqrtError},
      {"u + 1", 0, 0, Msg::kCannotEvaluate, nullptr, 0},
      {"0/0", 0, 0, Msg::kCannotEvaluate, nullptr, 0},
      {"  ", 0, 0, Msg::kCannotEvaluate, nullptr, 0},
      {"\"only a remark", 0, 0, Msg::kCannotEvaluate, nullptr, 0},
      {"", 0, 0, Msg::kCannotEvaluate, nullptr, 0},
      {"(1, 2) + (3, 4)", 0, 0, Msg::kInvalidComplex, nullptr, 0},
      {"IF x THEN y", 0, 0, Msg::kIfInExpression, nullptr, 0},
      {"'", 0, 0, Msg::kEmptySymbolicValue, nullptr, 0},
      {"'2a", 0, 0, Msg::kInvalidSymbolicValue, nullptr, 0},
      {"'red green", 0, 0, Msg::kInvalidSymbolicValue, nullptr, 0},
      {"' red", 0, 0, Msg::kInvalidSymbolicValue, nullptr, 0},
  };
  for (const TextCase& c : cases) {
    // Each case gets its own world, so a shown-message number or a name left by one text cannot
    // affect the next.
    ValueTextWorld w;
    w.input("x", 3);
    // A guess shows that a bare name copies the state too: `g` yields kGuess, not kComputed.
    w.cell("g").state = kGuess;
    w.cell("g").value = 1.5;
    // This variable exists without a value, while `nosuch` is not in the table at all; both must
    // give kUndefinedVariable.
    w.var("u");
    const TextRef out = w.eval(c.text);
    EXPECT_EQ(out.number(), c.message) << c.text << ": " << out.text();
    if (c.literal) {
      EXPECT_FALSE(out.is_message()) << c.text;
      EXPECT_EQ(out.text(), c.literal) << c.text;
    }
    EXPECT_EQ(w.shown, c.shown) << c.text;
    EXPECT_FALSE(w.final_error) << c.text << ": only a lack of memory ends editing";
    if (!c.message && !c.literal) {
      EXPECT_TRUE(out.is_null()) << c.text << ": " << out.text();
      EXPECT_EQ(w.result.state, c.state) << c.text;
      EXPECT_EQ(w.result.value, c.value) << c.text;
    }
    // Evaluation works forwards only: the variables keep their values.
    EXPECT_EQ(w.cell("x").state, kInput) << c.text;
    EXPECT_EQ(w.cell("x").value, 3) << c.text;
    EXPECT_FALSE(is_known(&w.cell("u"))) << c.text;
    // Holds after failures such as `1/0` too, because the evaluator is reset once the expression
    // has been solved.
    EXPECT_TRUE(w.ev.empty());
    EXPECT_EQ(w.ev.error(), 0);
  }
}

TEST(ValueText, SymbolicValueSharesTheNameOfAVariable) {
  ValueTextWorld w;
  VariableRecord* red = w.var("red");
  EXPECT_TRUE(w.eval("'red").is_null());
  EXPECT_EQ(w.result.state, kComputed);
  // Equal handles mean that the symbol and the variable share one interned name.
  EXPECT_EQ(symbol_of(&w.result), red->name);
  // A new symbol is interned.
  EXPECT_TRUE(w.eval("'blue").is_null());
  EXPECT_EQ(symbol_of(&w.result), w.ctx.names.lookup("blue"));
}

TEST(ValueText, ExpressionVariablesAreNotShownOnTheSheet) {
  ValueTextWorld w;
  ASSERT_EQ(w.rule("a = 1"), 0);
  const int rows = w.model.variable_count();
  // Compiling adds `fresh` to the variable table, but the row count of the model's sheet must stay
  // as it was.
  EXPECT_EQ(w.eval("fresh + 1").number(), Msg::kCannotEvaluate);
  EXPECT_EQ(w.model.variable_count(), rows);
  EXPECT_NE(w.ctx.variables.find(w.ctx.names.lookup("fresh")), nullptr);
}

TEST(ValueText, BreakDuringEvaluationAborts) {
  ValueTextWorld w;
  // The break test answers yes at once. The text has to be an expression, since a plain number
  // returns before the solver is asked.
  w.solver.break_pending = [] { return true; };
  const TextRef out = w.eval("1 + 2");
  EXPECT_EQ(out.text(), "Solution aborted");
  EXPECT_EQ(w.shown, kShownStatusBase + kStatusSolutionAborted);
}

TEST(ValueText, OutOfMemoryWhileAddingANameIsFinal) {
  ValueTextWorld w;
  // With all memory reserved, interning a new name must fail, once for a quoted symbol and once
  // for a bare name.
  ASSERT_TRUE(w.memory.reserve(w.memory.available()));
  EXPECT_EQ(w.eval("'brandnew").number(), Msg::kOutOfMemory);
  EXPECT_TRUE(w.final_error);
  EXPECT_EQ(w.eval("brandnew").number(), Msg::kOutOfMemory);
  EXPECT_TRUE(w.final_error);
  // Numbers need no memory.
  EXPECT_TRUE(w.eval("2.5").is_null());
}

TEST(ValueText, FailedCompilationsAndEvaluationsLeakNothing) {
  ValueTextWorld w;
  w.input("x", 3);
  // One evaluation runs before the measurement, so that memory kept after a first use is already
  // counted. The texts below bring in no new variable, whose name would stay in memory.
  ASSERT_TRUE(w.eval("x + 1").is_null());
  const std::size_t used = w.memory.used();
  for (const char* t : {"x + 1", "1/0", "2.5x", "(1, 2) + 3", "x + x", "SQRT(-1)"}) {
    w.eval(t);
    EXPECT_EQ(w.memory.used(), used) << t;
  }
}

}  // namespace
}  // namespace calvox
