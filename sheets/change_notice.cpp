/*
 * Types a bare row address by its sheet's kind, so equal addresses of different kinds give unequal
 * notices; null gives NoObject for every kind.
 */
#include "sheets/change_notice.h"

namespace calvox {

ChangeNotice row_notice(RowKind kind, const void* row) {
  if (!row) return NoObject{};
  switch (kind) {
    case RowKind::kVariable: return static_cast<const VariableRecord*>(row);
    case RowKind::kRule: return static_cast<const RuleRow*>(row);
    case RowKind::kConversion: return static_cast<const ConversionRow*>(row);
    case RowKind::kDiskIndexEntry: return static_cast<const DiskIndexRow*>(row);
  }
  return NoObject{};
}

}  // namespace calvox
