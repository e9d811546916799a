#pragma once
// Value-stack handlers of the built-in functions.
//
// Every handler takes its operands from the evaluator's stack (last operand
// on top) and leaves one result on top; it fails only by leaving an
// evaluation error code. An inverse handler finds the function's result
// below and, for two-argument functions, the other argument on top, and
// leaves the missing argument. A check handler finds the result below and
// the argument(s) on top, removes them and returns true when they agree; it
// leaves no error code pending when it returns true.
//
// Domain errors of the library become the function's own argument error
// (set_function_error); an operation on a symbolic value keeps
// kStatusArgumentError.

#include "eval/evaluator.h"

namespace calvox {

// ---- Elementary ----------------------------------------------------------
void fn_sqrt(Evaluator& ev);  // x -> sqrt(x), kStatusSqrtError
// x -> x*x, the inverse of SQRT; a negative x (no square root is negative)
// is SQRT's argument error.
void fn_sqrt_inverse(Evaluator& ev);
void fn_ln(Evaluator& ev);        // x -> ln(x), kStatusLnError
void fn_exp(Evaluator& ev);       // x -> e^x; overflow stays kStatusExponentOverflow
void fn_log10(Evaluator& ev);     // x -> log10(x), kStatusLogError
void fn_ten_to(Evaluator& ev);    // x -> 10^x
void fn_mod(Evaluator& ev);       // x y -> x mod y, kStatusModError (also for y = 0)
void fn_step(Evaluator& ev);      // x y -> 1 when x >= y, else 0
void fn_sign(Evaluator& ev);      // x -> -1, 0 or 1
void fn_abs(Evaluator& ev);       // x -> |x|
void fn_floor(Evaluator& ev);     // x -> floor(x)
void fn_ceiling(Evaluator& ev);   // x -> ceiling(x)
void fn_truncate(Evaluator& ev);  // x -> x rounded toward 0
void fn_e(Evaluator& ev);         // -> e
void fn_pi(Evaluator& ev);        // -> pi
void fn_not(Evaluator& ev);       // x -> 1 - x
void fn_eqv(Evaluator& ev);       // x y -> 1 when exactly equal, else 0

// ---- Trigonometric, radians ---------------------------------------------
void fn_sin(Evaluator& ev);
void fn_cos(Evaluator& ev);
void fn_tan(Evaluator& ev);
void fn_atan(Evaluator& ev);
void fn_asin(Evaluator& ev);  // kStatusAsinError
void fn_acos(Evaluator& ev);  // kStatusAcosError
// x y -> atan2(x, y); (0, 0) is kStatusUndeterminedAngle.
void fn_atan2(Evaluator& ev);

// ---- Trigonometric, degrees ----------------------------------------------
void fn_sind(Evaluator& ev);   // exact 0 and +-1 at multiples of 90
void fn_cosd(Evaluator& ev);   // exact 0 and +-1 at multiples of 90
void fn_tand(Evaluator& ev);   // kStatusExponentOverflow at odd multiples of 90
void fn_asind(Evaluator& ev);  // kStatusAsinError
void fn_acosd(Evaluator& ev);  // kStatusAcosError
void fn_atand(Evaluator& ev);
void fn_atan2d(Evaluator& ev);  // kStatusUndeterminedAngle for (0, 0)

// ---- Checks (result below, argument(s) on top) ---------------------------
bool check_asin(Evaluator& ev);  // asin(x) against y modulo 2 pi
bool check_acos(Evaluator& ev);
bool check_asind(Evaluator& ev);  // y in degrees
bool check_acosd(Evaluator& ev);
bool check_atan(Evaluator& ev);  // atan(x) against y modulo pi
bool check_atand(Evaluator& ev);
bool check_atan2(Evaluator& ev);  // y x z: atan2(x, z) against y modulo 2 pi
bool check_atan2d(Evaluator& ev);

// ---- Inverses of the two-argument arctangents ----------------------------
void atan2_solve_first(Evaluator& ev);   // theta y -> x = y tan(theta)
void atan2_solve_second(Evaluator& ev);  // theta x -> y = x / tan(theta)
void atan2d_solve_first(Evaluator& ev);  // likewise with theta in degrees
void atan2d_solve_second(Evaluator& ev);

// ---- Hyperbolic ------------------------------------------------------------
void fn_sinh(Evaluator& ev);
void fn_cosh(Evaluator& ev);
void fn_tanh(Evaluator& ev);
void fn_asinh(Evaluator& ev);  // kStatusAsinhError
void fn_acosh(Evaluator& ev);  // kStatusAcoshError
void fn_atanh(Evaluator& ev);  // kStatusAtanhError

// ---- Special functions ---------------------------------------------------
void fn_erf(Evaluator& ev);
// kStatusErfError for |y| >= 1, kStatusEvaluationError without convergence.
void fn_inverse_erf(Evaluator& ev);
void fn_gamma(Evaluator& ev);          // kStatusGammaError for x <= 0
void fn_inverse_gamma(Evaluator& ev);  // kStatusGammaError

}  // namespace calvox
