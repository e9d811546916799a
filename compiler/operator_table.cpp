#include "compiler/operator_table.h"

#include <algorithm>

#include "compiler/variable_table.h"
#include "console/text_buffer.h"

namespace calvox {

namespace {

bool names_equal(std::string_view a, std::string_view b) {
  return compare_runs(reinterpret_cast<const std::uint8_t*>(a.data()), a.size(),
                      reinterpret_cast<const std::uint8_t*>(b.data()), b.size()) == 0;
}

}  // namespace

unsigned OperatorTable::bucket_of(std::string_view name) { return name_bucket(name); }

OperatorTable::OperatorTable() {
  auto fixed = [this](std::string_view name, int count, int left, int right,
                      GenericSolver generic = GenericSolver::kNone) {
    return make(name, count, count, left, right, nullptr, generic,
                generic == GenericSolver::kNone ? RegistrationForm::kFixedCount
                                                : RegistrationForm::kGeneral,
                HandlerBlock{});
  };
  auto relation = [&](int want, int polarity, std::string_view name) {
    OperatorRecord* r = fixed(name, 2, 11, 11);
    r->want = static_cast<std::int8_t>(want);
    r->polarity = static_cast<std::int8_t>(polarity);
    return r;
  };

  ops_.open = fixed("(", 1, 2, 13);
  ops_.close = fixed(")", 0, 12, 14);
  ops_.comma = fixed(",", 0, 12, 14);
  ops_.identity = fixed(" ", 1, 6, 6, GenericSolver::kUnary);
  ops_.negate = fixed("|", 1, 4, 5, GenericSolver::kUnary);
  ops_.add = fixed("+", 2, 10, 10, GenericSolver::kBinary);
  ops_.subtract = fixed("-", 2, 10, 10, GenericSolver::kBinary);
  ops_.multiply = fixed("*", 2, 8, 8, GenericSolver::kBinary);
  ops_.divide = fixed("/", 2, 8, 8, GenericSolver::kBinary);
  ops_.power = fixed("^", 2, 3, 5, GenericSolver::kBinary);
  ops_.equation = fixed("=", 2, 18, 18);
  ops_.equal = relation(0, 1, "=");
  ops_.not_equal = relation(0, 0, "<");
  ops_.less = relation(-1, 1, ">");
  ops_.greater_equal = relation(-1, 0, ">");
  ops_.greater = relation(1, 1, ">");
  ops_.less_equal = relation(1, 0, ">");

  auto complex = [&](int count, int left, int right) {
    OperatorRecord* r = fixed("&", count, left, right);
    r->complex_form = true;
    r->extra = ExtraCell::kPassedOn;
    return r;
  };
  ops_.c_negate = complex(1, 4, 5);
  ops_.c_add = complex(2, 10, 10);
  ops_.c_subtract = complex(2, 10, 10);
  ops_.c_multiply = complex(2, 8, 8);
  ops_.c_divide = complex(2, 8, 8);
  ops_.c_equation = complex(2, 18, 18);
  ops_.c_equal = complex(2, 11, 11);
  ops_.c_not_equal = complex(2, 11, 11);
  // A complex relation compares two complex values and gives a real Boolean:
  // its fifth cell is part of the layout but is not the result's second part.
  ops_.c_equal->extra = ExtraCell::kUnused;
  ops_.c_not_equal->extra = ExtraCell::kUnused;
  ops_.c_equal->polarity = 1;
}

NodeSolver OperatorTable::generic_solver(GenericSolver g) const {
  switch (g) {
    case GenericSolver::kConstant:
      return constant_solver_;
    case GenericSolver::kUnary:
      return unary_solver_;
    case GenericSolver::kBinary:
      return binary_solver_;
    case GenericSolver::kNone:
      break;
  }
  return nullptr;
}

OperatorRecord* OperatorTable::make(std::string_view name, int min_args, int max_args, int left,
                                    int right, NodeSolver node_solver, GenericSolver generic,
                                    RegistrationForm form, const HandlerBlock& block) {
  OperatorRecord& r = storage_.emplace_back();
  r.name = name;
  r.min_args = static_cast<std::uint8_t>(std::clamp(min_args, 0, 255));
  r.max_args = static_cast<std::uint8_t>(std::clamp(max_args, 0, 255));
  r.left = static_cast<std::int16_t>(left);
  r.right = static_cast<std::int16_t>(right);
  r.generic = generic;
  r.node_solver = node_solver ? node_solver : generic_solver(generic);
  r.form = form;
  if (!block.empty()) r.handlers = &blocks_.emplace_back(block);
  order_.push_back(&r);

  if (r.is_function()) {
    const unsigned b = bucket_of(name);
    r.bucket_link = buckets_[b];
    buckets_[b] = &r;
    OperatorRecord** slot = nullptr;
    if (name == "DIVIDE")
      slot = &ops_.divide_fn;
    else if (name == "POWER")
      slot = &ops_.power_fn;
    else if (name == "RCIS")
      slot = &ops_.rcis;
    else if (name == "RCISD")
      slot = &ops_.rcisd;
    if (slot) {
      *slot = &r;
      r.extra = ExtraCell::kPassedOn;
    }
  }
  return &r;
}

OperatorRecord* OperatorTable::register_record(std::string_view name, int min_args, int max_args,
                                               int left, int right, NodeSolver node_solver,
                                               CheckHandler check, Handler evaluate,
                                               Handler inverse_first, Handler inverse_second) {
  return make(name, min_args, max_args, left, right, node_solver, GenericSolver::kNone,
              RegistrationForm::kGeneral,
              HandlerBlock{evaluate, check, {inverse_first, inverse_second}});
}

OperatorRecord* OperatorTable::register_constant(std::string_view name, Handler evaluate) {
  return make(name, 0, 0, kFunctionPrecedence, kFunctionPrecedence, nullptr,
              GenericSolver::kConstant, RegistrationForm::kConstant,
              HandlerBlock{evaluate, nullptr, {nullptr, nullptr}});
}

OperatorRecord* OperatorTable::register_unary_function(std::string_view name, CheckHandler check,
                                                       Handler evaluate, Handler inverse) {
  return make(name, 1, 1, kFunctionPrecedence, kFunctionPrecedence, nullptr,
              GenericSolver::kUnary, RegistrationForm::kUnaryFunction,
              HandlerBlock{evaluate, check, {inverse, nullptr}});
}

OperatorRecord* OperatorTable::register_binary_operator(std::string_view name, int left,
                                                        int right, CheckHandler check,
                                                        Handler evaluate, Handler inverse_first,
                                                        Handler inverse_second) {
  return make(name, 2, 2, left, right, nullptr, GenericSolver::kBinary,
              RegistrationForm::kBinaryOperator,
              HandlerBlock{evaluate, check, {inverse_first, inverse_second}});
}

OperatorRecord* OperatorTable::register_node_function(std::string_view name, int min_args,
                                                      int max_args, NodeSolver node_solver) {
  return make(name, min_args, max_args, kFunctionPrecedence, kFunctionPrecedence, node_solver,
              GenericSolver::kNone, RegistrationForm::kNodeFunction, HandlerBlock{});
}

OperatorRecord* OperatorTable::register_fixed_count(std::string_view name, int count, int left,
                                                    int right, NodeSolver node_solver) {
  return make(name, count, count, left, right, node_solver, GenericSolver::kNone,
              RegistrationForm::kFixedCount, HandlerBlock{});
}

void OperatorTable::set_handlers(OperatorRecord& record, const HandlerBlock& block) {
  if (block.empty()) {
    record.handlers = nullptr;
  } else if (record.handlers) {
    *record.handlers = block;
  } else {
    record.handlers = &blocks_.emplace_back(block);
  }
}

void OperatorTable::set_generic_solvers(NodeSolver constant, NodeSolver unary, NodeSolver binary) {
  constant_solver_ = constant;
  unary_solver_ = unary;
  binary_solver_ = binary;
  for (OperatorRecord* r : order_)
    if (!r->node_solver) r->node_solver = generic_solver(r->generic);
}

OperatorRecord* OperatorTable::find_exact(std::string_view name) const {
  for (OperatorRecord* r = buckets_[bucket_of(name)]; r; r = r->bucket_link)
    if (names_equal(r->name, name)) return r;
  return nullptr;
}

OperatorRecord* OperatorTable::find(std::string_view name) const {
  if (name.empty()) return nullptr;
  if (OperatorRecord* r = find_exact(name)) return r;
  char upper[256];
  if (name.size() > sizeof upper) return nullptr;
  bool changed = false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    upper[i] = static_cast<char>(to_upper(static_cast<std::uint8_t>(name[i])));
    changed |= upper[i] != name[i];
  }
  return changed ? find_exact(std::string_view(upper, name.size())) : nullptr;
}

OperatorRecord* OperatorTable::complex_counterpart(const OperatorRecord& r) const {
  const Operators& o = ops_;
  if (&r == o.negate) return o.c_negate;
  if (&r == o.add) return o.c_add;
  if (&r == o.subtract) return o.c_subtract;
  if (&r == o.multiply) return o.c_multiply;
  if (&r == o.divide) return o.c_divide;
  if (&r == o.equation) return o.c_equation;
  if (&r == o.equal) return o.c_equal;
  if (&r == o.not_equal) return o.c_not_equal;
  if (o.power_fn && &r == o.power_fn) return o.power_fn;
  return nullptr;
}

}  // namespace calvox
