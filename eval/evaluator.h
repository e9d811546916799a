#pragma once
// The evaluator: value stack, evaluation error code and floating-point error
// capture, owned by one program instance.
//
// How handlers use it
// -------------------
// A handler (operator, function, inverse or check handler) takes an
// `Evaluator&`, finds its operands on the stack (last operand on top), and
// leaves its one result there (a check handler removes what it uses and
// returns whether the values agree). It reports failure only by leaving a
// non-zero error code. The node solver that called it pushes the operands
// from the cells, calls
// the handler, and when error() is still 0 pops the result into the target
// cell (pop_computed); otherwise it turns the code into a node status and
// calls reset(). After a failure the stack contents are undefined.
//
// Stack effects below read "a b -> c": a below b (b on top) before, c on top
// after. The stack holds 8 values: a ninth push records kStatusStackOverflow
// and is dropped; taking from an empty stack records kStatusStackUnderflow
// (and the missing operand
// reads as a non-numeric filler, so the primitive still completes).
//
// Error code: 0 while nothing is pending. Errors detected by the primitives
// themselves (floating-point faults, library domain and range reports, stack
// faults, comparisons of non-numeric values) are recorded only when no code is
// pending: the first error wins. set_error, set_function_error, fail_with and
// reset are the only ways to replace a pending code.
//
// Non-numeric values (symbolic values, every NaN and both infinities):
//  - plain arithmetic (add, subtract, reverse subtract, multiply, divide,
//    reverse divide, negate, absolute value, square, twice) yields the
//    non-numeric operand unchanged; of two, the one with the larger handle;
//  - rounding (round to integer, floor, ceiling, truncate) leaves it as is;
//  - comparisons (sign, compare, compare and pop) and pop integer record
//    kStatusArgumentError; approximate equality, is approximately zero and
//    snap to integer just answer false for them, without an error;
//  - library primitives (modulo, power, exp, ln, ... and apply_library)
//    record kStatusArgumentError, the non-numeric operand becoming the
//    result.
//
// Floating-point faults map to codes: invalid operation kStatusArgumentError,
// division by zero kStatusDivisionByZero, overflow kStatusExponentOverflow;
// the library's domain error or singularity on a numeric argument
// kStatusDomainError, its overflow kStatusExponentOverflow. Underflow,
// denormals and inexact results are not errors (tiny results stand). Nothing
// prints or aborts. A function handler follows its library primitive with
// set_function_error(its code), which turns kStatusDomainError (or any other
// code but kStatusArgumentError) into the function's argument error.

#include <cmath>
#include <cstdint>

#include "eval/approx.h"
#include "eval/cell.h"
#include "eval/status.h"
#include "eval/value.h"

namespace calvox {

// The library functions the evaluator's one-argument primitives apply
// (Evaluator::sin() applies library::sin, and so on), with nothing added:
// for a number in, a number out means that the primitive reports no error.
// A solver may call them directly on that understanding.
namespace library {
double exp(double x);
double ln(double x);
double log10(double x);
double sqrt(double x);
double sin(double x);
double cos(double x);
double tan(double x);
double asin(double x);
double acos(double x);
double atan(double x);
double sinh(double x);
double cosh(double x);
double tanh(double x);
}  // namespace library

class Evaluator {
 public:
  static constexpr int kStackCapacity = 8;
  static constexpr double kE = 2.718281828459045;
  static constexpr double kPi = 3.141592653589793;

  Evaluator() = default;
  Evaluator(const Evaluator&) = delete;
  Evaluator& operator=(const Evaluator&) = delete;

  // ---- Error code -------------------------------------------------------

  std::int16_t error() const { return error_; }
  // Stores the code unconditionally.
  void set_error(int code) { error_ = static_cast<std::int16_t>(code); }
  // Stores the code only when none is pending (first error wins).
  void note_error(int code) {
    if (error_ == 0) error_ = static_cast<std::int16_t>(code);
  }
  // A code pending and not kStatusArgumentError: reset, then store `code`.
  // No code or kStatusArgumentError: no change.
  void set_function_error(int code) {
    if (error_ != 0 && error_ != kStatusArgumentError) {
      reset();
      error_ = static_cast<std::int16_t>(code);
    }
  }
  // Reset, then store `code`.
  void fail_with(int code) {
    reset();
    error_ = static_cast<std::int16_t>(code);
  }
  // Empties the stack, restores round-to-nearest and clears the code. The
  // pseudo-random state is kept.
  void reset();

