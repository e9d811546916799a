/*
 * Turns a rule or expression text into a list of nodes by operator precedence, in one pass over
 * the characters. Compiler hands the text to its Parser, then installs the result in a rule row or
 * gives it to the caller. Parser reads operands and operators in turn, keeps them on fixed stacks,
 * and makes a node when a waiting operator has to give way to the newcomer. Nodes and constant
 * cells belong to rule_, so dropping it undoes a failed parse; variables go to a shared table and
 * stay. An IF rule is parsed in two parts, condition first.
 */
#include "compiler/compiler.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "compiler/lexer.h"
#include "compiler/variable_sheet_link.h"
#include "eval/value.h"

namespace calvox {

namespace {

// The parser's messages from the least to the most weighty. A text may have
// several faults (the parse goes on after some); the weightiest one recorded
// is reported, and running out of memory outweighs every fault of the text.
constexpr int kParserMessageRank[] = {
    Msg::kParserError,           Msg::kMissingOperand,    Msg::kMissingOperator,
    Msg::kParserInvalidSymbolic, Msg::kUnmatchedLeft,     Msg::kUnmatchedRight,
    Msg::kExpectedOperator,      Msg::kUndefinedFunction, Msg::kInvalidFunctionName,
    Msg::kTooManyArguments,      Msg::kTooFewArguments,   Msg::kNumberRange,
    Msg::kComplexWhereReal,      Msg::kMissingEqualSign,  Msg::kTooComplicated,
    Msg::kInvalidComplex,        Msg::kIfInExpression,    Msg::kMixedRealComplex,
    Msg::kMisplacedComma,        Msg::kMissingSymbolic,   Msg::kParserOutOfMemory,
};

// The rank of a parser message; -1 for none (and for a message not the parser's).
constexpr int parser_message_rank(int message) {
  for (int i = 0; i < static_cast<int>(std::size(kParserMessageRank)); ++i)
    if (kParserMessageRank[i] == message) return i;
  return -1;
}

// The rank search returns the first match, so a message listed twice gives its second place a
// smaller rank than its index and fails here. kNone may not be listed because it has to rank below
// every real message.
constexpr bool ranks_are_sound() {
  const int count = static_cast<int>(std::size(kParserMessageRank));
  for (int i = 0; i < count; ++i)
    if (kParserMessageRank[i] == Msg::kNone || parser_message_rank(kParserMessageRank[i]) != i)
      return false;
  return parser_message_rank(Msg::kParserOutOfMemory) == count - 1;
}
static_assert(ranks_are_sound(),
              "a parser message is ranked twice, or memory is not the weightiest");

}  // namespace

// The operator-precedence parser. Its state is valid during one compilation;
// the object is kept only so the stacks are not remade.
class Parser {
 public:
  static constexpr int kOperandLimit = 29;
  static constexpr int kOperatorLimit = 19;
  // Counts parse_expression calls that are active at once, the outermost included. Parentheses
  // also take slots on the operator stack, so deep nesting can run into kOperatorLimit as well.
  static constexpr int kDepthLimit = 20;

  explicit Parser(Compiler& compiler)
      : memory_(&compiler.memory()),
        variables_(compiler.variables()),
        table_(compiler.operators()),
        ops_(compiler.operators().ops()),
        zero_cell_(compiler.zero_cell()) {}

  struct Outcome {
    int message = Msg::kNone;            // or the parser message
    std::unique_ptr<CompiledRule> rule;  // on success; null when there are no nodes
    bool unparsed = false;               // kept without nodes (loading)
    std::size_t stop = 0;                // where the scan stopped (the end after success)
  };

  // What is compiled: a rule holds one equation (its first "=" at the top
  // level); an expression, and an IF rule's condition, hold none.
  enum class Mode : std::uint8_t { kExpression, kRule };

  Outcome compile(std::string_view text, Mode mode, bool keep_unparsed);

 private:
  void reset_state();
  // Keeps the weightier of the recorded message and `message`.
  void record(int message) {
    // worst_ starts as kNone, which ranks -1, so the first ranked message replaces it. A message
    // absent from the table also ranks -1 and is not kept.
    if (parser_message_rank(message) > parser_message_rank(worst_)) worst_ = message;
  }

