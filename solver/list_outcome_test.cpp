#include <gtest/gtest.h>

#include <type_traits>

#include "eval/status.h"
#include "solver/direct_solver.h"

namespace calvox {
namespace {

// A node list's "progress" outcome passes through the same int as the status
// codes (a cancelled rule's or a comment's among them): it must be none of
// them, by type and by number.
TEST(ListOutcome, IsNoStatusCode) {
  static_assert(!std::is_convertible_v<decltype(kListProgress), StatusCode>);
  static_assert(!std::is_same_v<std::remove_cv_t<decltype(kListProgress)>,
                                std::remove_cv_t<decltype(kStatusComment)>>);
  for (int code = kFirstStatus; code <= kLastStatus; ++code)
    EXPECT_NE(static_cast<int>(kListProgress), code) << status_text(code);
}

}  // namespace
}  // namespace calvox
