#include "compiler/operator_table.h"

#include <iterator>

#include "compiler/variable_table.h"
#include "console/text_buffer.h"

namespace calvox {

namespace {

// Equality is a zero result of compare_runs, the comparison behind the header's rule that trailing
// blanks do not count; the == of std::string_view would count them.
bool names_equal(std::string_view a, std::string_view b) {
  return compare_runs(reinterpret_cast<const std::uint8_t*>(a.data()), a.size(),
                      reinterpret_cast<const std::uint8_t*>(b.data()), b.size()) == 0;
}

// The priority table of the rule language: one row per operator record, in
// registration order: its slot, stored name, arity n, left precedence (the
// level at which it arrives), right precedence (the level at which it waits
// on the operator stack) and kind. The trailing columns are what the solvers
// read: the generic node solver, the use of an extra cell, and a relation's
// (want, polarity).
struct OperatorRow {
  // A pointer to member lets one loop fill any field of ops_ without a switch.
  OperatorSlot slot;
  // Not a key: the four ordering relations all store ">" and the eight complex rows "&", so only
  // the slot tells such records apart.
  std::string_view name;  // stored name
  std::uint8_t arity;
  Precedence left;
  // Smaller levels bind tighter: "*" has 8 and "+" has 10. The two levels of "^" differ, 3 on
  // arrival and 5 while waiting, so a new "^" outranks one already on the stack.
  Precedence right;
  OperatorKind kind;
  // The defaults from here on let a row stop after its kind, as "(" and the equation do; a
  // relation must spell out this column and the next to reach its last two.
  GenericSolver generic = GenericSolver::kNone;
  ExtraCell extra = ExtraCell::kNone;
  // Rows with the same want and different polarity are each other's negation: "<" has (-1, 1) and
  // ">=" has (-1, 0).
  std::int8_t want = 0;
  std::int8_t polarity = 0;
};

using O = OperatorSlots;
using P = Precedence;
using K = OperatorKind;
using G = GenericSolver;
using X = ExtraCell;

// clang-format off
constexpr OperatorRow kPriorityTable[] = {
    // slot             name n  left (arrives)        right (waits)       kind          generic solver
    {&O::open,          "(", 1, P::kOpenArrives,      P::kOpenWaits,      K::kGrouping},
    {&O::close,         ")", 0, P::kSeparatorArrives, P::kSeparatorWaits, K::kGrouping},
    {&O::comma,         ",", 0, P::kSeparatorArrives, P::kSeparatorWaits, K::kGrouping},
    {&O::identity,      " ", 1, P::kFunction,         P::kFunction,       K::kFunction, G::kUnary},
    {&O::negate,        "|", 1, P::kNegateArrives,    P::kPowerWaits,     K::kOperator, G::kUnary},
    {&O::add,           "+", 2, P::kSum,              P::kSum,            K::kOperator, G::kBinary},
    {&O::subtract,      "-", 2, P::kSum,              P::kSum,            K::kOperator, G::kBinary},
    {&O::multiply,      "*", 2, P::kProduct,          P::kProduct,        K::kOperator, G::kBinary},
    {&O::divide,        "/", 2, P::kProduct,          P::kProduct,        K::kOperator, G::kBinary},
    {&O::power,         "^", 2, P::kPowerArrives,     P::kPowerWaits,     K::kOperator, G::kBinary},
    {&O::equation,      "=", 2, P::kEquation,         P::kEquation,       K::kOperator},
    // Relations, named as they are typed: (want, polarity) of the relational
    // node solver (the records are reached through their slots, never by name).
    {&O::equal,         "=",  2, P::kRelation, P::kRelation, K::kOperator, G::kNone, X::kNone, 0, 1},
    {&O::not_equal,     "<>", 2, P::kRelation, P::kRelation, K::kOperator, G::kNone, X::kNone, 0, 0},
    {&O::less,          "<",  2, P::kRelation, P::kRelation, K::kOperator, G::kNone, X::kNone, -1, 1},
    {&O::greater_equal, ">=", 2, P::kRelation, P::kRelation, K::kOperator, G::kNone, X::kNone, -1, 0},
    {&O::greater,       ">",  2, P::kRelation, P::kRelation, K::kOperator, G::kNone, X::kNone, 1, 1},
    {&O::less_equal,    "<=", 2, P::kRelation, P::kRelation, K::kOperator, G::kNone, X::kNone, 1, 0},
    // Complex counterparts: the levels of their real operators (the parser
    // substitutes them when it makes the node, they never wait). A complex
    // relation compares two complex values and gives a real Boolean: its
    // extra cell is part of the layout but not the result's second part.
    {&O::c_negate,    "&", 1, P::kNegateArrives, P::kPowerWaits, K::kComplex, G::kNone, X::kPassedOn},
    {&O::c_add,       "&", 2, P::kSum,      P::kSum,      K::kComplex, G::kNone, X::kPassedOn},
    {&O::c_subtract,  "&", 2, P::kSum,      P::kSum,      K::kComplex, G::kNone, X::kPassedOn},
    {&O::c_multiply,  "&", 2, P::kProduct,  P::kProduct,  K::kComplex, G::kNone, X::kPassedOn},
    {&O::c_divide,    "&", 2, P::kProduct,  P::kProduct,  K::kComplex, G::kNone, X::kPassedOn},
    {&O::c_equation,  "&", 2, P::kEquation, P::kEquation, K::kComplex, G::kNone, X::kPassedOn},
    {&O::c_equal,     "&", 2, P::kRelation, P::kRelation, K::kComplex, G::kNone, X::kUnused, 0, 1},
    {&O::c_not_equal, "&", 2, P::kRelation, P::kRelation, K::kComplex, G::kNone, X::kUnused, 0, 0},
};
// clang-format on

constexpr bool slots_distinct() {
  // Compares each row with the earlier ones, so every pair is met once: 300 pairs for 25 rows.
  for (std::size_t i = 0; i < std::size(kPriorityTable); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (kPriorityTable[i].slot == kPriorityTable[j].slot) return false;
  return true;
}
// Without this, two rows could name one slot and the later record would silently replace the
// earlier one in ops_.
static_assert(slots_distinct(), "every operator row fills a slot of its own");

}  // namespace

// The result indexes buckets_ unchecked, so it must stay below kBuckets.
unsigned OperatorTable::bucket_of(std::string_view name) { return name_bucket(name); }

OperatorTable::OperatorTable() {
  for (const OperatorRow& row : kPriorityTable) {
    // Records with a generic node solver carry their handlers (the general
    // form); the others are fixed-count records.
    const RegistrationForm form =
        row.generic == G::kNone ? RegistrationForm::kFixedCount : RegistrationForm::kGeneral;
    // The generic solvers are still null while the constructor runs, so every operator starts
    // without a node solver, and the empty block leaves it without handlers.
    ops_.*row.slot = add(OperatorRecord{.name = row.name,
                                        .min_args = row.arity,
                                        .max_args = row.arity,
                                        .left = row.left,
                                        .right = row.right,
                                        .kind = row.kind,
                                        .form = form,
                                        .generic = row.generic,
                                        .extra = row.extra,
                                        .want = row.want,
                                        .polarity = row.polarity},
                         HandlerBlock{});
  }
}

// Null has two meanings: the record names no generic solver, or that solver is not installed yet.
NodeSolver OperatorTable::generic_solver(GenericSolver g) const {
  switch (g) {
    case GenericSolver::kConstant: return constant_solver_;
    case GenericSolver::kUnary: return unary_solver_;
    case GenericSolver::kBinary: return binary_solver_;
    case GenericSolver::kNone: break;
  }
  return nullptr;
}

OperatorRecord* OperatorTable::add(const OperatorRecord& shape, const HandlerBlock& block) {
  // Growing a deque at its end leaves references to its elements valid; in a vector the records
  // could move and the pointers in order_, buckets_ and the slots would dangle.
  OperatorRecord& r = storage_.emplace_back(shape);
  // A solver that came with the entry wins over the generic one.
  if (!r.node_solver) r.node_solver = generic_solver(r.generic);
  if (!block.empty()) r.handlers = &blocks_.emplace_back(block);
  order_.push_back(&r);
  // A new record goes to the head of its chain, so of two functions with equal names find_exact()
  // meets the later one first.
  if (r.is_function()) {
    const unsigned b = bucket_of(r.name);
    r.bucket_link = buckets_[b];
    buckets_[b] = &r;
  }
  return &r;
}

// The form alone decides the generic solver. Node-level and fixed-count functions keep kNone and
// depend on the solver in their entry.
OperatorRecord* OperatorTable::register_function(const FunctionEntry& e) {
  GenericSolver generic = GenericSolver::kNone;
  switch (e.form) {
    case RegistrationForm::kConstant: generic = GenericSolver::kConstant; break;
    case RegistrationForm::kUnaryFunction: generic = GenericSolver::kUnary; break;
    case RegistrationForm::kBinaryOperator: generic = GenericSolver::kBinary; break;
    case RegistrationForm::kNodeFunction:
    case RegistrationForm::kFixedCount:
    case RegistrationForm::kGeneral: break;
  }
  OperatorRecord* r = add(OperatorRecord{.name = e.name,
                                         .min_args = e.min_args,
                                         .max_args = e.max_args,
                                         .left = Precedence::kFunction,
                                         .right = Precedence::kFunction,
                                         .node_solver = e.node_solver,
                                         .kind = OperatorKind::kFunction,
                                         .form = e.form,
                                         .generic = generic,
                                         .extra = e.extra},
                          e.handlers);
  // Most entries name no slot, and a null pointer to member must not be applied.
  if (e.slot) ops_.*e.slot = r;
  return r;
}

void OperatorTable::set_handlers(OperatorRecord& record, const HandlerBlock& block) {
  if (block.empty()) {
    // Only the link is cut; the block itself stays in blocks_, and a later non-empty call appends
    // a new one.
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
  // The three members must be set before this loop, which reads them through generic_solver().
  // Only gaps are filled, so a second call does not change the records the first one served.
  for (OperatorRecord* r : order_)
    if (!r->node_solver) r->node_solver = generic_solver(r->generic);
}

OperatorRecord* OperatorTable::find_exact(std::string_view name) const {
  for (OperatorRecord* r = buckets_[bucket_of(name)]; r; r = r->bucket_link)
    if (names_equal(r->name, name)) return r;
  return nullptr;
}

// "Sqrt" misses as typed, becomes "SQRT" and is found by the second search.
OperatorRecord* OperatorTable::find(std::string_view name) const {
  // The identity is stored as a single blank, which equals an empty name once trailing blanks are
  // ignored; this exit keeps an empty name from finding it.
  if (name.empty()) return nullptr;
  if (OperatorRecord* r = find_exact(name)) return r;
  char upper[256];
  // A name of 256 characters still fits the buffer; a longer one gets the exact search only.
  if (name.size() > sizeof upper) return nullptr;
  bool changed = false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    upper[i] = static_cast<char>(to_upper(static_cast<std::uint8_t>(name[i])));
    changed |= upper[i] != name[i];
  }
  // If upper-casing changed nothing, a second search would only repeat the first.
  return changed ? find_exact(std::string_view(upper, name.size())) : nullptr;
}

// Compares addresses because names are ambiguous: the equation and the equality relation are both
// stored as "=" but have different counterparts.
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
  // The slot is null until a function entry fills it. The "^" operator is another record and falls
  // through to null.
  if (o.power_fn && &r == o.power_fn) return o.power_fn;
  return nullptr;
}

}  // namespace calvox
