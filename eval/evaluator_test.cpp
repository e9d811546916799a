/*
 * Drives an Evaluator through its public calls: push operands, run one primitive, then read the
 * recorded code, the depth and the top of the stack. The code outlives the call that set it, so
 * tests that go on after an error call reset first or start a fresh evaluator. Several tests are
 * tables of member pointers or functions run by one loop, with a case name in the failure message.
 * The later tests leave the primitives for library functions run under fault detection, tolerance
 * checks, and a pseudo-random generator whose state reset does not touch.
 */
#include "eval/evaluator.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace calvox {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The stack holds eight values. The pushes 0 to 7 fill it, and the ninth is refused: the depth
// stays 8 and the top is still 7, not 8.
TEST(Evaluator, StackOverflowAndUnderflow) {
  Evaluator ev;
  for (int i = 0; i < 8; ++i) ev.push(i);
  EXPECT_EQ(ev.error(), 0);
  ev.push(8.0);
  EXPECT_EQ(ev.error(), kStatusStackOverflow);
  EXPECT_EQ(ev.depth(), 8);
  EXPECT_EQ(ev.at(0), 7.0);

  // The overflow code has to go first, so that the code read after the pop below can come only
  // from that pop.
  ev.reset();
  EXPECT_EQ(ev.error(), 0);
  EXPECT_TRUE(ev.empty());
  ev.pop();
  EXPECT_EQ(ev.error(), kStatusStackUnderflow);

  // A binary primitive with one operand reports underflow and still completes.
  ev.reset();
  ev.push(2.0);
  ev.add();
  EXPECT_EQ(ev.error(), kStatusStackUnderflow);
  // The depth is what a successful add leaves, two operands in and one result out, so code that
  // goes on after the underflow finds the stack balanced.
  EXPECT_EQ(ev.depth(), 1);
}

TEST(Evaluator, ResetClearsWhateverWasPending) {
  Evaluator ev;
  ev.push(1.0);
  ev.push(2.0);
  ev.set_error(kStatusInconsistent);
  ev.reset();
  EXPECT_EQ(ev.error(), 0);
  EXPECT_EQ(ev.depth(), 0);
}

TEST(Evaluator, ResetRestoresRoundToNearestFromEveryMode) {
  for (int mode : {FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO, FE_TONEAREST}) {
    SCOPED_TRACE(mode);
    // The mode is changed before the evaluator exists, and the reset ends each round in
    // round-to-nearest, so no mode leaks into the next round or the next test.
    ASSERT_EQ(std::fesetround(mode), 0);
    Evaluator ev;
    ev.reset();
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    // Both units round to nearest again: 1 + 2^-53 is a tie, rounded to even.
    volatile double tiny = 0x1p-53, one = 1.0;
    // Rounding upward would give 1 + 2^-52 here. Downward and toward zero also give 1.0, so for
    // those modes it is the fegetround check that tells. The volatile operands keep the sum from
    // being folded at compile time, where the run-time mode has no effect.
    EXPECT_EQ(one + tiny, 1.0);
    // The x87 format has a 64-bit significand, so the step above 1 is 2^-63 and 2^-64 is exactly
    // half of it: the same tie as above, for the unit that does long double arithmetic.
    volatile long double ltiny = 0x1p-64L, lone = 1.0L;
    EXPECT_EQ(lone + ltiny, 1.0L);
  }
}

