#include "functions/builtin_list.h"

#include <iterator>

#include "eval/evaluator.h"
#include "functions/complex_ops.h"
#include "functions/function_handlers.h"
#include "functions/node_functions.h"
#include "solver/operator_handlers.h"

namespace calvox {

namespace {

using E = FunctionEntry;

// No double lies closer to an odd multiple of pi/2 than about 5e-19, so no
// tangent of a double is larger than about 2e18.
constexpr double kTangentRange = 1e20;
constexpr ExtraCell kPair = ExtraCell::kPassedOn;  // a second result in the extra cell

// One line per function, in registration order, each made by the builder of
// its registration form:
//   unary(name, evaluate, check, inverse [, node solver])
//   binary(name, evaluate, check, inverse for the first, for the second [, node solver])
//   constant(name, evaluate)
//   node_function(name, minimum, maximum, node solver)
//   fixed_count(name, count, node solver [, extra cell, slot])
// Inverses solve an argument from the result: for one-argument functions the
// argument, for two-argument ones the first argument (result and second
// argument on the stack) and the second (result and first argument).
constexpr FunctionEntry kList[] = {
    E::unary("ERF", fn_erf, nullptr, fn_inverse_erf),
    E::unary("GAMMA", fn_gamma, nullptr, fn_inverse_gamma),
    E::binary("ATAN2D", fn_atan2d, check_atan2d, atan2d_solve_first, atan2d_solve_second),
    E::unary("SIND", fn_sind, nullptr, fn_asind),
    E::unary("ASIN", fn_asin, check_asin, fn_sin).with_library(library::asin),
    E::unary("ASIND", fn_asind, check_asind, fn_sind),
    E::unary("COSD", fn_cosd, nullptr, fn_acosd),
    E::unary("ACOS", fn_acos, check_acos, fn_cos).with_library(library::acos),
    E::unary("ACOSD", fn_acosd, check_acosd, fn_cosd),
    E::unary("TAND", fn_tand, nullptr, fn_atand),
    E::unary("ATAN", fn_atan, check_atan, fn_tan).with_range(2.0).with_library(library::atan),
    E::unary("ATAND", fn_atand, check_atand, fn_tand),
    E::unary("SINH", fn_sinh, nullptr, fn_asinh).with_library(library::sinh),
    E::unary("ASINH", fn_asinh, nullptr, fn_sinh),
    E::unary("COSH", fn_cosh, nullptr, fn_acosh).with_library(library::cosh),
    E::unary("ACOSH", fn_acosh, nullptr, fn_cosh),
    E::unary("TANH", fn_tanh, nullptr, fn_atanh).with_range(1.0).with_library(library::tanh),
    E::unary("ATANH", fn_atanh, nullptr, fn_tanh),
    E::fixed_count("SYS_INFO", 1, sys_info_node_solver),
    E::fixed_count("VALUE", 1, value_node_solver),
    E::fixed_count("RCIS", 2, rcis_node_solver, kPair, &OperatorSlots::rcis),
    E::fixed_count("RCISD", 2, rcisd_node_solver, kPair, &OperatorSlots::rcisd),
    E::fixed_count("DIVIDE", 2, divide_node_solver, kPair, &OperatorSlots::divide_fn),
    E::binary("ROOT", op_root, nullptr, op_power, op_swapped_base_log),
    E::fixed_count("POWER", 2, power_node_solver, kPair, &OperatorSlots::power_fn),
    E::node_function("POLY", 2, 99, poly_node_solver),
    // NOT and EQV test for Boolean values first, then run the generic solver.
    E::unary("NOT", fn_not, nullptr, fn_not, not_node_solver),
    E::binary("EQV", fn_eqv, nullptr, fn_eqv, fn_eqv, eqv_node_solver),
    E::node_function("IMPLY", 2, 2, imply_node_solver),
    E::node_function("OR", 0, 99, or_node_solver),
    E::node_function("AND", 0, 99, and_node_solver),
    E::unary("ABS", fn_abs),
    E::binary("ATAN2", fn_atan2, check_atan2, atan2_solve_first, atan2_solve_second),
    E::unary("CEILING", fn_ceiling),
    E::unary("FLOOR", fn_floor),
    E::constant("E", fn_e),
    E::node_function("EVLTD", 1, 100, evltd_node_solver),
    E::node_function("KNOWN", 1, 100, known_node_solver),
    E::node_function("MIN", 1, 100, min_node_solver),
    E::node_function("MAX", 1, 100, max_node_solver),
    E::node_function("MEMBER", 2, 99, member_node_solver),
    E::binary("MOD", fn_mod),
    E::node_function("NPV", 2, 99, npv_node_solver),
    E::node_function("ROUND", 1, 2, round_node_solver),
    E::unary("SGN", fn_sign),
    E::unary("INT", fn_truncate),
    E::unary("SIN", fn_sin, nullptr, fn_asin).with_range(1.0).with_library(library::sin),
    E::unary("COS", fn_cos, nullptr, fn_acos).with_range(1.0).with_library(library::cos),
    E::unary("TAN", fn_tan, nullptr, fn_atan).with_range(kTangentRange).with_library(library::tan),
    E::unary("LN", fn_ln, nullptr, fn_exp).with_library(library::ln),
    E::unary("LOG", fn_log10, nullptr, fn_ten_to).with_library(library::log10),
    E::unary("EXP", fn_exp, nullptr, fn_ln).with_library(library::exp),
    E::constant("PI", fn_pi),
    E::node_function("GIVEN", 1, 100, given_node_solver),
    E::binary("STEP", fn_step),
    E::node_function("SUM", 1, 99, sum_node_solver),
    E::unary("SQRT", fn_sqrt, nullptr, fn_sqrt_inverse).with_library(library::sqrt),
};

// The builders take what each form needs (an evaluate handler, a node
// solver) by reference, so a line without it does not compile. This checks
// the rest: names in capitals, counts that fit the form, each name and each
// slot once. On failure the compiler shows the index of the first faulty
// line ("the comparison reduces to (i == 57)"); FunctionEntry::fault() tells
// what is wrong with it.
constexpr std::size_t kFirstFaultyEntry = first_faulty_entry(kList);
static_assert(kFirstFaultyEntry == std::size(kList),
              "every built-in function is sound and listed once");

}  // namespace

std::span<const FunctionEntry> builtin_list() { return kList; }

void register_builtin_functions(OperatorTable& table) {
  for (const FunctionEntry& e : kList) table.register_function(e);
}

}  // namespace calvox
