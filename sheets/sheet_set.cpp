/*
 * Builds the sheet descriptors and the named sheet instances and destroys their rows at the end.
 * Each named sheet owns its row table and goes on the front of the list at head_, which find and
 * destroy_all_rows walk. The descriptors start without procedures for creating or destroying rows,
 * and destroy_row does nothing while none are bound, so rows must be destroyed before unbind takes
 * the procedures back.
 */
#include "sheets/sheet_set.h"

#include <utility>

#include "sheets/rule_sheet.h"
#include "sheets/unit_sheet.h"
#include "sheets/variable_sheet.h"

namespace calvox {

namespace {

// Accounted size of a sheet instance: five 16-bit fields.
constexpr std::size_t kInstanceBytes = 10;

}  // namespace

std::unique_ptr<SheetDescriptor> SheetSet::create_descriptor(bool form, int column,
                                                             const char* title) {
  auto d = std::make_unique<SheetDescriptor>();
  d->title = title;
  d->top = {0, form, static_cast<std::int16_t>(column)};
  d->bottom = d->top;
  return d;
}

std::unique_ptr<SheetInstance> SheetSet::make_named(SheetDescriptor* d, char letter) {
  auto s = std::make_unique<SheetInstance>();
  s->letter = letter;
  s->descriptor = d;
  s->own_rows = std::make_unique<RowTable>();
  s->rows = s->own_rows.get();
  // The owner field and the list hold plain pointers; they stay right when the unique_ptr is
  // returned, since the instance itself does not move.
  s->owner = s.get();
  s->next = head_;
  head_ = s.get();
  return s;
}

SheetSet::SheetSet(Memory* memory) : memory_(memory) {
  variable_ = create_descriptor(false, 1, "VARIABLE SHEET ");
  variable_->columns = make_fields(VariableSheet::columns());
  // Variable files may name fields this program does not keep, and a value
  // that does not evaluate leaves the field as it was.
  variable_->load_check = LoadCheck::kLenient;
  // The variable sheet's subsheet shows the row's variable.
  variable_sheet_ = make_named(variable_.get(), 'v');

  rule_ = create_descriptor(false, 1, "RULE SHEET ");
  rule_->max_rows = kRuleSheetRows;
  rule_->columns = make_fields(RuleSheet::columns());
  rule_sheet_ = make_named(rule_.get(), 'r');

  unit_ = create_descriptor(false, 0, "UNIT SHEET ");
  unit_->columns = make_fields(UnitSheet::columns());
  unit_sheet_ = make_named(unit_.get(), 'u');

  subsheet_ = create_descriptor(true, 0, "v");
  subsheet_->labels = make_fields(VariableSheet::subsheet_fields());
  subsheet_->procedures = &subsheet_defaults_;
  variable_->subsheet = subsheet_.get();

  disk_index_ = create_descriptor(false, 0, "d");
}

void SheetSet::unbind(SheetDescriptor& d) {
  d.action = SheetAction::kNone;
  // The subsheet goes back to its fixed title; for the other descriptors null means the default of
  // every procedure.
  d.procedures = &d == subsheet_.get() ? &subsheet_defaults_ : nullptr;
  for (auto* fields : {&d.columns, &d.labels})
    for (ColumnDef& f : *fields) {
      f.procedures = nullptr;
    }
}

// Runs in the destructor body because the descriptors and tables, which are members, still exist
// there.
SheetSet::~SheetSet() { destroy_all_rows(); }

void SheetSet::destroy_all_rows() {
  for (SheetInstance* s = head_; s; s = s->next) {
    RowTable* t = s->rows;
    if (!t) continue;
    for (auto& slot : t->slots) {
      // The slot is emptied first, so the table no longer shows an object while it is being
      // destroyed.
      RowObject obj = std::exchange(slot, nullptr);
      if (obj) s->descriptor->destroy_row(obj);
    }
    t->last_used = -1;
  }
}

SheetInstance* SheetSet::find(char letter) {
  char want = static_cast<char>(to_upper(static_cast<std::uint8_t>(letter)));
  for (SheetInstance* s = head_; s; s = s->next)
    if (to_upper(static_cast<std::uint8_t>(s->letter)) == want) return s;
  return nullptr;
}

// The charge is taken before the instance is built, then moves into it. The instance does not own
// the table passed in and is not on the list, so find and destroy_all_rows pass it by.
std::unique_ptr<SheetInstance> SheetSet::create_detached(SheetDescriptor* descriptor,
                                                         RowObject owner, RowTable* rows) {
  MemoryCharge charge;
  if (!charge.take(memory_, kInstanceBytes)) return nullptr;
  auto s = std::make_unique<SheetInstance>();
  s->descriptor = descriptor;
  s->owner = owner;
  s->rows = rows;
  s->charge = std::move(charge);
  return s;
}

}  // namespace calvox