// Each case: operands pushed bottom first, the primitive, the expected top.
TEST(Evaluator, PrimitiveResults) {
  using P = void (Evaluator::*)();
  // The last element of `in` ends up on top, which fixes the operand order: divide on {3, 2} is 3
  // / 2 = 1.5, and reverse subtract on {2, 3} is 3 - 2 = 1. The depth is listed because it
  // differs: swap and duplicate leave two values, and the constants start from an empty stack.
  const struct {
    const char* name;
    P op;
    std::vector<double> in;
    double out;
    int depth;
  } cases[] = {
      {"add", &Evaluator::add, {2, 3}, 5, 1},
      {"subtract", &Evaluator::subtract, {2, 3}, -1, 1},
      {"reverse subtract", &Evaluator::reverse_subtract, {2, 3}, 1, 1},
      {"multiply", &Evaluator::multiply, {2, 3}, 6, 1},
      {"divide", &Evaluator::divide, {3, 2}, 1.5, 1},
      {"square", &Evaluator::square, {-3}, 9, 1},
      {"twice", &Evaluator::twice, {-3}, -6, 1},
      {"abs", &Evaluator::absolute_value, {-3}, 3, 1},
      {"negate", &Evaluator::negate, {4}, -4, 1},
      {"round even down", &Evaluator::round_to_integer, {2.5}, 2, 1},
      {"round even up", &Evaluator::round_to_integer, {3.5}, 4, 1},
      {"round negative", &Evaluator::round_to_integer, {-2.5}, -2, 1},
      {"round", &Evaluator::round_to_integer, {2.6}, 3, 1},
      {"floor", &Evaluator::floor, {-2.5}, -3, 1},
      {"ceiling", &Evaluator::ceiling, {-2.5}, -2, 1},
      {"truncate", &Evaluator::truncate, {-2.5}, -2, 1},
      {"swap", &Evaluator::swap, {1, 2}, 1, 2},
      {"duplicate", &Evaluator::duplicate, {7}, 7, 2},
      {"drop", &Evaluator::drop, {1, 2}, 1, 1},
      {"push pi", &Evaluator::push_pi, {}, 3.141592653589793, 1},
      {"push e", &Evaluator::push_e, {}, 2.718281828459045, 1},
      {"push one", &Evaluator::push_one, {}, 1, 1},
      {"push zero", &Evaluator::push_zero, {}, 0, 1},
      {"modulo", &Evaluator::modulo, {7, 3}, 1, 1},
      {"modulo negative dividend", &Evaluator::modulo, {-7, 3}, -1, 1},
      {"modulo negative divisor", &Evaluator::modulo, {7, -3}, 1, 1},
      {"power", &Evaluator::power, {2, 10}, 1024, 1},
      {"power underflow is no error", &Evaluator::power, {10, -400}, 0, 1},
      {"exp", &Evaluator::exp, {0}, 1, 1},
      {"exp underflow is no error", &Evaluator::exp, {-1000}, 0, 1},
      {"ln", &Evaluator::ln, {1}, 0, 1},
      {"log10", &Evaluator::log10, {1000}, 3, 1},
      {"sqrt", &Evaluator::sqrt, {16}, 4, 1},
      {"atan2 quadrant", &Evaluator::atan2, {1, -1}, 3 * 3.141592653589793 / 4, 1},
      {"tiny product is no error", &Evaluator::multiply, {1e-200, 1e-200}, 0, 1},
  };
  for (const auto& c : cases) {
    Evaluator ev;
    for (double v : c.in) ev.push(v);
    (ev.*c.op)();
    EXPECT_EQ(ev.error(), 0) << c.name;
    // An assertion, because the value check below means nothing at the wrong depth. It leaves the
    // whole test, so later cases do not run.
    ASSERT_EQ(ev.depth(), c.depth) << c.name;
    // Allows a few units in the last place, which results such as the atan2 angle may need. It
    // also takes -0 and 0 as equal.
    EXPECT_DOUBLE_EQ(ev.at(0), c.out) << c.name;
  }
}

// The table above looks at the top alone; this checks the cell below it too. Index 0 is the top
// and index 1 the value under it.
TEST(Evaluator, SwapOrder) {
  Evaluator ev;
  ev.push(1);
  ev.push(2);
  ev.swap();
  EXPECT_EQ(ev.at(0), 1.0);
  EXPECT_EQ(ev.at(1), 2.0);
}

TEST(Evaluator, IntegersAndComputedCells) {
  Evaluator ev;
  ev.push(2.5);
  EXPECT_EQ(ev.pop_integer(), 2);
  ev.push(-3.5);
  // A negative fraction tells floor from truncation, which would give -3.
  EXPECT_EQ(ev.pop_integer(), -4);
  EXPECT_EQ(ev.error(), 0);
  ev.push(40000);
  // 40000 is above 32767, the largest 16-bit integer. The caller gets -32768 along with the error,
  // so the returned number alone does not show the failure.
  EXPECT_EQ(ev.pop_integer(), -32768);
  EXPECT_EQ(ev.error(), kStatusArgumentError);
  ValueCell cell;
  ev.reset();
  ev.push(9);
  ev.pop_computed(cell);
  EXPECT_EQ(cell.state, kComputed);
  EXPECT_EQ(cell.value, 9.0);
}

