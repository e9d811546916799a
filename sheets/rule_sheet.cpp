/*
 * Connects the rule sheet's two columns, status and rule text, to the compiler and to the solve
 * flag. install puts this object and its column table into the sheet descriptor; the table's small
 * functions then pass entries on to status_entry and rule_entry. Changes that can affect a
 * solution call set_solve_needed. A row's status and nodes are read together: kStatusComment with
 * nodes is a cancelled rule, without nodes a plain comment.
 */
#include "sheets/rule_sheet.h"

#include <memory>

#include "console/messages.h"
#include "eval/status.h"

namespace calvox {

// release gives up ownership, so the row lives until destroy_rule takes the pointer back into a
// unique_ptr.
RuleRow* RuleSheet::create_rule() { return RuleRow::create(&ctx_.memory).release(); }

void RuleSheet::destroy_rule(RuleRow* row) {
  if (!row) return;
  ctx_.set_solve_needed();
  std::unique_ptr<RuleRow>{row}.reset();
}

FieldResult RuleSheet::status_entry(const FieldInput& entry, RuleRow& row) {
  const TextBuffer& text = entry.text;
  // Only the first character counts, in either case, so "cancel" works like "C"; an empty entry
  // becomes a blank and is refused.
  const std::uint8_t choice = text.length() > 0 ? to_upper(text.at(0)) : ' ';
  if (choice != 'C') return FieldResult::error(Msg::kRuleStatusOption);
  // An unparsed rule is accepted unchanged and asks for no new solve.
  if (row.status == kStatusUnparsed) return FieldResult::stored();
  ctx_.set_solve_needed();
  // "C" works as a switch. A cancelled rule still has its nodes and returns to an undetermined or
  // unsatisfied status without compiling; a comment has none and stays a comment.
  if (row.status == kStatusComment && row.nodes)
    row.status = row.condition ? kStatusUndeterminedCondition : kStatusUnsatisfied;
  else
    row.status = kStatusComment;
  return FieldResult::stored();
}

FieldResult RuleSheet::rule_entry(FieldInput& entry, RuleRow& row) {
  // A blank rule empties its row.
  if (entry.blank) return FieldResult::released_for(nullptr);
  // Set before compiling, so a rejected rule sets it as well.
  ctx_.set_solve_needed();
  TextBuffer& text = entry.text;
  const int message = ctx_.compiler.compile_rule(text, row);
  if (message == 0) return FieldResult::stored();
  // A rejected rule is edited again from where the parser stopped.
  text.set_pos(ctx_.compiler.stop_position());
  return FieldResult::error(message);
}

void RuleSheet::append_status(const RuleRow& row, TextBuffer& out) {
  const int s = row.status;
  // Tested first, since the status value alone cannot tell a cancelled rule from a comment.
  if (s == kStatusComment && row.nodes) {
    out.append(status_text(kStatusCancelled));
  } else if (s > 0) {
    out.append("> ");
    append_status_text(s, out);
  } else {
    out.append(status_text(s));
  }
}

namespace {

using Field = RuleSheet::Field;

void show_status(const RuleSheet&, const RuleRow& row, TextBuffer& out, int, bool) {
  RuleSheet::append_status(row, out);
}
void show_text(const RuleSheet&, const RuleRow& row, TextBuffer& out, int, bool) {
  if (row.text) out.append(row.text->view());
}
FieldResult parse_status(RuleSheet& s, RuleRow& row, FieldInput& e) {
  return s.status_entry(e, row);
}
FieldResult parse_text(RuleSheet& s, RuleRow& row, FieldInput& e) { return s.rule_entry(e, row); }
// What the last solve found is not saved, only the "C".
bool save_status(const RuleSheet&, const RuleRow& row, TextBuffer& out) {
  if (row.status != kStatusComment) return false;  // a cancelled rule or a comment
  out.append_char('C');
  return true;
}
// The table below gives the rule file order 1 and the status 2, the reverse of their order on the
// screen.
bool save_text(const RuleSheet&, const RuleRow& row, TextBuffer& out) {
  if (!row.text || row.text->length() == 0) return false;
  out.append(row.text->view());
  return true;
}

// A storage file keeps a rule's row as the fields r, s.
// clang-format off
constexpr Field kColumns[] = {
    // letter, end column, kind, heading, display, parse, file letter and order, save
    {'s', 2, kKindStatus, "Status", show_status, parse_status, {'s', 2}, save_status},
    {'r', 80, kKindRuleText, "Rule", show_text, parse_text, {'r', 1}, save_text},
};
// clang-format on

static_assert(well_formed(kColumns, false));
// Checked while compiling, so a column table that breaks this rule does not build.
static_assert(distinct_file_fields(kColumns));

}  // namespace

std::span<const Field> RuleSheet::columns() { return kColumns; }

void RuleSheet::install() {
  SheetDescriptor& d = ctx_.sheets.rule_descriptor();
  // The descriptor now points to this object, which must stay in place until the procedures are
  // unbound.
  d.procedures = this;
  d.columns = make_fields(columns(), &bound_);
}

}  // namespace calvox
