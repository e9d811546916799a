#include "sheets/field_commit.h"

#include <gtest/gtest.h>

#include <string>

#include "console/messages.h"

namespace calvox {
namespace {

// Evaluates every text to its length and interns every name as 7.
struct LengthModel final : EntryModel {
  // Kept as text so that the test sees exactly what reached the model after trimming and cutting.
  std::string evaluated, interned;
  Outcome evaluate(TextBuffer& text, int, ValueCell& value) override {
    evaluated = text.str();
    set_computed_value(value, static_cast<double>(text.length()));
    return {};
  }
  SymbolHandle intern(const TextBuffer& text) override {
    interned = text.str();
    return 7;
  }
};

TEST(PreParse, EachKindFillsItsPartOfTheEntry) {
  struct Case {
    int kind;
    const char* text;
    int message;  // 0: accepted
    bool final;
    const char* left;  // the text handed on
    bool blank;
    const char* evaluated;  // what the model evaluated ("-": nothing)
    const char* interned;   // what the model interned ("-": nothing)
  };
  // In the first case, trimming and cutting at the quote turn the text into `3.5`, which has three
  // characters, so the model returns 3. The all-space numeric case never reaches the model, and
  // the rule text keeps its spaces although it counts as blank.
  const Case cases[] = {
      {kKindInputValue, "  3.5 \"a remark", 0, false, "3.5", false, "3.5", "-"},
      {kKindNumeric, "   ", 0, false, "", true, "-", "-"},
      {kKindInputValue, " \"only a remark", 68, false, "-", false, "-", "-"},
      {kKindVariableName, " rate_2 ", 0, false, "rate_2", false, "-", "rate_2"},
      {kKindVariableName, "  ", 0, false, "", true, "-", "-"},
      {kKindVariableName, "2x", 59, false, "-", false, "-", "-"},
      {kKindUnitName, "2x", 0, false, "2x", false, "-", "2x"},  // unit names are not checked
      {kKindReadOnly, "5", Msg::kFieldReserved, true, "-", false, "-", "-"},
      {kKindRuleText, "  ", 0, false, "  ", true, "-", "-"},
      {kKindStatus, "g", 0, false, "g", false, "-", "-"},
      {kKindComment, " note ", 0, false, " note ", false, "-", "-"},
  };
  for (const Case& c : cases) {
    LengthModel model;
    // The dash marks a call that never came; an empty string would be ambiguous, as the model
    // could have been handed an empty text.
    model.evaluated = model.interned = "-";
    TextBuffer text(40, c.text);
    FieldInput entry(text);
    const Outcome err = pre_parse(c.kind, entry, &model, nullptr);
    EXPECT_EQ(err.text.number(), c.message) << c.text;
    EXPECT_EQ(err.final, c.final) << c.text;
    EXPECT_EQ(model.evaluated, c.evaluated) << c.text;
    EXPECT_EQ(model.interned, c.interned) << c.text;
    // A refused entry is checked only for its message, its final flag and the model calls, so
    // `left` and `blank` mean nothing in those cases.
    if (!err.ok()) continue;
    EXPECT_EQ(text.str(), c.left) << c.text;
    EXPECT_EQ(text.pos(), 0u) << c.text;
    EXPECT_EQ(entry.blank, c.blank) << c.text;
    if (model.evaluated != "-") {
      EXPECT_EQ(entry.value.value, 3.0) << c.text;
    }
    EXPECT_EQ(entry.name, model.interned != "-" ? 7 : 0) << c.text;
    // No other kind may leave a copy behind.
    EXPECT_EQ(entry.copy != nullptr, c.kind == kKindComment) << c.text;
  }
}

TEST(PreParse, ACommentIsCopiedExactlyAndChargedForIt) {
  Memory memory(64);
  TextBuffer text(40, "a note");
  FieldInput entry(text);
  ASSERT_TRUE(pre_parse(kKindComment, entry, nullptr, &memory).ok());
  ASSERT_TRUE(entry.copy);
  EXPECT_EQ(entry.copy->str(), "a note");
  // The copy is sized to its six characters, not to the 40 of the buffer it came from.
  EXPECT_EQ(entry.copy->capacity(), 6u);
  // Without memory for the copy, editing ends with "Out of memory".
  ASSERT_TRUE(memory.reserve(memory.available()));
  // The first entry still holds its copy, and the rest of the memory has just been reserved, so
  // this second copy cannot be charged.
  FieldInput again(text);
  const Outcome err = pre_parse(kKindComment, again, nullptr, &memory);
  EXPECT_EQ(err.text.number(), Msg::kOutOfMemory);
  EXPECT_TRUE(err.final);
}

}  // namespace
}  // namespace calvox