TEST(Evaluator, SymbolOnTheStack) {
  Evaluator ev;
  ev.push(make_symbol(77));
  EXPECT_TRUE(ev.is_non_numeric());
  // Bit patterns are compared because == on doubles is false for a NaN and cannot tell 0 from -0;
  // the handle has to come back unchanged.
  EXPECT_EQ(value_bits(ev.pop()), value_bits(make_symbol(77)));
  // Minus zero has just its sign bit set and must still count as a number, while infinity counts
  // as non-numeric though it is no symbol.
  ev.push(-0.0);
  EXPECT_FALSE(ev.is_non_numeric());
  ev.push(kInf);
  EXPECT_TRUE(ev.is_non_numeric());
}

TEST(Evaluator, PlainArithmeticPassesSymbolsThrough) {
  using P = void (Evaluator::*)();
  const P binary[] = {&Evaluator::add, &Evaluator::subtract, &Evaluator::reverse_subtract,
                      &Evaluator::multiply, &Evaluator::divide};
  const P unary[] = {&Evaluator::negate, &Evaluator::absolute_value,   &Evaluator::square,
                     &Evaluator::twice,  &Evaluator::round_to_integer, &Evaluator::floor};
  for (P op : binary) {
    Evaluator ev;
    ev.push(make_symbol(5));
    ev.push(0.0);  // even a zero divisor gives no error
    (ev.*op)();
    EXPECT_EQ(ev.error(), 0);
    EXPECT_EQ(value_bits(ev.pop()), value_bits(make_symbol(5)));
    // The same operation with the symbol on top instead of below: its position must not matter.
    ev.push(1.0);
    ev.push(make_symbol(5));
    (ev.*op)();
    EXPECT_EQ(value_bits(ev.pop()), value_bits(make_symbol(5)));
    for (int order = 0; order < 2; ++order) {  // two symbols: the larger handle
      // Round 0 pushes 4 then 9, round 1 pushes 9 then 4, so handle 9 has to win from either
      // position.
      ev.push(make_symbol(order ? 9 : 4));
      ev.push(make_symbol(order ? 4 : 9));
      (ev.*op)();
      EXPECT_EQ(symbol_handle_of(ev.pop()), 9);
    }
    EXPECT_EQ(ev.error(), 0);
  }
  for (P op : unary) {
    Evaluator ev;
    ev.push(make_symbol(6));
    (ev.*op)();
    EXPECT_EQ(ev.error(), 0);
    EXPECT_EQ(value_bits(ev.pop()), value_bits(make_symbol(6)));
  }
}

TEST(Evaluator, Comparisons) {
  Evaluator ev;
  ev.push(-2);
  EXPECT_EQ(ev.sign(), -1);
  ev.push(0.0);
  EXPECT_EQ(ev.sign(), 0);
  // The sign is exact, with no tolerance: 1e-300 is positive here, although is_approx_zero accepts
  // values as large as 1e-6.
  ev.push(1e-300);
  EXPECT_EQ(ev.sign(), 1);
  EXPECT_EQ(ev.depth(), 3);
  ev.push(2);
  ev.push(3);
  EXPECT_EQ(ev.compare(), -1);
  // sign and compare only look at their operands, so five values remain: three from the sign
  // checks and the pair 2, 3. compare_and_pop then removes that pair.
  EXPECT_EQ(ev.depth(), 5);
  EXPECT_EQ(ev.compare_and_pop(), -1);
  EXPECT_EQ(ev.depth(), 3);
  // Large operands of opposite sign compare without overflow.
  ev.push(1e308);
  ev.push(-1e308);
  // Comparing by subtraction would fail here: 1e308 - (-1e308) is 2e308, past the largest double
  // of about 1.8e308, and would record an overflow.
  EXPECT_EQ(ev.compare_and_pop(), 1);
  EXPECT_EQ(ev.error(), 0);

  // A non-numeric operand is an argument error.
  const std::function<int(Evaluator&)> checks[] = {
      [](Evaluator& e) {
        e.push(make_symbol(1));
        return e.sign();
      },
      [](Evaluator& e) {
        e.push(1);
        e.push(make_symbol(1));
        return e.compare();
      },
      [](Evaluator& e) {
        e.push(kInf);
        e.push(1);
        return e.compare_and_pop();
      },
  };
  for (const auto& check : checks) {
    Evaluator e;
    // Zero is also the answer for equal operands, so a caller has to read the error code to tell
    // the two apart.
    EXPECT_EQ(check(e), 0);
    EXPECT_EQ(e.error(), kStatusArgumentError);
  }
  // The tolerance helpers answer "no" for them, without an error.
  const std::function<bool(Evaluator&)> answers[] = {
      [](Evaluator& e) { return e.approx_equal(make_symbol(1), make_symbol(1)); },
      [](Evaluator& e) { return e.is_approx_zero(std::nan("")); },
      [](Evaluator& e) {
        e.push(make_symbol(2));
        return e.snap_to_integer();
      },
  };
  for (const auto& answer : answers) {
    Evaluator e;
    // Even a symbol compared with itself is not approximately equal.
    EXPECT_FALSE(answer(e));
    EXPECT_EQ(e.error(), 0);
  }
}

