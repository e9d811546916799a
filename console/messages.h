#pragma once
// The message catalogue and text arguments.
//
// Numbered texts; number 0 means no message. Operations that can fail
// return either a message number (Msg::kNone for success) or a text
// argument: a TextRef is null, a literal text, or a reference to a catalogue
// message, and every consumer resolves it (null for success,
// message_ref(n) for failure).

#include <span>
#include <string_view>

#include "console/text_buffer.h"

namespace calvox {

// The message numbers, one name each: Msg::kInvalidNumericValue is 60. The
// names are enumerators of an unscoped enumeration inside a struct, so they
// are written with "Msg::" and still are plain ints wherever "0 or a message
// number" is passed or returned. Each number's text stands beside its name
// in the catalogue table (messages.cpp), which is checked at compile time to
// hold every number from Msg::kNone to kMessageCount once and in order, with
// a text for each but Msg::kNone and Msg::kUnused20.
struct Msg {
  enum Number : int {
    kNone = 0,  // no message: success, or the null text
    kParserError = 1,
    kMissingOperand = 2,
    kMissingOperator = 3,
    kParserInvalidSymbolic = 4,  // the parser's; kInvalidSymbolicValue is the value entry's
    kUnmatchedLeft = 5,
    kUnmatchedRight = 6,
    kExpectedOperator = 7,
    kUndefinedFunction = 8,
    kInvalidFunctionName = 9,
    kTooManyArguments = 10,
    kTooFewArguments = 11,
    kNumberRange = 12,
    kComplexWhereReal = 13,
    kMissingEqualSign = 14,
    kTooComplicated = 15,
    kInvalidComplex = 16,
    kIfInExpression = 17,
    kMixedRealComplex = 18,
    kMisplacedComma = 19,  // 1 to 19, 21 and 22 are the parser's messages
    kUnused20 = 20,        // the empty text
    kMissingSymbolic = 21,
    kParserOutOfMemory = 22,  // the parser's; kOutOfMemory everywhere else
    kPageWord = 23,
    kPrintPrompt = 24,
    kResettingEverything = 25,
    kResetVariablesQuestion = 26,
    kResettingVariables = 27,
    kResetSheetQuestion = 28,
    kResettingSheet = 29,
    kMovePrompt = 30,
    kDeletePrompt = 31,
    kDeletingRows = 32,
    kBlankPrompt = 33,
    kInvalidRange = 34,
    kBlankingFields = 35,
    kCannotBlankBlock = 36,
    kCopyPrompt = 37,
    kNotEnoughRows = 38,
    kResetEverythingQuestion = 39,
    kQuestionMark = 40,
    kIncompleteSave = 41,
    kIncompleteLoad = 42,
    kLoadFileName = 43,
    kSavingTo = 44,
    kLoading = 45,
    kDeleting = 46,
    kSaveFileName = 47,
    kDeleteFileName = 48,
    kNoFilesFound = 49,
    kDeleteFilePrompt = 50,
    kOverwriteFileName = 51,
    kLoadFilePrompt = 52,
    kNotStorageFile = 53,
    kSaveFilePrompt = 54,
    kSaveVariablesPrompt = 55,
    kSaveUnitsPrompt = 56,
    kSubsheetDeleted = 57,
    kFieldReserved = 58,
    kInvalidName = 59,
    kInvalidNumericValue = 60,
    kOutOfMemory = 61,
    kFieldCannotBeBlanked = 62,
    kHelpHint = 63,
    kNoAction = 64,
    kEmptySymbolicValue = 65,
    kInvalidSymbolicValue = 66,
    kUndefinedVariable = 67,
    kCannotEvaluate = 68,
    kDirectSolver = 69,
    kIterativeSolver = 70,
    kIteration = 71,
    kConvergence = 72,
    kIndexMemory = 73,
    kDirectory = 74,
    kNoFilesSelected = 75,
    kDuplicateSelection = 76,
    kTooManyLevels = 77,
    kSaveTitle = 78,
    kLoadTitle = 79,
    kDeleteTitle = 80,
    kSaveHint = 81,
    kIndexHint = 82,
    kVariableDoesNotExist = 83,
    kRuleStatusOption = 84,
    kHelpFileNotFound = 85,
    kStorageTitle = 86,
    kHelpFileDamaged = 87,
    kNoVariableName = 88,
    kStatusOptions = 89,
    kVariableExists = 90,
    kVariablePrompt = 91,
    kExpressionPrompt = 92,
    kValueWord = 93,
    kOverdefinedWord = 94,
    kErrorWord = 95,
    kUnitErrorWord = 96,
    kGuessWord = 97,
    kInputWord = 98,
    kOutputWord = 99,
    kUndefinedWord = 100,
    kInsertPrompt = 101,
    kMoveEndPrompt = 102,
    kCopyEndPrompt = 103,
    kParserWarning = 104,
    kQuit = 105,
    kBadConfig = 106,
    // Why an iteration ended, with the pieces of that line.
    kIterationLimitReached = 107,
    kIterationDiverging = 108,
    kIterationSingular = 109,
    kIterationEvaluationFailed = 110,
    kIterationNoProgress = 111,
    kIterationCount = 112,
    kLargestResidual = 113,
    kSolveGoesOn = 114,
    // The solve command's automatic guesses; each is a piece of a
    // text made with names and counts.
    kSolvedByIteration = 115,
    kNoSolutionByIteration = 116,
    kTooFewRules = 117,
    kTooManyRules = 118,
    kNoAutomaticGuesses = 119,
  };
};

inline constexpr int kMessageCount = Msg::kNoAutomaticGuesses;  // the last number

// The text of message n; empty for Msg::kNone, Msg::kUnused20 and numbers
// outside the catalogue.
std::string_view message_text(int n);

// Every message number that has a text, in increasing order (Msg::kParserError
// to kMessageCount without Msg::kUnused20): the help topics "e" + number.
std::span<const int> message_numbers();

// Shown-message numbers beyond the catalogue, for errors that compose their
// own text (message_line.h): a file error is shown as kShownFileErrorBase
// plus its file error code, a failed value evaluation as kShownStatusBase
// plus its status code.
inline constexpr int kShownFileErrorBase = 600;
inline constexpr int kShownStatusBase = 700;

class TextRef {
 public:
  constexpr TextRef() = default;  // null
  constexpr TextRef(std::string_view literal) : literal_(literal), kind_(kLiteral) {}
  constexpr TextRef(const char* literal) : TextRef(std::string_view(literal)) {}
  // A reference to message n; Msg::kNone gives the null text.
  static constexpr TextRef message(int n) {
    TextRef t;
    if (n != Msg::kNone) {
      t.kind_ = kMessage;
      t.number_ = n;
    }
    return t;
  }

  bool is_null() const { return kind_ == kNull; }
  bool is_message() const { return kind_ == kMessage; }
  // The referenced message number, Msg::kNone for a literal or the null text.
  int number() const { return kind_ == kMessage ? number_ : Msg::kNone; }
  std::string_view text() const { return kind_ == kMessage ? message_text(number_) : literal_; }
  explicit operator bool() const { return !is_null(); }

 private:
  enum Kind { kNull, kLiteral, kMessage };
  std::string_view literal_;
  int number_ = Msg::kNone;
  Kind kind_ = kNull;
};

constexpr TextRef message_ref(int n) { return TextRef::message(n); }

// Appends the text (nothing for the null text).
void append_text(TextBuffer& buf, TextRef text);
void append_message(TextBuffer& buf, int n);
void set_to_message(TextBuffer& buf, int n);

}  // namespace calvox
