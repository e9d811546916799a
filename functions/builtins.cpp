#include "functions/builtins.h"

#include <string_view>

#include "functions/builtin_list.h"
#include "functions/complex_ops.h"
#include "functions/function_handlers.h"
#include "functions/node_functions.h"
#include "solver/operator_handlers.h"

namespace calvox {

namespace {

// Handlers of a function with a handler block.
struct HandlerWiring {
  std::string_view name;
  Handler evaluate;
  CheckHandler check;
  Handler inverse_first;
  Handler inverse_second;
};

// Inverses solve an argument from the result: for one-argument functions
// the argument, for two-argument ones the first argument (result and second
// argument on the stack) and the second (result and first argument).
constexpr HandlerWiring kHandlers[] = {
    {"ERF", fn_erf, nullptr, fn_inverse_erf, nullptr},
    {"GAMMA", fn_gamma, nullptr, fn_inverse_gamma, nullptr},
    {"ATAN2D", fn_atan2d, check_atan2d, atan2d_solve_first, atan2d_solve_second},
    {"SIND", fn_sind, nullptr, fn_asind, nullptr},
    {"ASIN", fn_asin, check_asin, fn_sin, nullptr},
    {"ASIND", fn_asind, check_asind, fn_sind, nullptr},
    {"COSD", fn_cosd, nullptr, fn_acosd, nullptr},
    {"ACOS", fn_acos, check_acos, fn_cos, nullptr},
    {"ACOSD", fn_acosd, check_acosd, fn_cosd, nullptr},
    {"TAND", fn_tand, nullptr, fn_atand, nullptr},
    {"ATAN", fn_atan, check_atan, fn_tan, nullptr},
    {"ATAND", fn_atand, check_atand, fn_tand, nullptr},
    {"SINH", fn_sinh, nullptr, fn_asinh, nullptr},
    {"ASINH", fn_asinh, nullptr, fn_sinh, nullptr},
    {"COSH", fn_cosh, nullptr, fn_acosh, nullptr},
    {"ACOSH", fn_acosh, nullptr, fn_cosh, nullptr},
    {"TANH", fn_tanh, nullptr, fn_atanh, nullptr},
    {"ATANH", fn_atanh, nullptr, fn_tanh, nullptr},
    {"ROOT", op_root, nullptr, op_power, op_swapped_base_log},
    {"NOT", fn_not, nullptr, fn_not, nullptr},
    {"EQV", fn_eqv, nullptr, fn_eqv, fn_eqv},
    {"ABS", fn_abs, nullptr, nullptr, nullptr},
    {"ATAN2", fn_atan2, check_atan2, atan2_solve_first, atan2_solve_second},
    {"CEILING", fn_ceiling, nullptr, nullptr, nullptr},
    {"FLOOR", fn_floor, nullptr, nullptr, nullptr},
    {"E", fn_e, nullptr, nullptr, nullptr},
    {"MOD", fn_mod, nullptr, nullptr, nullptr},
    {"SGN", fn_sign, nullptr, nullptr, nullptr},
    {"INT", fn_truncate, nullptr, nullptr, nullptr},
    {"SIN", fn_sin, nullptr, fn_asin, nullptr},
    {"COS", fn_cos, nullptr, fn_acos, nullptr},
    {"TAN", fn_tan, nullptr, fn_atan, nullptr},
    {"LN", fn_ln, nullptr, fn_exp, nullptr},
    {"LOG", fn_log10, nullptr, fn_ten_to, nullptr},
    {"EXP", fn_exp, nullptr, fn_ln, nullptr},
    {"PI", fn_pi, nullptr, nullptr, nullptr},
    {"STEP", fn_step, nullptr, nullptr, nullptr},
    {"SQRT", fn_sqrt, nullptr, fn_sqrt_inverse, nullptr},
};

// Functions whose node solver does the work (NOT and EQV keep their
// handlers and get a solver that tests for Boolean values first).
struct SolverWiring {
  std::string_view name;
  NodeSolver solver;
};

constexpr SolverWiring kSolvers[] = {
    {"SYS_INFO", sys_info_node_solver},
    {"VALUE", value_node_solver},
    {"RCIS", rcis_node_solver},
    {"RCISD", rcisd_node_solver},
    {"DIVIDE", divide_node_solver},
    {"POWER", power_node_solver},
    {"POLY", poly_node_solver},
    {"NOT", not_node_solver},
    {"EQV", eqv_node_solver},
    {"IMPLY", imply_node_solver},
    {"OR", or_node_solver},
    {"AND", and_node_solver},
    {"EVLTD", evltd_node_solver},
    {"KNOWN", known_node_solver},
    {"MIN", min_node_solver},
    {"MAX", max_node_solver},
    {"MEMBER", member_node_solver},
    {"NPV", npv_node_solver},
    {"ROUND", round_node_solver},
    {"GIVEN", given_node_solver},
    {"SUM", sum_node_solver},
};

}  // namespace

void wire_builtin_functions(OperatorTable& table) {
  for (const HandlerWiring& w : kHandlers) {
    OperatorRecord* r = table.find(w.name);
    if (!r) continue;
    HandlerBlock block;
    block.evaluate = w.evaluate;
    block.check = w.check;
    block.inverse[0] = w.inverse_first;
    block.inverse[1] = w.inverse_second;
    table.set_handlers(*r, block);
  }
  for (const SolverWiring& w : kSolvers) {
    if (OperatorRecord* r = table.find(w.name)) r->node_solver = w.solver;
  }
}

void register_builtins(OperatorTable& table) {
  register_operator_handlers(table);
  register_builtin_functions(table);
  wire_builtin_functions(table);
  register_complex_operators(table);
}

}  // namespace calvox