// Each case: operands, primitive, expected code.
TEST(Evaluator, FaultsBecomeCodes) {
  using P = void (Evaluator::*)();
  // Close cases get different codes: 1 / 0 is a division by zero but 0 / 0 an argument error, and
  // the pole of 0^-1 is a domain error. The exponent 1.0 / 3 is not an integer, so a negative base
  // has no real power. Symbols and infinities, which plain arithmetic lets through, are argument
  // errors for the functions here.
  const struct {
    const char* name;
    P op;
    std::vector<double> in;
    int code;
  } cases[] = {
      {"divide by zero", &Evaluator::divide, {1, 0}, kStatusDivisionByZero},
      {"divide by minus zero", &Evaluator::divide, {1, -0.0}, kStatusDivisionByZero},
      {"zero by zero", &Evaluator::divide, {0, 0}, kStatusArgumentError},
      {"sum overflow", &Evaluator::add, {1e308, 1e308}, kStatusExponentOverflow},
      {"difference overflow", &Evaluator::subtract, {1e308, -1e308}, kStatusExponentOverflow},
      {"product overflow", &Evaluator::multiply, {1e200, 1e200}, kStatusExponentOverflow},
      {"quotient overflow", &Evaluator::divide, {1e200, 1e-200}, kStatusExponentOverflow},
      {"square overflow", &Evaluator::square, {1e200}, kStatusExponentOverflow},
      {"twice overflow", &Evaluator::twice, {1e308}, kStatusExponentOverflow},
      {"sqrt of negative", &Evaluator::sqrt, {-1}, kStatusDomainError},
      {"log of zero", &Evaluator::ln, {0}, kStatusDomainError},
      {"log of negative", &Evaluator::log10, {-1}, kStatusDomainError},
      {"asin out of range", &Evaluator::asin, {2}, kStatusDomainError},
      {"acos out of range", &Evaluator::acos, {-2}, kStatusDomainError},
      {"pow of negative", &Evaluator::power, {-8, 1.0 / 3}, kStatusDomainError},
      {"pow pole", &Evaluator::power, {0, -1}, kStatusDomainError},
      {"exp overflow", &Evaluator::exp, {1000}, kStatusExponentOverflow},
      {"cosh overflow", &Evaluator::cosh, {1000}, kStatusExponentOverflow},
      {"pow overflow", &Evaluator::power, {10, 400}, kStatusExponentOverflow},
      {"sqrt of symbol", &Evaluator::sqrt, {make_symbol(3)}, kStatusArgumentError},
      {"sin of infinity", &Evaluator::sin, {kInf}, kStatusArgumentError},
      {"pow of symbol", &Evaluator::power, {2, make_symbol(3)}, kStatusArgumentError},
      {"modulo of symbol", &Evaluator::modulo, {make_symbol(3), 2}, kStatusArgumentError},
  };
  for (const auto& c : cases) {
    Evaluator ev;
    for (double v : c.in) ev.push(v);
    (ev.*c.op)();
    EXPECT_EQ(ev.error(), c.code) << c.name;
    // The first error wins: a pending code survives the same fault.
    Evaluator pending;
    pending.set_error(kStatusDivisionByZero);
    for (double v : c.in) pending.push(v);
    (pending.*c.op)();
    EXPECT_EQ(pending.error(), kStatusDivisionByZero) << c.name;
  }
}