  // ---- Stack inspection -------------------------------------------------

  int depth() const { return depth_; }
  bool empty() const { return depth_ == 0; }
  // The value i places below the top (0 = top); i must be below depth().
  double at(int i) const { return stack_[depth_ - 1 - i]; }

  // ---- Moving values ----------------------------------------------------

  void push(double x) {  // -> x
    if (depth_ == kStackCapacity) {
      note_error(kStatusStackOverflow);
      return;
    }
    stack_[depth_++] = x;
  }
  void push_cell(const ValueCell& c) { push(c.value); }  // -> c.value
  double pop() {                                         // x ->, returns x
    if (depth_ == 0) {
      note_error(kStatusStackUnderflow);
      return kFiller;
    }
    return stack_[--depth_];
  }
  // x ->, the cell gets state computed and value x.
  void pop_computed(ValueCell& c) { set_computed_value(c, pop()); }
  // x ->, returns x rounded to nearest (ties to even) as signed 16 bits. A
  // non-numeric or out-of-range x records kStatusArgumentError and gives
  // -32768.
  std::int16_t pop_integer();
  double peek() {  // x -> x, returns x
    if (!need(1)) return kFiller;
    return stack_[depth_ - 1];
  }
  void drop() { pop(); }  // x ->
  void swap() {           // a b -> b a
    need(2);
    double t = stack_[depth_ - 1];
    stack_[depth_ - 1] = stack_[depth_ - 2];
    stack_[depth_ - 2] = t;
  }
  void duplicate() {  // x -> x x
    double x = peek();
    push(x);
  }

  // ---- Symbolic values --------------------------------------------------

  // x -> x, true when the exponent field of x is all ones.
  bool is_non_numeric() { return calvox::is_non_numeric(peek()); }

  // ---- Comparisons ------------------------------------------------------

  // x -> x, returns -1, 0 or +1 for x below, at or above 0.0.
  int sign();
  // a b -> a b, returns the sign of a - b.
  int compare();
  // a b ->, returns the sign of a - b.
  int compare_and_pop();

  // ---- Constants --------------------------------------------------------

  void push_one() { push(1.0); }
  void push_zero() { push(0.0); }
  void push_pi() { push(kPi); }
  void push_e() { push(kE); }

  // ---- Plain arithmetic -------------------------------------------------

  void square() {  // x -> x*x
    double& x = top1();
    if (calvox::is_non_numeric(x)) return;
    x = check_finite(x * x);
  }
  void twice() {  // x -> x+x
    double& x = top1();
    if (calvox::is_non_numeric(x)) return;
    x = check_finite(x + x);
  }
  void absolute_value() {  // x -> |x|
    double& x = top1();
    if (calvox::is_non_numeric(x)) return;
    x = std::fabs(x);
  }
  void negate() {  // x -> -x
    double& x = top1();
    if (calvox::is_non_numeric(x)) return;
    x = -x;
  }
  void round_to_integer();  // x -> nearest integer, ties to even
  void floor();             // x -> rounded toward -infinity
  void ceiling();           // x -> rounded toward +infinity
  void truncate();          // x -> rounded toward 0

  void add() {  // a b -> a+b
    double b;
    double& a = top2(b);
    if (pass_non_numeric(a, b)) return;
    a = check_finite(a + b);
  }
  void subtract() {  // a b -> a-b
    double b;
    double& a = top2(b);
    if (pass_non_numeric(a, b)) return;
    a = check_finite(a - b);
  }
  void reverse_subtract() {  // a b -> b-a
    double b;
    double& a = top2(b);
    if (pass_non_numeric(a, b)) return;
    a = check_finite(b - a);
  }
  void multiply() {  // a b -> a*b
    double b;
    double& a = top2(b);
    if (pass_non_numeric(a, b)) return;
    a = check_finite(a * b);
  }
  // a b -> a/b. No zero test of its own: b = 0 records kStatusDivisionByZero
  // (0/0: kStatusArgumentError).
  void divide() {
    double b;
    double& a = top2(b);
    if (pass_non_numeric(a, b)) return;
    a = checked_quotient(a, b);
  }

  // ---- Library primitives -----------------------------------------------