  bool parse_part();
  bool parse_expression();
  bool expression_ends();
  bool parse_operand();
  bool parse_number();
  bool parse_symbolic();
  bool parse_name();
  bool parse_call(std::string_view name);
  bool parse_group();
  int parse_list(bool group);
  bool parse_operator();
  bool push_operator(const OperatorRecord* op);
  bool reduce_top();
  bool make_node(const OperatorRecord* op, int n);
  bool finish();
  bool push_operand(ValueCell* cell, ValueCell* companion = nullptr);
  void pop_operators_to(int count) { n_operators_ = count; }
  void cleanup();

  Memory* memory_;
  VariableTable& variables_;
  OperatorTable& table_;
  const OperatorTable::Operators& ops_;
  ValueCell* zero_cell_;

  Scanner s_;
  ValueCell* operands_[kOperandLimit] = {};
  // Runs parallel to operands_: a non-null entry is the imaginary part of the operand at the same
  // index, and null marks a real operand.
  ValueCell* companions_[kOperandLimit] = {};
  int n_operands_ = 0;
  const OperatorRecord* operators_[kOperatorLimit] = {};
  int n_operators_ = 0;
  int depth_ = 0;
  // Counts open parentheses only, unlike depth_. At zero an "=" may be the rule's equation, THEN
  // may end a condition, and a ")" is unmatched.
  int paren_depth_ = 0;
  int equations_ = 0;
  Mode mode_ = Mode::kExpression;  // of the part being parsed
  bool condition_mode_ = false;
  int worst_ = Msg::kNone;  // the weightiest message recorded
  // The rule being compiled: it holds every node and cell made so far and is
  // handed out on success or dropped by cleanup().
  std::unique_ptr<CompiledRule> rule_;
  // The node list being built (the condition's, then the rule's), in rule_.
  Node* first_ = nullptr;
  Node* last_ = nullptr;
  // Shared by every name read; a view into it is good only until the next collect_name.
  char name_[kNameCapacity] = {};
};

// Leaves rule_, mode_ and the scanner alone, because it also runs between an IF condition and the
// rule proper, when the condition already made and the reading position must survive.
void Parser::reset_state() {
  n_operands_ = 0;
  n_operators_ = 0;
  depth_ = 0;
  paren_depth_ = 0;
  equations_ = 0;
  condition_mode_ = false;
  worst_ = Msg::kNone;
  first_ = nullptr;
  last_ = nullptr;
}

Parser::Outcome Parser::compile(std::string_view text, Mode mode, bool keep_unparsed) {
  reset_state();
  rule_.reset();
  mode_ = mode;

  // The comment (from the first double quote on) is not compiled.
  text = text.substr(0, std::min(text.find('"'), text.size()));
  // Only the tail was cut off, so scanner positions are also valid indexes into the caller's text.
  s_ = Scanner(text);
  s_.skip_spaces();
  Outcome out;
  if (s_.at_end()) return out;

  rule_ = std::make_unique<CompiledRule>(memory_);
  bool ok = true;
  // The keyword must be followed by a space or the end, so "IFX = 2" starts with a variable. On a
  // match the scanner already stands behind it.
  if (s_.keyword("IF")) {
    if (mode == Mode::kExpression) {
      record(Msg::kIfInExpression);
      ok = false;
    } else if (!rule_->new_condition()) {
      record(Msg::kParserOutOfMemory);
      ok = false;
    } else {
      condition_mode_ = true;
      // Parsed as an expression, the condition needs no equation, and its "=" is a relation. The
      // caller's mode is put back before the rule proper is parsed.
      mode_ = Mode::kExpression;
      ok = parse_part();
      if (ok) {
        // The rule proper starts a new, empty node list.
        reset_state();
      }
    }
  }
  if (ok) {
    mode_ = mode;
    ok = parse_part();
  }

  out.stop = s_.pos();
  if (ok) {
    rule_->nodes = first_;
    out.rule = std::move(rule_);
    first_ = last_ = nullptr;
    return out;
  }

  cleanup();
  // The fault is swallowed here: the message stays kNone and only the unparsed flag tells the
  // caller. Lack of memory is still reported, since it says nothing about the text.
  if (keep_unparsed && worst_ != Msg::kParserOutOfMemory) {
    out.unparsed = true;
    return out;
  }
  // kNone would read as success, so a failure that recorded nothing gets the general message.
  out.message = worst_ == Msg::kNone ? Msg::kParserError : worst_;
  return out;
}

void Parser::cleanup() {
  // Everything this compilation made lives in rule_.
  first_ = last_ = nullptr;
  rule_.reset();
  n_operands_ = 0;
  n_operators_ = 0;
}

bool Parser::parse_part() {
  for (;;) {
    if (!parse_expression()) return false;
    // A condition stops at its first end, normally THEN. Without THEN, as in "IF a > 1", the
    // second part finds no text and fails with kMissingOperand.
    if (condition_mode_ || s_.at_end()) {
      if (mode_ == Mode::kRule && equations_ == 0) {
        record(Msg::kMissingEqualSign);
        return false;
      }
      return finish();
    }
    if (s_.at(',')) {
      s_.advance();
      record(Msg::kMisplacedComma);
      return false;
    }
    // A ")" with no group open: the next operand reports it.
  }
}

bool Parser::parse_expression() {
  if (depth_ >= kDepthLimit) {
    record(Msg::kTooComplicated);
    return false;
  }
  ++depth_;
  bool ok = true;
  for (;;) {
    if (!parse_operand()) {
      // Recorded on top of whatever parse_operand reported, and harmless there because of the
      // ranking: for a number out of range, kNumberRange (rank 11) is kept over kMissingOperand
      // (rank 1).
      record(Msg::kMissingOperand);
      ok = false;
      break;
    }
    if (expression_ends()) break;
    if (!parse_operator()) {
      record(Msg::kMissingOperator);
      ok = false;
      break;
    }
  }
  --depth_;
  return ok;
}

// Has a side effect: when THEN ends a condition it is consumed, so the rule proper starts right
// after it. A comma or ")" is left for the caller to judge.
bool Parser::expression_ends() {
  s_.skip_spaces();
  if (s_.at_end() || s_.at(',') || s_.at(')')) return true;
  return condition_mode_ && paren_depth_ == 0 && s_.keyword("THEN");
}

// Takes any run of signs before the operand itself: "+" is dropped and "-" is pushed as an
// operator that waits for the operand. False may come without a message; parse_expression then
// supplies kMissingOperand.
bool Parser::parse_operand() {
  for (;;) {
    s_.skip_spaces();
    if (s_.at_end()) return false;
    if (s_.at('+')) {
      s_.advance();
    } else if (s_.at('-')) {
      if (!push_operator(ops_.negate)) return false;
      s_.advance();
    } else {
      break;
    }
  }
  const std::uint8_t c = s_.peek();
  if ((c >= '0' && c <= '9') || c == '.') return parse_number();
  if (c == '\'') return parse_symbolic();
  if (name_class(c) == 0) return parse_name();
  if (c == '(') return parse_group();
  if (paren_depth_ == 0 && c == ')') {
    s_.advance();
    record(Msg::kUnmatchedRight);
  }
  return false;
}

bool Parser::parse_number() {
  double v = 0;
  // Also false when nothing converts, so a lone "." is reported as kNumberRange too.
  if (!s_.read_number(v)) {
    record(Msg::kNumberRange);
    return false;
  }
  ValueCell* cell = rule_->new_constant_cell(v);
  if (!cell) {
    record(Msg::kParserOutOfMemory);
    return false;
  }
  if (!push_operand(cell)) return false;
  // For "2(x)" the parse continues, and parse_operator then refuses the "(". The kMissingOperator
  // that follows ranks lower, so this message is the one reported. With a space, "2 (x)" gives
  // kMissingOperator.
  if (s_.at('(')) record(Msg::kInvalidFunctionName);
  return true;
}

bool Parser::parse_symbolic() {
  s_.advance();  // the apostrophe
  const std::uint8_t c = s_.peek();
  if (!s_.at_end() && c >= '0' && c <= '9') {
    s_.advance();
    record(Msg::kParserInvalidSymbolic);
    return false;
  }
  const std::size_t n = s_.collect_name(name_);
  if (n == 0) {
    record(Msg::kMissingSymbolic);
    return false;
  }
  const SymbolHandle h = variables_.names().intern(std::string_view(name_, n));
  ValueCell* cell = h ? rule_->new_constant_cell(make_symbol(h)) : nullptr;
  if (!cell) {
    record(Msg::kParserOutOfMemory);
    return false;
  }
  return push_operand(cell);
}

bool Parser::parse_name() {
  const std::size_t n = s_.collect_name(name_);
  const std::string_view name(name_, n);
  // No spaces are skipped first: "f(x)" is a call, but in "f (x)" the f becomes a variable and the
  // "(" then fails as a missing operator.
  if (s_.at('(')) return parse_call(name);
  // The variable stays in the table even if the rest of the text fails. The operand is the
  // variable's own cell, so the compiled nodes point into the table and must not outlive it.
  VariableRecord* var = variables_.find_or_create(name);
  if (!var) {
    record(Msg::kParserOutOfMemory);
    return false;
  }
  variables_.show_on_sheet(*var, false);
  return push_operand(&var->cell);
}

bool Parser::parse_call(std::string_view name) {
  // The function must be looked up before the arguments are parsed, because `name` views name_ and
  // any name among the arguments overwrites it.
  const OperatorRecord* fn = table_.find(name);
  if (!fn) {
    record(Msg::kUndefinedFunction);
    return false;
  }
  const int base = n_operators_;
  if (!push_operator(ops_.open)) return false;
  s_.advance();
  s_.skip_spaces();
  // Stays -1 when a comma follows the "(" directly, as in "f(,1)", which makes that a missing
  // operand.
  int count = -1;
  if (!s_.at(',')) {
    ++paren_depth_;
    count = parse_list(false);
    --paren_depth_;
  }
  if (count < 0) {
    record(Msg::kMissingOperand);
    return false;
  }
  if (count > fn->max_args) {
    record(Msg::kTooManyArguments);
    return false;
  }
  if (count < fn->min_args) {
    record(Msg::kTooFewArguments);
    return false;
  }
  // Drop the call's "(", its commas and its ")".
  pop_operators_to(base);
  // The operators inside the arguments were reduced when the commas and the ")" were pushed. The
  // pop before this only discards entries, so one still waiting there would be lost.
  return make_node(fn, count);
}

bool Parser::parse_group() {
  const int base = n_operators_;
  if (!push_operator(ops_.open)) return false;
  s_.advance();
  s_.skip_spaces();
  if (s_.at(',')) return false;
  ++paren_depth_;
  const int count = parse_list(true);
  --paren_depth_;
  if (count == 0) {
    // For "()" this steps back onto the ")", so the reported stop position points at it and not
    // past it.
    s_.back();
    return false;
  }
  if (count < 0) return false;
  pop_operators_to(base);
  if (count == 2) {
    // A complex pair: real part first, imaginary part second.
    if (companions_[n_operands_ - 1] || companions_[n_operands_ - 2]) {
      record(Msg::kComplexWhereReal);
      return false;
    }
    ValueCell* imaginary = operands_[--n_operands_];
    // The pair shrinks to one operand: for "(3,4)" the cell of 3 stays on the stack and the cell
    // of 4 becomes its companion.
    companions_[n_operands_ - 1] = imaginary;
  }
  return true;
}

// Reads up to and including the closing ")" and returns how many operands were added since the
// start, or -1 on failure. A call may have many commas, a group one: "(1,2,3)" fails with
// kMisplacedComma at its second comma.
int Parser::parse_list(bool group) {
  const int start = n_operands_;
  bool commas_allowed = true;
  for (;;) {
    s_.skip_spaces();
    if (s_.at_end()) {
      record(Msg::kUnmatchedLeft);
      return -1;
    }
    if (s_.at(')')) {
      // Pushing the close mark comes before counting, so that the last argument's waiting
      // operators are reduced first; until then their operands would be counted separately.
      if (!push_operator(ops_.close)) return -1;
      s_.advance();
      return n_operands_ - start;
    }
    if (s_.at(',')) {
      s_.advance();
      if (!commas_allowed) {
        record(Msg::kMisplacedComma);
        return -1;
      }
      if (!push_operator(ops_.comma)) return -1;
      if (group) commas_allowed = false;
      s_.skip_spaces();
      if (s_.at(',') && !commas_allowed) return -1;
      continue;
    }
    if (!parse_expression()) return -1;
  }
}

bool Parser::parse_operator() {
  if (s_.at('(')) return false;
  const OperatorRecord* op = nullptr;
  switch (read_operator(s_)) {
    case OperatorToken::kNone: record(Msg::kExpectedOperator); return false;
    case OperatorToken::kAdd: op = ops_.add; break;
    case OperatorToken::kSubtract: op = ops_.subtract; break;
    case OperatorToken::kMultiply: op = ops_.multiply; break;
    case OperatorToken::kDivide: op = ops_.divide; break;
    case OperatorToken::kPower: op = ops_.power; break;
    case OperatorToken::kLess: op = ops_.less; break;
    case OperatorToken::kLessEqual: op = ops_.less_equal; break;
    case OperatorToken::kNotEqual: op = ops_.not_equal; break;
    case OperatorToken::kGreater: op = ops_.greater; break;
    case OperatorToken::kGreaterEqual: op = ops_.greater_equal; break;
    case OperatorToken::kEqual:
      // In "a = b = c" the first "=" is the equation and the second a relation. In "IF a = 1 THEN
      // b = 2" the condition's "=" is a relation and does not use up the equation, so the one
      // after THEN still qualifies.
      if (mode_ == Mode::kRule && !condition_mode_ && paren_depth_ == 0 && equations_ == 0) {
        op = ops_.equation;
        ++equations_;
      } else {
        op = ops_.equal;
      }
      break;
  }
  return push_operator(op);
}

bool Parser::push_operator(const OperatorRecord* op) {
  // Reduce every waiting operator whose stack (right) level is at or below
  // the arrival (left) level of the new one; a smaller level binds tighter.
  while (n_operators_ > 0 && operators_[n_operators_ - 1]->right <= op->left)
    if (!reduce_top()) return false;
  // Tested after the reductions, so only operators that are still waiting count towards the limit.
  if (n_operators_ >= kOperatorLimit) {
    record(Msg::kTooComplicated);
    return false;
  }
  operators_[n_operators_++] = op;
  return true;
}

bool Parser::reduce_top() {
  const OperatorRecord* op = operators_[--n_operators_];
  if (op->is_grouping()) return true;
  // A spelled operator takes max_args operands; calls go to make_node directly with the number of
  // arguments written.
  return make_node(op, op->max_args);
}

bool Parser::push_operand(ValueCell* cell, ValueCell* companion) {
  if (n_operands_ >= kOperandLimit) {
    record(Msg::kTooComplicated);
    return false;
  }
  operands_[n_operands_] = cell;
  companions_[n_operands_] = companion;
  ++n_operands_;
  return true;
}

// Takes the top n operands off the stack, links a node for them at the end of the list and pushes
// its result as a new operand. A node therefore follows the nodes that produce its arguments.
bool Parser::make_node(const OperatorRecord* op, int n) {
  if (n > n_operands_) {
    record(Msg::kMissingOperand);
    return false;
  }
  const bool is_power = ops_.power_fn && op == ops_.power_fn;
  // One complex argument makes the whole node complex, and POWER is complex even when no argument
  // is.
  bool complex = is_power;
  for (int i = n_operands_ - n; i < n_operands_ && !complex; ++i)
    complex = companions_[i] != nullptr;

  const OperatorRecord* rec = op;
  if (complex) {
    rec = table_.complex_counterpart(*op);
    if (!rec) {
      record(Msg::kComplexWhereReal);
      return false;
    }
  }
  // A complex node stores each argument as a real and an imaginary cell with one more slot at the
  // end: two arguments take args[0] to args[3], and an extra result goes in args[4].
  const int cells = complex ? 2 * n + 1 : n + (rec->has_extra_result() ? 1 : 0);
  // A node left unlinked by a failure below stays in rule_ until cleanup().
  Node* node = rule_->new_node(*rec, cells);
  if (!node) {
    record(Msg::kParserOutOfMemory);
    return false;
  }

  if (complex) {
    for (int i = n - 1; i >= 0; --i) {
      // Read before the operand is popped below, since both stacks share n_operands_. The loop
      // runs from the last argument down, which leaves args in written order.
      ValueCell* imaginary = companions_[n_operands_ - 1];
      if (is_power && i == 1) {
        if (imaginary) {
          record(Msg::kComplexWhereReal);
          return false;
        }
        imaginary = zero_cell_;
        worst_ = Msg::kNone;
      } else if (!imaginary) {
        record(Msg::kMixedRealComplex);
        return false;
      }
      node->args[2 * i] = operands_[--n_operands_];
      node->args[2 * i + 1] = imaginary;
    }
  } else {
    for (int i = n - 1; i >= 0; --i) node->args[i] = operands_[--n_operands_];
  }

  ValueCell* extra = nullptr;
  if (rec->has_extra_result()) {
    extra = rule_->new_cell();
    if (!extra) {
      record(Msg::kParserOutOfMemory);
      return false;
    }
    node->args[cells - 1] = extra;
  }

  if (last_)
    last_->next = node;
  else
    first_ = node;
  last_ = node;
  // A passed-on extra cell becomes the companion of the result, so the next operator sees a
  // complex operand.
  return push_operand(node->result, rec->extra == ExtraCell::kPassedOn ? extra : nullptr);
}

bool Parser::finish() {
  // With no operator waiting, as for a lone "x", identity supplies a node, so that there is a
  // result cell to read.
  if (n_operators_ == 0 && !push_operator(ops_.identity)) return false;
  while (n_operators_ > 0)
    if (!reduce_top()) return false;
  if (mode_ == Mode::kExpression && n_operands_ > 0 && companions_[n_operands_ - 1])
    record(Msg::kInvalidComplex);
  // Catches a fault that was recorded while the parse was allowed to go on.
  if (worst_ != Msg::kNone) return false;
  if (condition_mode_) {
    rule_->condition->nodes = first_;
    // The last node made is the outermost operation, so its result is the value of the condition.
    rule_->condition->cell = last_ ? last_->result : nullptr;
  }
  n_operands_ = 0;
  return true;
}

// ---- Compiler ---------------------------------------------------------------

Compiler::Compiler(Memory& memory, VariableTable& variables, OperatorTable& operators)
    : memory_(memory), variables_(variables), operators_(operators) {
  zero_cell_.state = kInput;
  zero_cell_.value = 0.0;
  zero_cell_.owner = &zero_cell_;
  // The parser keeps references and pointers into this object, so it is made once the members are
  // set up.
  parser_ = std::make_unique<Parser>(*this);
}

// Defined here because unique_ptr needs the complete Parser type to delete it, and the header only
// declares it.
Compiler::~Compiler() = default;

int Compiler::compile_rule(std::string_view text, RuleRow& row) {
  VariableSheetLink* sheet = variables_.sheet();
  // Parsing may add variables to the sheet. Rows from this index on are taken as the ones this
  // compilation added.
  const int rows_before = sheet ? sheet->row_count() : 0;

  Parser::Outcome out = parser_->compile(text, Parser::Mode::kRule, loading);
  stop_position_ = out.stop;
  int message = out.message;
  if (message == Msg::kNone) {
    std::unique_ptr<TextBuffer> copy = TextBuffer::create(&memory_, text.size());
    if (!copy) {
      // The row has not been touched yet, so giving up here leaves it unchanged.
      out.rule.reset();
      message = Msg::kParserOutOfMemory;
    } else {
      copy->append(text);
      row.text = std::move(copy);
      row.install(std::move(out.rule));
      if (row.nodes)
        row.status = row.condition ? kStatusUndeterminedCondition : kStatusUnsatisfied;
      else
        row.status = out.unparsed ? kStatusUnparsed : kStatusComment;
      if (out.unparsed) parser_errors_while_loading = true;
    }
  }

  if (sheet) {
    // While loading, the added rows are removed even after success.
    if (message != Msg::kNone || loading)
      sheet->remove_rows_from(rows_before);
    else if (sheet->row_count() > rows_before)
      sheet->redraw();
  }
  return message;
}

int Compiler::compile_expression(std::string_view text, std::unique_ptr<CompiledRule>& out) {
  const bool add = variables_.add_to_sheet;
  // Switched off so that variables named in the expression get no sheet row; the caller's setting
  // is restored after the parse, whether it succeeded or not.
  variables_.add_to_sheet = false;
  Parser::Outcome result = parser_->compile(text, Parser::Mode::kExpression, false);
  stop_position_ = result.stop;
  variables_.add_to_sheet = add;
  // Replaces the caller's previous expression in every case, with null after a failure or for a
  // blank text.
  out = std::move(result.rule);
  return result.message;
}

}  // namespace calvox
