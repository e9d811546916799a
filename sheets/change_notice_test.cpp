/*
 * Checks that change notices compare by type as well as by address, and that a notice gives its
 * object back only under the type it was made with. The tests build notices from placeholder row
 * pointers and from unit names, then compare the resulting variants, so no row object is ever
 * constructed.
 */
#include "sheets/change_notice.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <type_traits>

namespace calvox {
namespace {

// A notice is never made from an untyped address: the sender names the type.
static_assert(!std::is_convertible_v<const void*, ChangeNotice> &&
              !std::is_convertible_v<void*, ChangeNotice> &&
              !std::is_constructible_v<ChangeNotice, const void*>);

// Row objects of two types at the same two addresses (a notice only keeps
// the address; it never looks at the object).
struct alignas(16) Slot {
  char c = 0;
};
Slot objects[2];
// The result is good only for comparing addresses: no T lives in the slot, so reading through the
// pointer would be undefined behaviour.
template <class T>
T* at(int i) {
  return reinterpret_cast<T*>(&objects[i]);
}

TEST(ChangeNoticeTest, RowNoticesCompareLikeWithLike) {
  const RowObject rows[] = {at<VariableRecord>(0), at<RuleRow>(0), at<ConversionRow>(0),
                            at<DiskIndexRow>(0)};
  // Same types in the same order as `rows`, so rows[k] and others[k] differ in address alone.
  const RowObject others[] = {at<VariableRecord>(1), at<RuleRow>(1), at<ConversionRow>(1),
                              at<DiskIndexRow>(1)};
  EXPECT_EQ(row_notice(RowObject()), ChangeNotice(NoObject{}));
  for (std::size_t k = 0; k < std::size(rows); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(row_notice(rows[k]), row_notice(rows[k]));
    EXPECT_NE(row_notice(rows[k]), row_notice(others[k]));
    EXPECT_NE(row_notice(rows[k]), ChangeNotice(NoObject{}));
    EXPECT_TRUE(names_row(row_notice(rows[k])));
    for (std::size_t other = 0; other < std::size(rows); ++other) {
      if (other == k) continue;
      // The pointers are equal here, so only the variant's alternative can tell the two notices
      // apart.
      EXPECT_NE(row_notice(rows[k]), row_notice(rows[other])) << "same address";
    }
  }
  EXPECT_EQ(notice_object<VariableRecord>(row_notice(rows[0])), at<VariableRecord>(0));
  EXPECT_EQ(notice_object<ConversionRow>(row_notice(others[2])), at<ConversionRow>(1));
  EXPECT_EQ(notice_object<RuleRow>(row_notice(rows[0])), nullptr);
  EXPECT_EQ(notice_object<RuleRow>(ChangeNotice(UnitName{3})), nullptr);
  EXPECT_FALSE(names_row(NoObject{}));
  EXPECT_FALSE(names_row(UnitName{3}));
}

TEST(ChangeNoticeTest, UnitNamesCompareByTheUnit) {
  EXPECT_EQ(ChangeNotice(UnitName{3}), ChangeNotice(UnitName{3}));
  EXPECT_NE(ChangeNotice(UnitName{3}), ChangeNotice(UnitName{4}));
  // Handle 0 is still a UnitName, so it must not be taken for the empty notice.
  EXPECT_NE(ChangeNotice(UnitName{0}), ChangeNotice(NoObject{}));
}

}  // namespace
}  // namespace calvox
