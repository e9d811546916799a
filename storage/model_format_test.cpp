/*
 * Runs is_storage_signature() over a table of texts: both signatures pass, also with trailing
 * blanks, while a leading blank, lower case, an extra character or empty text fails.
 */
#include "storage/model_format.h"

#include <gtest/gtest.h>

namespace calvox::testing {
namespace {

TEST(ModelFormat, StorageSignatures) {
  struct Case {
    const char* text;
    bool want;
  };
  for (Case c : {Case{"QV!2", true}, Case{"QV!1", true}, Case{"QV!2   ", true}, Case{"QV!3", false},
                 Case{" QV!2", false}, Case{"qv!2", false}, Case{"QV!2x", false}, Case{"", false}})
    EXPECT_EQ(is_storage_signature(TextBuffer(20, c.text)), c.want) << c.text;
}

}  // namespace
}  // namespace calvox::testing
