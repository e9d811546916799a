#include "sheets/rule_sheet.h"

#include <memory>

#include "eval/status.h"

namespace calvox {

namespace {
RuleRow* as_rule(RowObject o) { return o.as<RuleRow>(); }
}  // namespace

RuleRow* RuleSheet::create_rule() { return RuleRow::create(&ctx_.memory).release(); }

void RuleSheet::destroy_rule(RuleRow* row) {
  if (!row) return;
  ctx_.set_solve_needed();
  std::unique_ptr<RuleRow>{row}.reset();
}

int RuleSheet::status_entry(const TextBuffer& text, RuleRow& row) {
  const std::uint8_t choice = text.length() > 0 ? to_upper(text.at(0)) : ' ';
  if (choice != 'C') return kMsgRuleStatusOption;
  if (row.status == kRuleUnparsed) return 0;
  ctx_.set_solve_needed();
  if (row.status == kRuleComment && row.nodes)
    row.status = row.condition ? kRuleUndetermined : kRuleUnsatisfied;
  else
    row.status = kRuleComment;
  return 0;
}

int RuleSheet::rule_entry(TextBuffer& text, RuleRow& row) {
  if (ctx_.entry.blank_field) {
    ctx_.entry.delete_row_at_cursor();
    return 0;
  }
  ctx_.set_solve_needed();
  const int message = ctx_.compiler.compile_rule(text, row);
  // A rejected rule is edited again from where the parser stopped.
  if (message != 0) text.set_pos(ctx_.compiler.stop_position());
  return message;
}

void RuleSheet::append_status(const RuleRow& row, TextBuffer& out) {
  const int s = row.status;
  if (s == kRuleComment && row.nodes) {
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
int parse_status(RuleSheet& s, RuleRow& row, TextBuffer& text) { return s.status_entry(text, row); }
int parse_text(RuleSheet& s, RuleRow& row, TextBuffer& text) { return s.rule_entry(text, row); }
bool save_status(const RuleSheet&, const RuleRow& row, TextBuffer& out) {
  if (row.status != kRuleComment) return false;  // a cancelled rule or a comment
  out.append_char('C');
  return true;
}
bool save_text(const RuleSheet&, const RuleRow& row, TextBuffer& out) {
  if (!row.text || row.text->length() == 0) return false;
  out.append(row.text->view());
  return true;
}

// A storage file keeps a rule's row as the fields r, s.
constexpr Field kColumns[] = {
    // letter, end column, kind, heading, display, parse, file letter and order, save
    {'s', 2, kKindStatus, "Status", show_status, parse_status, {'s', 2}, save_status},
    {'r', 80, kKindRuleText, "Rule", show_text, parse_text, {'r', 1}, save_text},
};

static_assert(well_formed(kColumns, false));
static_assert(distinct_file_fields(kColumns));

}  // namespace

std::span<const Field> RuleSheet::columns() { return kColumns; }

void RuleSheet::install() {
  SheetDescriptor& d = ctx_.sheets.rule_descriptor();
  d.create_row = [this]() -> RowObject { return create_rule(); };
  d.destroy_row = [this](RowObject o) { destroy_rule(as_rule(o)); };
  d.columns = make_fields(columns(), this);
}

}  // namespace calvox
