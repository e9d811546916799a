/*
 * Checks the shown text at both ends of the code range, just outside them, and around the function
 * codes, where a suffix is added.
 */
#include "eval/status.h"

#include <gtest/gtest.h>

#include "console/text_buffer.h"

namespace calvox {
namespace {

// The capacity of 100 exceeds every expected text, so a comparison never sees a cut one.
std::string shown(int code) {
  TextBuffer b(100);
  append_status_text(code, b);
  return b.str();
}

TEST(Status, ShownTexts) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {-7, "Cancelled"},
      {-5, "* Unsatisfied"},
      {-4, ""},
      {-2, "  Comment"},
      {0, "  Satisfied"},
      {1, "System error: stack overflow"},
      {7, "Argument error"},
      {8, ""},
      {11, "SQRT: Argument error"},
      {13, "Exponentiation: Argument error"},
      {31, "EVLTD: Argument error"},
      {32, ": Argument error"},
      {33, "System error: evaluation error"},
      {40, "Inconsistent"},
      {41, ""},
      {-8, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.code), c.text) << c.code;
  // The lookup alone gives the bare name; the suffix comes only from appending.
  EXPECT_EQ(status_text(11), "SQRT");
  EXPECT_EQ(status_text(kStatusTooManyGuesses), "Iteration: Too many guesses");
}

}  // namespace
}  // namespace calvox
