#include "compiler/operator_table.h"

#include <gtest/gtest.h>

#include <cstring>

#include "compiler/node.h"

namespace calvox {
namespace {

// The builders take the evaluate handler and the node-level solver by reference, so even a test
// entry has to name a real function.
void eval_stub(Evaluator&) {}
bool check_stub(Evaluator&) { return true; }
bool solver_stub(DirectSolver&, Node&) { return false; }

using E = FunctionEntry;

// The position in records() is what identifies a record here. Names cannot, since "=" occurs at 10
// (the rule equation, 18/18) and at 11 (the relation, 11/11), and eight records are named "&".
TEST(OperatorTable, OperatorsInRegistrationOrder) {
  OperatorTable t;
  // The precedence numbers the parser has always compared.
  const struct {
    const char* name;
    // The two precedence sides are separate numbers and may differ: "^" has 3 on the left and 5 on
    // the right, "+" has 10 on both.
    int min, max, left, right;
  } expected[] = {
      {"(", 1, 1, 2, 13},   {")", 0, 0, 12, 14}, {",", 0, 0, 12, 14},  {" ", 1, 1, 6, 6},
      {"|", 1, 1, 4, 5},    {"+", 2, 2, 10, 10}, {"-", 2, 2, 10, 10},  {"*", 2, 2, 8, 8},
      {"/", 2, 2, 8, 8},    {"^", 2, 2, 3, 5},   {"=", 2, 2, 18, 18},  {"=", 2, 2, 11, 11},
      {"<>", 2, 2, 11, 11}, {"<", 2, 2, 11, 11}, {">=", 2, 2, 11, 11}, {">", 2, 2, 11, 11},
      {"<=", 2, 2, 11, 11}, {"&", 1, 1, 4, 5},   {"&", 2, 2, 10, 10},  {"&", 2, 2, 10, 10},
      {"&", 2, 2, 8, 8},    {"&", 2, 2, 8, 8},   {"&", 2, 2, 18, 18},  {"&", 2, 2, 11, 11},
      {"&", 2, 2, 11, 11},
  };
  // Has to stop the test on a mismatch, because the loop indexes records() by the length of the
  // expected list.
  ASSERT_EQ(t.records().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const OperatorRecord& r = *t.records()[i];
    EXPECT_EQ(r.name, expected[i].name) << i;
    EXPECT_EQ(r.min_args, expected[i].min) << i;
    EXPECT_EQ(r.max_args, expected[i].max) << i;
    EXPECT_EQ(static_cast<int>(r.left), expected[i].left) << i;
    EXPECT_EQ(static_cast<int>(r.right), expected[i].right) << i;
    // The index ranges follow the registration order: 0 to 2 are the grouping signs, 3 is the
    // identity, 17 to 24 are the complex forms. A new operator put in the middle shifts these
    // limits as well as the list above.
    EXPECT_EQ(r.is_grouping(), i < 3) << i;
    EXPECT_EQ(r.is_function(), i == 3) << i;  // the identity
    EXPECT_EQ(r.is_complex_form(), i >= 17) << i;
  }
  const auto& o = t.ops();
  EXPECT_EQ(o.open, t.records()[0]);
  EXPECT_EQ(o.identity, t.records()[3]);
  EXPECT_EQ(o.c_not_equal, t.records().back());
  EXPECT_EQ(o.power_fn, nullptr);  // no function registered yet

  // Relations: (want, polarity), each named as it is typed.
  const struct {
    const OperatorRecord* r;
    const char* name;
    // Opposite relations share want and differ in polarity: "<" is (-1, 1) and ">=" is (-1, 0),
    // ">" is (1, 1) and "<=" is (1, 0).
    int want, polarity;
  } relations[] = {{o.equal, "=", 0, 1},   {o.not_equal, "<>", 0, 0},
                   {o.less, "<", -1, 1},   {o.greater_equal, ">=", -1, 0},
                   {o.greater, ">", 1, 1}, {o.less_equal, "<=", 1, 0},
                   {o.c_equal, "&", 0, 1}, {o.c_not_equal, "&", 0, 0}};
  for (const auto& rel : relations) {
    EXPECT_EQ(rel.r->name, rel.name);
    EXPECT_EQ(rel.r->want, rel.want) << rel.name;
    EXPECT_EQ(rel.r->polarity, rel.polarity) << rel.name;
  }
}

// A miss has to give null both for operators that exist outside the function table, such as "+",
// and for a mere prefix of a function name, such as "SQR" beside "SQRT".
TEST(OperatorTable, FunctionTableHoldsOnlyFunctions) {
  OperatorTable t;
  OperatorRecord* sqrt = t.register_function(E::unary("SQRT", eval_stub));
  OperatorRecord* sq2 = t.register_function(E::binary("SQ2", eval_stub));
  const struct {
    const char* name;
    const OperatorRecord* found;
  } cases[] = {
      {"SQRT", sqrt}, {"sqrt", sqrt}, {"Sqrt", sqrt},          {"SQR", nullptr},
      {"sq2", sq2},   {"+", nullptr}, {"=", nullptr},          {"(", nullptr},
      {"&", nullptr}, {"", nullptr},  {" ", t.ops().identity},  // the identity, which no name can
                                                                // reach
  };
  // "Sqrt" matches nothing as given and is found on the second try as "SQRT". For "sq2" only the
  // letters change, the digit stays.
  for (const auto& c : cases) EXPECT_EQ(t.find(c.name), c.found) << "[" << c.name << "]";
  // The precedence is the same for a unary and a binary entry: it comes from being a function, not
  // from the form or the argument counts.
  for (const OperatorRecord* r : {sqrt, sq2}) {
    EXPECT_TRUE(r->is_function());
    EXPECT_EQ(r->left, Precedence::kFunction);
    EXPECT_EQ(r->right, Precedence::kFunction);
  }
  // Both counts are packed in one number, the maximum in the high byte and the minimum in the low
  // one. One to one argument gives 0x0101, and 0 to 99 gives 99 << 8, which is 0x6300.
  EXPECT_EQ(sqrt->argument_counts(), 0x0101);
  EXPECT_EQ(t.register_function(E::node_function("AND", 0, 99, solver_stub))->argument_counts(),
            99 << 8);
}

// Follows entries of each kind into their records, before and after the generic node solvers are
// installed. The order of the steps matters: the records c, u, n and own are made first, so that
// installation has to reach back to them.
TEST(OperatorTable, FunctionEntriesFillTheRecord) {
  OperatorTable t;
  OperatorRecord* c = t.register_function(E::constant("PI", eval_stub));
  EXPECT_EQ(c->form, RegistrationForm::kConstant);
  EXPECT_EQ(c->generic, GenericSolver::kConstant);
  EXPECT_EQ(c->max_args, 0);
  // The block is dereferenced next, so a missing one must end the test here.
  ASSERT_NE(c->handlers, nullptr);
  EXPECT_EQ(c->handlers->evaluate, &eval_stub);

  OperatorRecord* u = t.register_function(E::unary("ABS", eval_stub));
  ASSERT_NE(u->handlers, nullptr);
  // An inverse left out of the builder call is a null inside an existing block. The block itself
  // exists because evaluate is set.
  EXPECT_EQ(u->handlers->inverse[0], nullptr);
  EXPECT_EQ(u->generic, GenericSolver::kUnary);

  // The builder's optional arguments are positional: check, then the inverse for the first
  // argument, then the one for the second, which is omitted here and stays null.
  OperatorRecord* b = t.register_function(E::binary("ATAN2", eval_stub, check_stub, eval_stub));
  EXPECT_EQ(b->form, RegistrationForm::kBinaryOperator);
  ASSERT_NE(b->handlers, nullptr);
  EXPECT_EQ(b->handlers->check, &check_stub);
  EXPECT_EQ(b->handlers->inverse[0], &eval_stub);
  EXPECT_EQ(b->handlers->inverse[1], nullptr);

  OperatorRecord* n = t.register_function(E::node_function("MIN", 1, 100, solver_stub));
  EXPECT_EQ(n->node_solver, &solver_stub);
  EXPECT_EQ(n->handlers, nullptr);  // no handlers: no block
  EXPECT_EQ(n->max_args, 100);

  // A node solver given with a generic form replaces the generic one.
  OperatorRecord* own =
      t.register_function(E::unary("NOT", eval_stub, nullptr, eval_stub, solver_stub));
  // The form still decides the generic kind, while the entry's own solver fills node_solver.
  // Installation skips a record whose node solver is already set, which is why this one keeps its
  // own further down.
  EXPECT_EQ(own->generic, GenericSolver::kUnary);
  EXPECT_EQ(own->node_solver, &solver_stub);

  // Generic node solvers reach the records registered before and after.
  // (Three different bodies, so the three are three functions.)
  auto s1 = [](DirectSolver&, Node&) { return false; };
  // None of the lambdas captures anything, so each converts to a plain NodeSolver pointer. The
  // unary plus in the comparisons below forces that conversion.
  auto s2 = [](DirectSolver&, Node&) { return true; };
  auto s3 = [](DirectSolver&, Node& node) { return node.arg_count > 0; };
  // The constructor leaves operators without a node solver until set_generic_solvers() runs. This
  // pins the state before, so that the checks after it prove a change.
  EXPECT_EQ(t.ops().add->node_solver, nullptr);
  t.set_generic_solvers(s1, s2, s3);
  EXPECT_EQ(c->node_solver, +s1);
  EXPECT_EQ(u->node_solver, +s2);
  EXPECT_EQ(t.ops().identity->node_solver, +s2);
  EXPECT_EQ(t.ops().negate->node_solver, +s2);
  EXPECT_EQ(t.ops().power->node_solver, +s3);
  EXPECT_EQ(b->node_solver, +s3);
  EXPECT_EQ(n->node_solver, &solver_stub);  // its own stays
  EXPECT_EQ(own->node_solver, &solver_stub);
  // The rule equation is not registered with a generic kind, so installation passes it by and its
  // node solver stays null.
  EXPECT_EQ(t.ops().equation->node_solver, nullptr);
  // No second installation is needed: the table remembers the three solvers and gives this new
  // unary record the second one at registration.
  EXPECT_EQ(t.register_function(E::unary("EXP", eval_stub))->node_solver, +s2);

  // Handler blocks can be attached, replaced and removed.
  t.set_handlers(*t.ops().add, HandlerBlock{eval_stub, nullptr, {eval_stub, eval_stub}});
  ASSERT_NE(t.ops().add->handlers, nullptr);
  EXPECT_EQ(t.ops().add->handlers->inverse[1], &eval_stub);
  // An empty block means no block at all, so the record's pointer goes back to null instead of
  // pointing to a block of nulls.
  t.set_handlers(*t.ops().add, HandlerBlock{});
  EXPECT_EQ(t.ops().add->handlers, nullptr);
}

TEST(OperatorTable, ComplexCounterpartsAndExtraResults) {
  OperatorTable t;
  // This is a reference to the table's own slots, taken before any function is registered. The
  // slots filled below therefore show through it, where a copy would keep the nulls.
  const auto& o = t.ops();
  constexpr ExtraCell kPair = ExtraCell::kPassedOn;
  using S = OperatorSlots;
  // Registers a two-argument function and names, by member pointer, the slot that is to keep its
  // record.
  auto fixed2 = [&](const char* name, OperatorSlot slot) {
    return t.register_function(E::fixed_count(name, 2, solver_stub, kPair, slot));
  };
  OperatorRecord* power = fixed2("POWER", &S::power_fn);
  OperatorRecord* divide = fixed2("DIVIDE", &S::divide_fn);
  OperatorRecord* rcis = fixed2("RCIS", &S::rcis);
  OperatorRecord* rcisd = fixed2("RCISD", &S::rcisd);
  OperatorRecord* poly = t.register_function(E::node_function("POLY", 2, 99, solver_stub));
  OperatorRecord* pi = t.register_function(E::constant("PI", eval_stub));
  EXPECT_EQ(o.power_fn, power);
  EXPECT_EQ(o.divide_fn, divide);
  EXPECT_EQ(o.rcis, rcis);
  EXPECT_EQ(o.rcisd, rcisd);

  // The rows copy the pointers out of the slots, so the table of cases has to come after the
  // registrations. POWER maps to itself, while the "^" operator has no counterpart.
  const struct {
    const OperatorRecord* real;
    const OperatorRecord* counterpart;
  } cases[] = {
      {o.negate, o.c_negate},
      {o.add, o.c_add},
      {o.subtract, o.c_subtract},
      {o.multiply, o.c_multiply},
      {o.divide, o.c_divide},
      {o.equation, o.c_equation},
      {o.equal, o.c_equal},
      {o.not_equal, o.c_not_equal},
      {power, power},
      {o.power, nullptr},
      {o.less, nullptr},
      {o.greater, nullptr},
      {o.identity, nullptr},
      {divide, nullptr},
      {poly, nullptr},
      {pi, nullptr},
  };
  for (const auto& c : cases)
    EXPECT_EQ(t.complex_counterpart(*c.real), c.counterpart) << c.real->name;

  for (const OperatorRecord* r : {divide, power, rcis, rcisd, o.c_add, o.c_negate, o.c_equation})
    EXPECT_EQ(r->extra, ExtraCell::kPassedOn) << r->name;
  // The two complex relations do carry an extra cell, but it is marked unused, unlike that of the
  // complex arithmetic operators and the equation.
  for (const OperatorRecord* r : {o.c_equal, o.c_not_equal})
    EXPECT_EQ(r->extra, ExtraCell::kUnused);
  for (const OperatorRecord* r : {o.add, o.equation, poly, pi}) EXPECT_FALSE(r->has_extra_result());
}

// The compile-time check of a function list: the builders take what a form
// needs (a node-level function without node solver does not compile); fault()
// checks names and counts, which hand-made entries can get wrong.
TEST(FunctionEntry, FaultNamesWhatIsWrong) {
  // Starts from a sound unary entry and overwrites form and counts, so the name, the handlers and
  // the extra cell cannot be the cause of a reported fault.
  auto made = [](const char* name, RegistrationForm form, int min, int max) {
    FunctionEntry e = E::unary(name, eval_stub);
    e.form = form;
    e.min_args = static_cast<std::uint8_t>(min);
    e.max_args = static_cast<std::uint8_t>(max);
    return e;
  };
  const struct {
    // The first failing check wins, in the order name, counts, extra cell, form. ROUND with 2 to 1
    // arguments is reported for its minimum, although the form check accepts any counts for a node
    // function.
    FunctionEntry entry;
    const char* fault;  // a word of the fault, or null for a sound entry
  } cases[] = {
      {E::constant("PI", eval_stub), nullptr},
      {E::unary("ABS", eval_stub), nullptr},
      {E::unary("NOT", eval_stub, nullptr, eval_stub, solver_stub), nullptr},
      {E::binary("ATAN2", eval_stub, check_stub, eval_stub, eval_stub), nullptr},
      {E::node_function("OR", 0, 99, solver_stub), nullptr},
      {E::fixed_count("DIVIDE", 2, solver_stub, ExtraCell::kPassedOn, &OperatorSlots::divide_fn),
       nullptr},
      {E::fixed_count("SYS_INFO", 1, solver_stub), nullptr},
      {E::constant("", eval_stub), "no name"},
      {E::unary("Sqrt", eval_stub), "capitals"},
      {E::unary("SQ RT", eval_stub), "capitals"},
      {E::node_function("ROUND", 2, 1, solver_stub), "minimum above"},
      {E::fixed_count("X", 1, solver_stub, ExtraCell::kUnused), "unused extra"},
      // Hand-made entries the builders would not make.
      {made("PI", RegistrationForm::kConstant, 0, 1), "arguments"},
      {made("SIN", RegistrationForm::kUnaryFunction, 1, 2), "one argument"},
      {made("SIN", RegistrationForm::kUnaryFunction, 2, 2), "one argument"},
      {made("ATAN2", RegistrationForm::kBinaryOperator, 1, 2), "two arguments"},
      {made("RCIS", RegistrationForm::kFixedCount, 1, 2), "counts differ"},
      {made("G", RegistrationForm::kGeneral, 1, 1), "not a function form"},
  };
  for (const auto& c : cases) {
    const char* fault = c.entry.fault();
    if (!c.fault) {
      // The message is streamed only when the comparison fails, and then fault is not null, so
      // printing it is valid.
      EXPECT_EQ(fault, nullptr) << c.entry.name << ": " << fault;
    } else {
      // Ends the test on null, since strstr below needs a string to search.
      ASSERT_NE(fault, nullptr) << c.entry.name << " should fail with " << c.fault;
      EXPECT_NE(std::strstr(fault, c.fault), nullptr) << c.entry.name << ": " << fault;
    }
  }
}

// Names and slots are all different here. SIN has no slot, and entries without one are not
// compared by slot.
constexpr FunctionEntry kComplete[] = {
    E::unary("SIN", eval_stub),
    E::fixed_count("POWER", 2, solver_stub, ExtraCell::kPassedOn, &OperatorSlots::power_fn),
    E::fixed_count("RCIS", 2, solver_stub, ExtraCell::kPassedOn, &OperatorSlots::rcis),
};
constexpr FunctionEntry kIncomplete[] = {E::unary("SIN", eval_stub), E::unary("cos", eval_stub)};
// The later of two equal names is the one reported, so the expected index is 2 and not 0.
constexpr FunctionEntry kNameTwice[] = {E::unary("SIN", eval_stub), E::constant("PI", eval_stub),
                                        E::unary("SIN", eval_stub)};
// The names differ on purpose, so only the shared slot can make entry 1 faulty.
constexpr FunctionEntry kSlotTwice[] = {
    E::fixed_count("POWER", 2, solver_stub, ExtraCell::kPassedOn, &OperatorSlots::power_fn),
    E::fixed_count("POW", 2, solver_stub, ExtraCell::kPassedOn, &OperatorSlots::power_fn),
};
// The check runs at compile time and names the first faulty entry.
static_assert(first_faulty_entry(kComplete) == std::size(kComplete));
static_assert(first_faulty_entry(kIncomplete) == 1);
static_assert(first_faulty_entry(kNameTwice) == 2);
static_assert(first_faulty_entry(kSlotTwice) == 1);

// Repeats the compile-time checks at run time, where a wrong index is printed. The result has to
// be compared with the list's size: for the empty list 0 means that nothing is wrong, for a longer
// one that its first entry is.
TEST(FunctionEntry, ListCheckFindsRepeatsAndFaults) {
  EXPECT_EQ(first_faulty_entry(kComplete), 3u);
  EXPECT_EQ(first_faulty_entry(kIncomplete), 1u);
  EXPECT_EQ(first_faulty_entry(kNameTwice), 2u);
  EXPECT_EQ(first_faulty_entry(kSlotTwice), 1u);
  EXPECT_EQ(first_faulty_entry({}), 0u);
}

}  // namespace
}  // namespace calvox
