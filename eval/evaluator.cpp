#include "eval/evaluator.h"

#include <cerrno>
#include <cfenv>
#include <cmath>

namespace calvox {

namespace {

// Keeps the compiler from moving a library call across the flag handling
// around it: the value is forced through memory at this point.
inline void fp_barrier(double& x) { asm volatile("" : "+m"(x)::"memory"); }

// Nearest integer, ties to even, whatever the rounding mode.
double round_even(double x) {
  double r = std::round(x);
  if (std::fabs(r - x) == 0.5) r = 2.0 * std::round(x / 2.0);
  return r;
}

constexpr int kFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// The fault flags raised so far, as fetestexcept(kFaults) gives them: the
// x87 status word's and MXCSR's flags together (the library may use either
// unit). Read here without the library call, which costs more than the two
// reads; the memory clobber keeps the reads where they are written.
inline int raised_faults() {
#if defined(__x86_64__) && defined(__GNUC__)
  static_assert(FE_INVALID == 0x01 && FE_DIVBYZERO == 0x04 && FE_OVERFLOW == 0x08,
                "the flags sit at the same bits in both units");
  std::uint16_t status;
  std::uint32_t control_status;
  asm volatile("fnstsw %0" : "=a"(status)::"memory");
  asm volatile("stmxcsr %0" : "=m"(control_status)::"memory");
  return (status | static_cast<int>(control_status)) & kFaults;
#else
  return std::fetestexcept(kFaults);
#endif
}

// Clearing the flags costs more than testing them; clear only when needed.
inline void clear_fp_faults() {
  if (raised_faults()) std::feclearexcept(kFaults);
}

// The rounding mode, as fegetround() gives it. On x86-64 that is the x87
// control word's rounding field (fesetround keeps the SSE one equal to it);
// reading it here, as the 16 bits it is, avoids the library call, whose wider
// reload of the stored word stalls. reset() runs at every node failure and
// every direct solve.
inline int rounding_mode() {
#if defined(__x86_64__) && defined(__GNUC__)
  std::uint16_t control;
  asm volatile("fnstcw %0" : "=m"(control));
  return control & 0xc00;
#else
  return std::fegetround();
#endif
}

}  // namespace

void Evaluator::reset() {
  depth_ = 0;
  error_ = 0;
  if (rounding_mode() != FE_TONEAREST) std::fesetround(FE_TONEAREST);
}

std::int16_t Evaluator::pop_integer() {
  const double x = pop();
  if (calvox::is_non_numeric(x)) {
    note_error(kStatusArgumentError);
    return -32768;
  }
  const double r = round_even(x);
  if (r < -32768.0 || r > 32767.0) {
    note_error(kStatusArgumentError);
    return -32768;
  }
  return static_cast<std::int16_t>(r);
}

int Evaluator::sign() {
  const double x = peek();
  if (calvox::is_non_numeric(x)) {
    note_error(kStatusArgumentError);
    return 0;
  }
  return (x > 0) - (x < 0);
}

int Evaluator::compare() {
  need(2);
  const double a = stack_[depth_ - 2], b = stack_[depth_ - 1];
  if (calvox::is_non_numeric(a) || calvox::is_non_numeric(b)) {
    note_error(kStatusArgumentError);
    return 0;
  }
  return (a > b) - (a < b);
}

int Evaluator::compare_and_pop() {
  const int s = compare();
  depth_ -= 2;
  return s;
}

void Evaluator::round_to_integer() {
  double& x = top1();
  if (!calvox::is_non_numeric(x)) x = round_even(x);
}

void Evaluator::floor() {
  double& x = top1();
  if (!calvox::is_non_numeric(x)) x = std::floor(x);
}

void Evaluator::ceiling() {
  double& x = top1();
  if (!calvox::is_non_numeric(x)) x = std::ceil(x);
}

void Evaluator::truncate() {
  double& x = top1();
  if (!calvox::is_non_numeric(x)) x = std::trunc(x);
}

// Inlined into both library forms: it runs after every library call.
[[gnu::always_inline]] inline void Evaluator::capture_library(bool domain_reported) {
  const int flags = raised_faults();
  if (domain_reported || (flags & (FE_INVALID | FE_DIVBYZERO)))
    note_error(kStatusDomainError);
  else if (flags & FE_OVERFLOW)
    note_error(kStatusExponentOverflow);
}

void Evaluator::apply_library(double (*f)(double)) {
  double& x = top1();
  if (calvox::is_non_numeric(x)) {
    note_error(kStatusArgumentError);
    return;
  }
  double arg = x;
  errno = 0;
  clear_fp_faults();
  fp_barrier(arg);
  double r = f(arg);
  fp_barrier(r);
  const int err = errno;
  // A non-finite result from a finite argument is a fault even when the
  // library reported nothing: a NaN is a domain error, an infinity overflow.
  const bool nan = std::isnan(r);
  capture_library(err == EDOM || nan);
  if (std::isinf(r)) note_error(kStatusExponentOverflow);
  x = r;
}

void Evaluator::apply_library(double (*f)(double, double)) {
  double b;
  double& a = top2(b);
  if (pass_non_numeric(a, b)) {
    note_error(kStatusArgumentError);
    return;
  }
  double x = a, y = b;
  errno = 0;
  clear_fp_faults();
  fp_barrier(x);
  fp_barrier(y);
  double r = f(x, y);
  fp_barrier(r);
  const int err = errno;
  capture_library(err == EDOM || std::isnan(r));
  if (std::isinf(r)) note_error(kStatusExponentOverflow);
  a = r;
}

void Evaluator::modulo() {
  need(2);
  const double a = stack_[depth_ - 2], b = stack_[depth_ - 1];
  if (b == 0.0) {
    set_error(kStatusDivisionByZero);
    return;
  }
  --depth_;
  double& r = stack_[depth_ - 1];
  if (pass_non_numeric(r, b)) {
    note_error(kStatusArgumentError);
    return;
  }
  r = std::fmod(a, b);  // exact for finite a and non-zero b
}

namespace {
double lib_pow(double a, double b) { return std::pow(a, b); }
double lib_atan2(double a, double b) { return std::atan2(a, b); }
}  // namespace

namespace library {
double exp(double x) { return std::exp(x); }
double ln(double x) { return std::log(x); }
double log10(double x) { return std::log10(x); }
double sqrt(double x) { return std::sqrt(x); }
double sin(double x) { return std::sin(x); }
double cos(double x) { return std::cos(x); }
double tan(double x) { return std::tan(x); }
double asin(double x) { return std::asin(x); }
double acos(double x) { return std::acos(x); }
double atan(double x) { return std::atan(x); }
double sinh(double x) { return std::sinh(x); }
double cosh(double x) { return std::cosh(x); }
double tanh(double x) { return std::tanh(x); }
}  // namespace library

void Evaluator::power() { apply_library(lib_pow); }
void Evaluator::atan2() { apply_library(lib_atan2); }
void Evaluator::exp() { apply_library(library::exp); }
void Evaluator::ln() { apply_library(library::ln); }
void Evaluator::log10() { apply_library(library::log10); }
void Evaluator::sqrt() { apply_library(library::sqrt); }
void Evaluator::sin() { apply_library(library::sin); }
void Evaluator::cos() { apply_library(library::cos); }
void Evaluator::tan() { apply_library(library::tan); }
void Evaluator::asin() { apply_library(library::asin); }
void Evaluator::acos() { apply_library(library::acos); }
void Evaluator::atan() { apply_library(library::atan); }
void Evaluator::sinh() { apply_library(library::sinh); }
void Evaluator::cosh() { apply_library(library::cosh); }
void Evaluator::tanh() { apply_library(library::tanh); }

bool Evaluator::approx_equal() {
  const double b = pop();
  const double a = pop();
  return calvox::approx_equal(a, b);  // never equal when non-numeric
}

bool Evaluator::is_approx_zero() {
  return calvox::is_approx_zero(pop());  // false for non-numeric values
}

bool Evaluator::snap_to_integer() {
  double& x = top1();
  if (calvox::is_non_numeric(x) || std::fabs(x) > 32767.0) return false;
  if (x == std::trunc(x)) return true;
  const double n = round_even(x);
  if (!calvox::approx_equal(x, n)) return false;
  x = n;
  return true;
}

void Evaluator::random_fraction() {
  auto& slot = random_.table[random_.j];
  slot = static_cast<std::int16_t>(slot + random_.table[random_.k]);
  push(slot / 32767.0);
  random_.j = static_cast<std::int16_t>((random_.j + 1) % 7);
  random_.k = static_cast<std::int16_t>((random_.k + 1) % 7);
}

}  // namespace calvox