// Both faults come from arithmetic here, with no set_error: 1 / 0 records its code, then 1e308 *
// 10 overflows while that code is pending and must not replace it.
TEST(Evaluator, OverflowWhileDivisionByZeroPendingKeepsThree) {
  Evaluator ev;
  ev.push(1);
  ev.push(0);
  ev.divide();
  ev.push(1e308);
  ev.push(10);
  ev.multiply();
  EXPECT_EQ(ev.error(), kStatusDivisionByZero);
}

// Modulo by zero departs from the rule that the first error wins: its code replaces the pending
// overflow. It also leaves both operands in place, 0 on top and 7 below, where a normal modulo
// leaves one result.
TEST(Evaluator, ModuloByZeroOverwritesAndKeepsOperands) {
  Evaluator ev;
  ev.set_error(kStatusExponentOverflow);
  ev.push(7);
  ev.push(0);
  ev.modulo();
  EXPECT_EQ(ev.error(), kStatusDivisionByZero);
  EXPECT_EQ(ev.depth(), 2);
  EXPECT_EQ(ev.at(1), 7.0);
}

TEST(Evaluator, FunctionErrorAndFailWith) {
  // After sqrt(-1) the function's code replaces the library's.
  Evaluator ev;
  ev.push(-1);
  ev.sqrt();
  // Replaces the domain error with the caller's more specific code and leaves the stack empty. An
  // argument error is kept instead, and with no error pending the call does nothing, so it can
  // follow each function call without a test.
  ev.set_function_error(kStatusSqrtError);
  EXPECT_EQ(ev.error(), kStatusSqrtError);
  EXPECT_TRUE(ev.empty());
  // After sqrt of a symbol code 7 stays.
  ev.reset();
  ev.push(make_symbol(2));
  ev.sqrt();
  ev.set_function_error(kStatusSqrtError);
  EXPECT_EQ(ev.error(), kStatusArgumentError);
  // No error: nothing changes, the result stays.
  ev.reset();
  ev.push(4);
  ev.sqrt();
  ev.set_function_error(kStatusSqrtError);
  EXPECT_EQ(ev.error(), 0);
  EXPECT_EQ(ev.pop(), 2.0);

  ev.push(1);
  ev.set_error(kStatusArgumentError);
  // Unlike set_function_error, this replaces even an argument error, and it discards the value
  // pushed above.
  ev.fail_with(kStatusInvalidBoolean);
  EXPECT_EQ(ev.error(), kStatusInvalidBoolean);
  EXPECT_TRUE(ev.empty());
}

TEST(Evaluator, ApplyLibraryForOtherFunctions) {
  Evaluator ev;
  ev.push(0.5);
  // std::erf is overloaded for several floating-point types; the cast picks the double version,
  // which a bare name could not do.
  ev.apply_library(static_cast<double (*)(double)>(std::erf));
  EXPECT_NEAR(ev.pop(), 0.5204998778, 1e-9);
  ev.push(1.0);
  ev.apply_library(static_cast<double (*)(double)>(std::atanh));  // singularity
  EXPECT_EQ(ev.error(), kStatusDomainError);
  ev.reset();
  ev.push(0.0);
  ev.apply_library(static_cast<double (*)(double)>(std::tgamma));  // pole
  EXPECT_EQ(ev.error(), kStatusDomainError);
  ev.reset();
  ev.push(200);
  // The gamma function of 200 is 199!, about 4e372, too large for a double. The argument is valid,
  // so this is an overflow and not a domain error.
  ev.apply_library(static_cast<double (*)(double)>(std::tgamma));
  EXPECT_EQ(ev.error(), kStatusExponentOverflow);
  ev.reset();
  ev.push(3);
  ev.push(4);
  ev.apply_library(static_cast<double (*)(double, double)>(std::hypot));
  EXPECT_EQ(ev.pop(), 5.0);
  EXPECT_EQ(ev.error(), 0);
}

