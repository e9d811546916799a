#include "sheets/change_notice.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace calvox {
namespace {

// A notice is never made from an untyped address: the sender names the type.
static_assert(!std::is_convertible_v<const void*, ChangeNotice> &&
              !std::is_convertible_v<void*, ChangeNotice> &&
              !std::is_constructible_v<ChangeNotice, const void*>);

constexpr RowKind kKinds[] = {RowKind::kVariable, RowKind::kRule, RowKind::kConversion,
                              RowKind::kDiskIndexEntry};

TEST(ChangeNoticeTest, RowNoticesCompareLikeWithLike) {
  // Only addresses: a notice never looks at its object.
  struct alignas(16) Slot {
    char c = 0;
  };
  const Slot objects[2];
  const void* a = &objects[0];
  const void* b = &objects[1];
  for (RowKind k : kKinds) {
    SCOPED_TRACE(static_cast<int>(k));
    EXPECT_EQ(row_notice(k, nullptr), ChangeNotice(NoObject{}));
    EXPECT_EQ(row_notice(k, a), row_notice(k, a));
    EXPECT_NE(row_notice(k, a), row_notice(k, b));
    EXPECT_NE(row_notice(k, a), ChangeNotice(NoObject{}));
    for (RowKind other : kKinds) {
      if (other == k) continue;
      EXPECT_NE(row_notice(k, a), row_notice(other, a)) << "same address";
    }
  }
  EXPECT_EQ(notice_object<VariableRecord>(row_notice(RowKind::kVariable, a)), a);
  EXPECT_EQ(notice_object<ConversionRow>(row_notice(RowKind::kConversion, b)), b);
  EXPECT_EQ(notice_object<RuleRow>(row_notice(RowKind::kVariable, a)), nullptr);
  EXPECT_EQ(notice_object<RuleRow>(ChangeNotice(UnitName{3})), nullptr);
  // A sheet finds the object of a notice in its rows only when the kinds agree.
  for (RowKind k : kKinds) {
    for (RowKind rows : kKinds)
      EXPECT_EQ(notice_row(row_notice(k, a), rows), k == rows ? a : nullptr);
  }
  EXPECT_EQ(notice_row(NoObject{}, RowKind::kVariable), nullptr);
  EXPECT_EQ(notice_row(UnitName{3}, RowKind::kConversion), nullptr);
}

TEST(ChangeNoticeTest, UnitNamesCompareByTheUnit) {
  EXPECT_EQ(ChangeNotice(UnitName{3}), ChangeNotice(UnitName{3}));
  EXPECT_NE(ChangeNotice(UnitName{3}), ChangeNotice(UnitName{4}));
  EXPECT_NE(ChangeNotice(UnitName{0}), ChangeNotice(NoObject{}));
}

}  // namespace
}  // namespace calvox
