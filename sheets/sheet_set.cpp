#include "sheets/sheet_set.h"

#include <utility>

namespace calvox {

namespace {
// Accounted size of a sheet instance: five 16-bit fields.
constexpr std::size_t kInstanceBytes = 10;
}  // namespace

std::unique_ptr<SheetDescriptor> SheetSet::create_descriptor(int form, int column,
                                                             const char* title) {
  auto d = std::make_unique<SheetDescriptor>();
  d->title = title;
  d->top = {0, static_cast<std::int16_t>(form), static_cast<std::int16_t>(column)};
  d->bottom = d->top;
  return d;
}

void SheetSet::add_column(SheetDescriptor& d, char letter, int end_column, int kind) {
  ColumnDef c;
  c.letter = letter;
  c.end_column = static_cast<std::int16_t>(end_column);
  c.kind = static_cast<std::int16_t>(kind);
  d.columns.push_back(std::move(c));
}

void SheetSet::add_label(SheetDescriptor& d, char letter, int kind) {
  ColumnDef c;
  c.letter = letter;
  c.kind = static_cast<std::int16_t>(kind);
  d.labels.push_back(std::move(c));
}

void SheetSet::set_headings(SheetDescriptor& d, std::vector<const char*> columns,
                            std::vector<const char*> labels) {
  d.heading = [columns = std::move(columns), labels = std::move(labels)](int kind, int index,
                                                                         TextBuffer& out) {
    const auto& texts = kind == 0 ? columns : labels;
    if (index >= 0 && index < static_cast<int>(texts.size())) out.append(texts[index]);
  };
}

std::unique_ptr<SheetInstance> SheetSet::make_named(SheetDescriptor* d, char letter) {
  auto s = std::make_unique<SheetInstance>();
  s->letter = letter;
  s->descriptor = d;
  s->own_rows = std::make_unique<RowTable>();
  s->rows = s->own_rows.get();
  s->owner = s.get();
  s->next = head_;
  head_ = s.get();
  return s;
}

SheetSet::SheetSet(Memory* memory) : memory_(memory) {
  variable_ = create_descriptor(0, 1, "VARIABLE SHEET ");
  variable_->row_kind = RowKind::kVariable;
  add_column(*variable_, 's', 3, kKindStatus);
  add_column(*variable_, 'i', 13, kKindInputValue);
  add_column(*variable_, 'n', 21, kKindVariableName);
  add_column(*variable_, 'o', 31, kKindReadOnly);
  add_column(*variable_, 'u', 41, kKindUnitName);
  add_column(*variable_, 'c', 80, kKindComment);
  set_headings(*variable_, {"Status", "Input", "Name", "Output", "Unit", "Comment"});
  // The variable sheet's subsheet shows the row's variable.
  variable_->open_subsheet = [this](RowObject row) {
    return create_detached(subsheet_.get(), row, nullptr);
  };
  variable_sheet_ = make_named(variable_.get(), 'v');

  rule_ = create_descriptor(0, 1, "RULE SHEET ");
  rule_->max_rows = 24;
  rule_->row_kind = RowKind::kRule;
  add_column(*rule_, 's', 2, kKindStatus);
  add_column(*rule_, 'r', 80, kKindRuleText);
  set_headings(*rule_, {"Status", "Rule"});
  rule_sheet_ = make_named(rule_.get(), 'r');

  unit_ = create_descriptor(0, 0, "UNIT SHEET ");
  unit_->row_kind = RowKind::kConversion;
  add_column(*unit_, 'f', 10, kKindUnitName);
  add_column(*unit_, 't', 20, kKindUnitName);
  add_column(*unit_, 'm', 34, kKindNumeric);
  add_column(*unit_, 'a', 48, kKindNumeric);
  set_headings(*unit_, {"From", "To", "Multiply By", "Add Offset"});
  unit_sheet_ = make_named(unit_.get(), 'u');

  subsheet_ = create_descriptor(1, 0, "v");
  subsheet_->row_kind = RowKind::kVariable;
  add_label(*subsheet_, 's', kKindStatus);
  add_label(*subsheet_, 'f', kKindNumeric);
  add_label(*subsheet_, 'i', kKindInputValue);
  add_label(*subsheet_, 'o', kKindReadOnly);
  add_label(*subsheet_, 'd', kKindUnitName);
  add_label(*subsheet_, 'u', kKindUnitName);
  add_label(*subsheet_, 'c', kKindComment);
  set_headings(*subsheet_, {},
               {"Status:", "First Guess:", "Input Value:", "Output Value:", "Display Unit:",
                "Calculation Unit:", "Comment:"});
  subsheet_->write_title = [](const SheetInstance&, TextBuffer& out) { out.append("VARIABLE: "); };

  disk_index_ = create_descriptor(0, 0, "d");
  disk_index_->row_kind = RowKind::kDiskIndexEntry;
  add_column(*disk_index_, 's', 2, kKindStatus);
  add_column(*disk_index_, 'n', 55, kKindReadOnly);
  add_column(*disk_index_, 'd', 71, kKindReadOnly);
  add_column(*disk_index_, 'b', 80, kKindReadOnly);
}

SheetSet::~SheetSet() { destroy_all_rows(); }

void SheetSet::destroy_all_rows() {
  for (SheetInstance* s = head_; s; s = s->next) {
    RowTable* t = s->rows;
    if (!t) continue;
    for (auto& slot : t->slots) {
      RowObject obj = std::exchange(slot, nullptr);
      if (obj && s->descriptor->destroy_row) s->descriptor->destroy_row(obj);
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

std::unique_ptr<SheetInstance> SheetSet::create_detached(SheetDescriptor* descriptor, void* owner,
                                                         RowTable* rows) {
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
