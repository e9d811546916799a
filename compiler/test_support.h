#pragma once
// Helpers for the compiler's tests: a compiler instance with a few test
// function records, and a rendering of node lists as nested text.

#include <cstdio>
#include <map>
#include <string>

#include "compiler/compiler.h"
#include "compiler/model.h"

namespace calvox::compiler_test {

// Stand-ins for the handlers and node solvers of the test functions: the
// compiler's tests never run them.
inline void no_handler(Evaluator&) {}
inline bool no_node_solver(DirectSolver&, Node&) { return false; }

// A compiler instance with its own memory budget and these functions:
// SIN (1), PI (0), MAX (1..3), AND (0..99), ROUND (1..2), DIVIDE, POWER,
// RCIS (fixed 2).
struct TestCompiler {
  explicit TestCompiler(std::size_t budget = 64 * 1024) : memory(budget), ctx(memory) {
    using E = FunctionEntry;
    constexpr ExtraCell kPair = ExtraCell::kPassedOn;
    for (const FunctionEntry& e : {
             E::unary("SIN", no_handler),
             E::constant("PI", no_handler),
             E::node_function("MAX", 1, 3, no_node_solver),
             E::node_function("AND", 0, 99, no_node_solver),
             E::node_function("ROUND", 1, 2, no_node_solver),
             E::fixed_count("DIVIDE", 2, no_node_solver, kPair, &OperatorSlots::divide_fn),
             E::fixed_count("POWER", 2, no_node_solver, kPair, &OperatorSlots::power_fn),
             E::fixed_count("RCIS", 2, no_node_solver, kPair, &OperatorSlots::rcis),
         })
      ctx.operators.register_function(e);
  }
  Compiler& compiler() { return ctx.compiler; }
  const OperatorTable::Operators& ops() const { return ctx.operators.ops(); }

  Memory memory;
  CompilerContext ctx;
};

// A short label for a record: the function name, or a spelling for operators.
inline std::string label(const TestCompiler& tc, const OperatorRecord* r) {
  const auto& o = tc.ops();
  const std::map<const OperatorRecord*, const char*> names = {
      {o.identity, "id"},   {o.negate, "neg"},      {o.add, "+"},         {o.subtract, "-"},
      {o.multiply, "*"},    {o.divide, "/"},        {o.power, "^"},       {o.equation, "eq"},
      {o.equal, "=="},      {o.not_equal, "<>"},    {o.less, "<"},        {o.greater_equal, ">="},
      {o.greater, ">"},     {o.less_equal, "<="},   {o.c_negate, "cneg"}, {o.c_add, "c+"},
      {o.c_subtract, "c-"}, {o.c_multiply, "c*"},   {o.c_divide, "c/"},   {o.c_equation, "ceq"},
      {o.c_equal, "c=="},   {o.c_not_equal, "c<>"},
  };
  auto it = names.find(r);
  return it != names.end() ? it->second : std::string(r->name);
}

// Renders a cell: variables by name, literals by value, node results as the
// node's application, cells without owner and value as "#", the shared zero
// cell as "0i".
inline std::string render_cell(TestCompiler& tc, const ValueCell* c) {
  if (!c) return "null";
  if (c == tc.compiler().zero_cell()) return "0i";
  if (const VariableRecord* v = cell_owner<VariableRecord>(*c))
    return std::string(tc.ctx.names.name_text(v->name));
  if (const Node* n = cell_owner<Node>(*c)) {
    std::string s = label(tc, n->op) + "(";
    for (int i = 0; i < n->arg_count; ++i) {
      if (i) s += ",";
      s += render_cell(tc, n->args[i]);
    }
    return s + ")";
  }
  if (c->state == kConstant) {
    if (is_symbol(c->value))
      return "'" + std::string(tc.ctx.names.name_text(symbol_handle_of(c->value)));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", c->value);
    return buf;
  }
  return "#";
}

// The root of a node list rendered as nested applications; "" when empty.
inline std::string render(TestCompiler& tc, Node* first) {
  Node* last = last_node(first);
  return last ? render_cell(tc, last->result) : std::string();
}

}  // namespace calvox::compiler_test