// Library functions that raise one fault flag in one floating-point unit
// and still return a finite value: only the flags tell of the fault.
volatile double g_sse_zero = 0.0, g_sse_big = 1e308, g_sse_tiny = 1e-300;
// On x86-64 long double arithmetic runs on the x87 unit and double arithmetic on SSE. The limits
// are those of long double because 1e308 * 10 is well within its range and would raise nothing.
volatile long double g_x87_zero = 0.0L, g_x87_big = std::numeric_limits<long double>::max(),
                     g_x87_tiny = std::numeric_limits<long double>::min();
// Storing each result in a volatile keeps the operation from being removed as unused, and with it
// the flag it should raise.
volatile double g_sink;
volatile long double g_long_sink;
// Each gives back its argument after the operation named.
double sse_invalid(double x) {
  g_sink = g_sse_zero / g_sse_zero;
  return x;
}
double sse_divide_by_zero(double x) {
  g_sink = 1.0 / g_sse_zero;
  return x;
}
double sse_overflow(double x) {
  g_sink = g_sse_big * 10.0;
  return x;
}
double sse_underflow(double x) {
  // The exact product, 1e-600, is far below the smallest double and becomes 0.
  g_sink = g_sse_tiny * g_sse_tiny;
  return x;
}
double x87_invalid(double x) {
  g_long_sink = g_x87_zero / g_x87_zero;
  return x;
}
double x87_divide_by_zero(double x) {
  g_long_sink = 1.0L / g_x87_zero;
  return x;
}
double x87_overflow(double x) {
  g_long_sink = g_x87_big * 2.0L;
  return x;
}
double x87_underflow(double x) {
  g_long_sink = g_x87_tiny * g_x87_tiny;
  return x;
}
// For 2.0 the sum is exact and raises no flag. Returning something other than the argument shows
// that the function really ran.
double clean(double x) { return x + 1.0; }

// A flag raised during the call is a fault whichever unit raised it; a flag
// left over from before the call is not, and neither are underflow and
// inexact results.
TEST(Evaluator, LibraryFaultsFromEitherUnit) {
  const struct {
    const char* name;
    double (*f)(double);
    int code;
  } cases[] = {
      {"SSE invalid", sse_invalid, kStatusDomainError},
      {"SSE division by zero", sse_divide_by_zero, kStatusDomainError},
      {"SSE overflow", sse_overflow, kStatusExponentOverflow},
      {"SSE underflow", sse_underflow, 0},
      {"x87 invalid", x87_invalid, kStatusDomainError},
      {"x87 division by zero", x87_divide_by_zero, kStatusDomainError},
      {"x87 overflow", x87_overflow, kStatusExponentOverflow},
      {"x87 underflow", x87_underflow, 0},
  };
  for (const auto& c : cases) {
    Evaluator ev;
    ev.push(2.0);
    ev.apply_library(c.f);
    EXPECT_EQ(ev.error(), c.code) << c.name;
    // A faulting call still pushes what the function returned, so the value is 2.0 whether or not
    // a code was recorded.
    EXPECT_EQ(ev.pop(), 2.0) << c.name;
    // The flag is still raised: the next clean call records nothing.
    ev.reset();
    ev.push(2.0);
    ev.apply_library(clean);
    EXPECT_EQ(ev.error(), 0) << c.name << ", then a clean call";
    EXPECT_EQ(ev.pop(), 3.0) << c.name;
    // A flag raised by the caller's own arithmetic is not the library's.
    ev.reset();
    // Called directly, outside apply_library, so the flag is already up when the two-operand call
    // starts.
    c.f(0.0);
    ev.push(2.0);
    ev.push(3.0);
    // The plus sign turns the lambda into a plain function pointer, the form the other library
    // functions are passed in.
    ev.apply_library(+[](double a, double b) { return a * b; });
    EXPECT_EQ(ev.error(), 0) << c.name << " before a two-operand call";
    EXPECT_EQ(ev.pop(), 6.0) << c.name;
  }
}

