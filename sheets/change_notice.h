#pragma once
// What a change notification names.
//
// A notice names one changed object by its type, so that a row-match
// procedure compares like with like: a variable record with the variables its
// rows show, a unit's name with their units. A notice for a row object is
// made from the kind of rows its sheet holds (row_notice); a null row object
// gives NoObject, which is also what a subsheet whose object was deleted
// shows, so the notice for an emptied row redraws such subsheets.

#include <cstdint>
#include <variant>

#include "eval/value.h"

namespace calvox {

struct VariableRecord;
struct RuleRow;
struct ConversionRow;
struct DiskIndexRow;

// What the rows of a sheet are (for a subsheet: what its owner is).
enum class RowKind : std::uint8_t { kVariable, kRule, kConversion, kDiskIndexEntry };

// No object: an emptied row, or a deleted object.
struct NoObject {
  friend bool operator==(NoObject, NoObject) = default;
};

// A unit's name entry: every variable that uses the unit as display or
// calculation unit is redrawn.
struct UnitName {
  SymbolHandle unit = 0;
  friend bool operator==(UnitName, UnitName) = default;
};

// Row object alternatives are never null.
using ChangeNotice = std::variant<NoObject, const VariableRecord*, const RuleRow*,
                                  const ConversionRow*, const DiskIndexRow*, UnitName>;

// The notice naming `row`, an object of a sheet whose rows are of `kind`.
inline ChangeNotice row_notice(RowKind kind, const void* row) {
  if (!row) return NoObject{};
  switch (kind) {
    case RowKind::kVariable: return static_cast<const VariableRecord*>(row);
    case RowKind::kRule: return static_cast<const RuleRow*>(row);
    case RowKind::kConversion: return static_cast<const ConversionRow*>(row);
    case RowKind::kDiskIndexEntry: return static_cast<const DiskIndexRow*>(row);
  }
  return NoObject{};
}

// The object of type T the notice names, or null.
template <class T>
const T* notice_object(const ChangeNotice& notice) {
  const T* const* p = std::get_if<const T*>(&notice);
  return p ? *p : nullptr;
}

// The row object the notice names when it is of `kind`, else null: a sheet
// whose rows are of `kind` shows it where that object is in its table.
inline const void* notice_row(const ChangeNotice& notice, RowKind kind) {
  switch (kind) {
    case RowKind::kVariable: return notice_object<VariableRecord>(notice);
    case RowKind::kRule: return notice_object<RuleRow>(notice);
    case RowKind::kConversion: return notice_object<ConversionRow>(notice);
    case RowKind::kDiskIndexEntry: return notice_object<DiskIndexRow>(notice);
  }
  return nullptr;
}

}  // namespace calvox
