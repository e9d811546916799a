#include "sheets/rule_sheet.h"

#include <memory>

#include "eval/status.h"

namespace calvox {

namespace {
RuleRow* as_rule(RowObject o) { return static_cast<RuleRow*>(o); }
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

void RuleSheet::install() {
  SheetDescriptor& d = ctx_.sheets.rule_descriptor();
  d.create_row = [this]() -> RowObject { return create_rule(); };
  d.destroy_row = [this](RowObject o) { destroy_rule(as_rule(o)); };
  for (ColumnDef& c : d.columns) {
    if (c.letter == 's') {
      c.parse = [this](TextBuffer& t, RowObject o) { return o ? status_entry(t, *as_rule(o)) : 0; };
      c.display = [](RowObject o, TextBuffer& out, int, bool) {
        if (o) append_status(*as_rule(o), out);
      };
    } else if (c.letter == 'r') {
      c.parse = [this](TextBuffer& t, RowObject o) { return o ? rule_entry(t, *as_rule(o)) : 0; };
      c.display = [](RowObject o, TextBuffer& out, int, bool) {
        if (o && as_rule(o)->text) out.append(as_rule(o)->text->view());
      };
    }
  }
}

void RuleSheet::uninstall() {
  SheetDescriptor& d = ctx_.sheets.rule_descriptor();
  d.create_row = nullptr;
  d.destroy_row = nullptr;
  for (ColumnDef& c : d.columns) {
    c.parse = nullptr;
    c.display = nullptr;
  }
}

}  // namespace calvox