// The tolerance is absolute: 1e-7 and -1e-7 differ by 2e-7 and are equal, while a difference of
// 2e-6 is too much. A distance of exactly 1e-6 from zero still counts as zero. These two helpers
// work on their arguments and leave the stack alone.
TEST(Evaluator, ToleranceHelpers) {
  Evaluator ev;
  EXPECT_TRUE(ev.approx_equal(1e-7, -1e-7));
  EXPECT_FALSE(ev.approx_equal(1.0, 1.000002));
  EXPECT_TRUE(ev.is_approx_zero(-1e-6));
  EXPECT_FALSE(ev.is_approx_zero(2e-6));
  EXPECT_TRUE(ev.empty());
  EXPECT_EQ(ev.error(), 0);
}

TEST(Evaluator, SnapToInteger) {
  // A value close to an integer is replaced by that integer; on a false answer the top stays as it
  // was. Range matters as well as closeness: 40000 is a whole number but refused, and
  // -32767.0000001 is refused though -32766.9999999 snaps to -32767.
  const struct {
    double in;
    bool result;
    double left;
  } cases[] = {
      {2.0000000001, true, 2.0},
      {2.5, false, 2.5},
      {40000, false, 40000},
      {-7, true, -7},
      {1.9999999, true, 2.0},
      {-32766.9999999, true, -32767},
      {-32767.0000001, false, -32767.0000001},
      {1e-7, true, 0.0},
      {0.3, false, 0.3},
  };
  for (const auto& c : cases) {
    Evaluator ev;
    ev.push(c.in);
    EXPECT_EQ(ev.snap_to_integer(), c.result) << c.in;
    ASSERT_EQ(ev.depth(), 1);
    EXPECT_EQ(ev.at(0), c.left) << c.in;
  }
}

TEST(Evaluator, PseudoRandomSequence) {
  Evaluator ev;
  ev.random_fraction();
  // Each draw adds entry k to entry j and divides by 32767. The first uses entries 0 and 2, 18724
  // / 32767 or about 0.571, and then both indices move on by one.
  EXPECT_EQ(ev.pop(), (4681 + 14043) / 32767.0);
  EXPECT_EQ(ev.random_j(), 1);
  EXPECT_EQ(ev.random_k(), 3);
  // Replays the table independently: 16-bit wrap-around and the index cycle.
  std::int16_t t[7] = {4681, 9362, 14043, 18724, 23405, 28086, 32767};
  // Repeats the draw already made above, so that the copy starts level with the evaluator.
  t[0] = static_cast<std::int16_t>(t[0] + t[2]);
  int j = 1, k = 3;
  double lo = 1, hi = -1;
  for (int i = 0; i < 200; ++i) {
    // The sum is formed as an int and wraps when cast back. In the second round, 14043 + 23405 =
    // 37448 becomes 37448 - 65536 = -28088, a fraction of about -0.857.
    t[j] = static_cast<std::int16_t>(t[j] + t[k]);
    ev.random_fraction();
    const double r = ev.pop();
    EXPECT_EQ(r, t[j] / 32767.0) << i;
    lo = std::min(lo, r);
    hi = std::max(hi, r);
    j = (j + 1) % 7;
    k = (k + 1) % 7;
  }
  EXPECT_LT(lo, 0.0);  // wrap-around produced negative fractions
  // The lowest entry, -32768, gives slightly less than -1, so users of the fraction cannot count
  // on -1 as a bound.
  EXPECT_GE(lo, -32768 / 32767.0);
  EXPECT_LE(hi, 1.0);
  // reset keeps the state.
  ev.reset();
  // After 200 rounds j is (1 + 200) % 7 = 5, so a reset that restarted the generator would show.
  EXPECT_EQ(ev.random_j(), j);
  // A saved state put back replays the same fractions.
  const Evaluator::RandomState saved = ev.random_state();
  std::vector<double> first;
  for (int i = 0; i < 10; ++i) {
    ev.random_fraction();
    first.push_back(ev.pop());
  }
  // The state was saved before the ten draws, so putting it back has to undo their changes to both
  // the table and the indices.
  ev.set_random_state(saved);
  for (int i = 0; i < 10; ++i) {
    ev.random_fraction();
    EXPECT_EQ(ev.pop(), first[static_cast<std::size_t>(i)]) << i;
  }
}

}  // namespace
}  // namespace calvox