  // a b -> a - trunc(a/b)*b (sign of a). b = 0: sets kStatusDivisionByZero
  // (overwriting any pending code) and leaves a and b on the stack.
  void modulo();
  void power();  // a b -> a^b
  void exp();    // x -> e^x
  void ln();     // x -> natural logarithm
  void log10();  // x -> decimal logarithm
  void sqrt();   // x -> square root
  void sin();    // x -> sine (radians); likewise cos, tan
  void cos();
  void tan();
  void asin();  // x -> arc sine in radians; likewise acos, atan
  void acos();
  void atan();
  void sinh();
  void cosh();
  void tanh();
  void atan2();  // a b -> atan2(a, b): the angle of the point (b, a), in [-pi, pi]
  // x -> f(x), with the library's domain, singularity and range reports
  // mapped to codes as for the primitives above (for functions not listed).
  void apply_library(double (*f)(double));
  // a b -> f(a, b), likewise.
  void apply_library(double (*f)(double, double));

  // ---- Tolerances and helpers -------------------------------------------

  // a b ->, true when a and b are approximately equal.
  bool approx_equal();
  bool approx_equal(double x, double y) {  // pushes x and y, then as above
    push(x);
    push(y);
    return approx_equal();
  }
  // x ->, true when |x| <= absolute tolerance.
  bool is_approx_zero();
  bool is_approx_zero(double x) {
    push(x);
    return is_approx_zero();
  }
  // x -> x or n: true when x is an integer or approximately equal to the
  // nearest integer n (x then replaced by n); false otherwise or when
  // |x| > 32767.
  bool snap_to_integer();
  // -> r, the next pseudo-random fraction in [-32768/32767, 1].
  void random_fraction();

  // The pseudo-random state: the only state an evaluation leaves for the
  // next (reset() clears the rest, and every solve and value text evaluation
  // starts with it). It is one value, saved and put back whole by an
  // instance that solves many times from one starting point (app/engine.h).
  struct RandomState {
    std::int16_t table[7] = {4681, 9362, 14043, 18724, 23405, 28086, 32767};
    std::int16_t j = 0;
    std::int16_t k = 2;
    bool operator==(const RandomState&) const = default;
  };
  const RandomState& random_state() const { return random_; }
  void set_random_state(const RandomState& state) { random_ = state; }
  // Its indices (for tests and diagnostics).
  int random_j() const { return random_.j; }
  int random_k() const { return random_.k; }

 private:
  // The operand read from an empty stack: a non-numeric filler.
  static constexpr double kFiller = value_from_bits(0xFFF8000000000000ULL);

  // Makes sure n operands exist; missing ones record kStatusStackUnderflow
  // and are filled.
  bool need(int n) {
    if (depth_ >= n) return true;
    note_error(kStatusStackUnderflow);
    while (depth_ < n) stack_[depth_++] = kFiller;
    return false;
  }
  double& top1() {
    need(1);
    return stack_[depth_ - 1];
  }
  // Pops b and returns a reference to a (the new top).
  double& top2(double& b) {
    need(2);
    b = stack_[--depth_];
    return stack_[depth_ - 1];
  }
  // With a non-numeric operand, a becomes the non-numeric one (of two, the
  // one with the larger handle) and the result is true.
  static bool pass_non_numeric(double& a, double b) {
    const bool an = calvox::is_non_numeric(a), bn = calvox::is_non_numeric(b);
    if (!an && !bn) return false;
    if (!an || (bn && symbol_handle_of(b) > symbol_handle_of(a))) a = b;
    return true;
  }
  // Finite operands give a non-finite result only by overflow.
  double check_finite(double r) {
    if (calvox::is_non_numeric(r)) note_error(kStatusExponentOverflow);
    return r;
  }
  double checked_quotient(double a, double b) {
    if (b == 0) {
      note_error(a == 0 ? kStatusArgumentError : kStatusDivisionByZero);
      return a == 0 ? kFiller : (std::signbit(a) != std::signbit(b) ? -kInf : kInf);
    }
    return check_finite(a / b);
  }
  static constexpr double kInf = value_from_bits(0x7FF0000000000000ULL);
  // Records the code the library's reports call for after one call.
  void capture_library(bool domain_reported);

  double stack_[kStackCapacity] = {};
  std::int16_t depth_ = 0;
  std::int16_t error_ = 0;
  RandomState random_;
};

}  // namespace calvox
