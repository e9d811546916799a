#include "functions/builtin_list.h"

namespace calvox {

namespace {

using F = RegistrationForm;

constexpr BuiltinEntry kList[] = {
    {"ERF", F::kUnaryFunction, 1, 1},
    {"GAMMA", F::kUnaryFunction, 1, 1},
    {"ATAN2D", F::kBinaryOperator, 2, 2},
    {"SIND", F::kUnaryFunction, 1, 1},
    {"ASIN", F::kUnaryFunction, 1, 1},
    {"ASIND", F::kUnaryFunction, 1, 1},
    {"COSD", F::kUnaryFunction, 1, 1},
    {"ACOS", F::kUnaryFunction, 1, 1},
    {"ACOSD", F::kUnaryFunction, 1, 1},
    {"TAND", F::kUnaryFunction, 1, 1},
    {"ATAN", F::kUnaryFunction, 1, 1},
    {"ATAND", F::kUnaryFunction, 1, 1},
    {"SINH", F::kUnaryFunction, 1, 1},
    {"ASINH", F::kUnaryFunction, 1, 1},
    {"COSH", F::kUnaryFunction, 1, 1},
    {"ACOSH", F::kUnaryFunction, 1, 1},
    {"TANH", F::kUnaryFunction, 1, 1},
    {"ATANH", F::kUnaryFunction, 1, 1},
    {"SYS_INFO", F::kFixedCount, 1, 1},
    {"VALUE", F::kFixedCount, 1, 1},
    {"RCIS", F::kFixedCount, 2, 2},
    {"RCISD", F::kFixedCount, 2, 2},
    {"DIVIDE", F::kFixedCount, 2, 2},
    {"ROOT", F::kBinaryOperator, 2, 2},
    {"POWER", F::kFixedCount, 2, 2},
    {"POLY", F::kNodeFunction, 2, 99},
    {"NOT", F::kUnaryFunction, 1, 1},
    {"EQV", F::kBinaryOperator, 2, 2},
    {"IMPLY", F::kNodeFunction, 2, 2},
    {"OR", F::kNodeFunction, 0, 99},
    {"AND", F::kNodeFunction, 0, 99},
    {"ABS", F::kUnaryFunction, 1, 1},
    {"ATAN2", F::kBinaryOperator, 2, 2},
    {"CEILING", F::kUnaryFunction, 1, 1},
    {"FLOOR", F::kUnaryFunction, 1, 1},
    {"E", F::kConstant, 0, 0},
    {"EVLTD", F::kNodeFunction, 1, 100},
    {"KNOWN", F::kNodeFunction, 1, 100},
    {"MIN", F::kNodeFunction, 1, 100},
    {"MAX", F::kNodeFunction, 1, 100},
    {"MEMBER", F::kNodeFunction, 2, 99},
    {"MOD", F::kBinaryOperator, 2, 2},
    {"NPV", F::kNodeFunction, 2, 99},
    {"ROUND", F::kNodeFunction, 1, 2},
    {"SGN", F::kUnaryFunction, 1, 1},
    {"INT", F::kUnaryFunction, 1, 1},
    {"SIN", F::kUnaryFunction, 1, 1},
    {"COS", F::kUnaryFunction, 1, 1},
    {"TAN", F::kUnaryFunction, 1, 1},
    {"LN", F::kUnaryFunction, 1, 1},
    {"LOG", F::kUnaryFunction, 1, 1},
    {"EXP", F::kUnaryFunction, 1, 1},
    {"PI", F::kConstant, 0, 0},
    {"GIVEN", F::kNodeFunction, 1, 100},
    {"STEP", F::kBinaryOperator, 2, 2},
    {"SUM", F::kNodeFunction, 1, 99},
    {"SQRT", F::kUnaryFunction, 1, 1},
};

}  // namespace

std::span<const BuiltinEntry> builtin_list() { return kList; }

void register_builtin_functions(OperatorTable& table) {
  constexpr int kFn = OperatorTable::kFunctionPrecedence;
  for (const BuiltinEntry& e : kList) {
    switch (e.form) {
      case F::kConstant:
        table.register_constant(e.name, nullptr);
        break;
      case F::kUnaryFunction:
        table.register_unary_function(e.name, nullptr, nullptr, nullptr);
        break;
      case F::kBinaryOperator:
        table.register_binary_operator(e.name, kFn, kFn, nullptr, nullptr, nullptr, nullptr);
        break;
      case F::kNodeFunction:
        table.register_node_function(e.name, e.min_args, e.max_args, nullptr);
        break;
      case F::kFixedCount:
        table.register_fixed_count(e.name, e.min_args, kFn, kFn, nullptr);
        break;
      case F::kGeneral:
        table.register_record(e.name, e.min_args, e.max_args, kFn, kFn, nullptr, nullptr, nullptr);
        break;
    }
  }
}

}  // namespace calvox
