/*
 * Collects the state that help is chosen by. The message and command are filled in first, so they
 * are reported even when there is no current window or sheet; the letters of sheet, title and
 * field follow, and a rule's status is added only when the cursor is in the status field of a rule
 * row.
 */
#include "app/help_context.h"

#include "compiler/rule_row.h"

namespace calvox {

HelpPlace WorksheetHelpContext::help_place() {
  HelpPlace place;
  place.shown_message = keyboard_.shown_message;
  place.command_in_progress = command_in_progress_;
  place.command_context = menus_.context;
  const Window* w = windows_.current();
  if (!w || !w->sheet) return place;
  place.sheet_letter = w->sheet->letter;
  const std::string& title = w->descriptor().title;
  place.sheet_title = title.empty() ? 0 : title[0];
  const ColumnDef* field = w->current_field();
  if (field) place.field_letter = field->letter;
  if (w->sheet == &sheets_.rule_sheet() && field && field->kind == kKindStatus) {
    if (const auto* rule = w->current_row_object().as<RuleRow>()) place.rule_status = rule->status;
  }
  return place;
}

}  // namespace calvox
