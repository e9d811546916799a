/*
 * Keeps the message texts in one constant table indexed directly by message number, and resolves
 * numbers into texts for its callers. The table is checked while compiling: entries must stand in
 * number order, and only the two textless numbers may be blank. Lookup can therefore index without
 * searching, and the list of numbers with a text is derived from the same table. A number outside
 * the catalogue yields an empty text, not an error.
 */
#include "console/messages.h"

#include <array>

namespace calvox {
namespace {

// The stored number lets the compile-time checks compare an entry with its position;
// message_text() goes by index and does not read it. The text views a string literal, so it stays
// valid for the whole run.
struct CatalogueEntry {
  int number;
  std::string_view text;
};

// Every message number with its text; "\x11\xC4\xD9" is the Enter-key glyph.
// clang-format off
constexpr std::array<CatalogueEntry, kMessageCount + 1> kCatalogue = {{
    {Msg::kNone, ""},
    {Msg::kParserError, "Parser error; type ? for Help"},
    {Msg::kMissingOperand, "Missing operand"},
    {Msg::kMissingOperator, "Missing operator"},
    {Msg::kParserInvalidSymbolic, "Invalid symbolic value"},
    {Msg::kUnmatchedLeft, "Unmatched left parenthesis"},
    {Msg::kUnmatchedRight, "Unmatched right parenthesis"},
    {Msg::kExpectedOperator, "Expected operator not found"},
    {Msg::kUndefinedFunction, "Undefined function"},
    {Msg::kInvalidFunctionName, "Invalid function name"},
    {Msg::kTooManyArguments, "Too many function arguments"},
    {Msg::kTooFewArguments, "Too few function arguments"},
    {Msg::kNumberRange, "Number outside numeric range of program"},
    {Msg::kComplexWhereReal, "Complex argument found where real argument expected"},
    {Msg::kMissingEqualSign, "Missing equal sign"},
    {Msg::kTooComplicated, "Expression too complicated"},
    {Msg::kInvalidComplex, "Invalid complex computation"},
    {Msg::kIfInExpression, "IF clause in expression"},
    {Msg::kMixedRealComplex, "Mixed real and complex operands"},
    {Msg::kMisplacedComma, "Misplaced comma"},
    {Msg::kUnused20, ""},
    {Msg::kMissingSymbolic, "Missing symbolic value"},
    {Msg::kParserOutOfMemory, "Out of memory"},
    {Msg::kPageWord, "Page "},
    {Msg::kPrintPrompt, "Move cursor to last line to be printed"},
    {Msg::kResettingEverything, "Resetting everything"},
    {Msg::kResetVariablesQuestion, "Reset variable values ?"},
    {Msg::kResettingVariables, "Resetting all variables"},
    {Msg::kResetSheetQuestion, "Reset current sheet ?"},
    {Msg::kResettingSheet, "Resetting current sheet"},
    {Msg::kMovePrompt, "Move; move cursor to destination"},
    {Msg::kDeletePrompt, "Move cursor to last row to be deleted"},
    {Msg::kDeletingRows, "Deleting rows"},
    {Msg::kBlankPrompt, "Move cursor to last field to be blanked"},
    {Msg::kInvalidRange, "Invalid range specified"},
    {Msg::kBlankingFields, "Blanking fields"},
    {Msg::kCannotBlankBlock, "Block includes field that cannot be blanked"},
    {Msg::kCopyPrompt, "Copy; move cursor to destination"},
    {Msg::kNotEnoughRows, "Not enough rows available on sheet"},
    {Msg::kResetEverythingQuestion, "Reset everything ?"},
    {Msg::kQuestionMark, " ?"},
    {Msg::kIncompleteSave, "Incomplete save"},
    {Msg::kIncompleteLoad, "Incomplete load"},
    {Msg::kLoadFileName, "Load filename: "},
    {Msg::kSavingTo, "Saving to "},
    {Msg::kLoading, "Loading "},
    {Msg::kDeleting, "Deleting "},
    {Msg::kSaveFileName, "Save filename: "},
    {Msg::kDeleteFileName, "Delete filename: "},
    {Msg::kNoFilesFound, "No files found with matching filenames"},
    {Msg::kDeleteFilePrompt, "Delete; filename:"},
    {Msg::kOverwriteFileName, "Overwrite filename: "},
    {Msg::kLoadFilePrompt, "Load; filename:"},
    {Msg::kNotStorageFile, "Not a valid storage file"},
    {Msg::kSaveFilePrompt, "Save; filename:"},
    {Msg::kSaveVariablesPrompt, "Save variables; filename:"},
    {Msg::kSaveUnitsPrompt, "Save units; filename:"},
    {Msg::kSubsheetDeleted, "Object deleted; subsheet no longer accessible"},
    {Msg::kFieldReserved, "Field reserved for output"},
    {Msg::kInvalidName, "Invalid name"},
    {Msg::kInvalidNumericValue, "Invalid numeric value"},
    {Msg::kOutOfMemory, "Out of memory"},
    {Msg::kFieldCannotBeBlanked, "Field cannot be blanked"},
    {Msg::kHelpHint, "For Help, type ? or press F1"},
    {Msg::kNoAction, "Action command (!) has no effect on this sheet"},
    {Msg::kEmptySymbolicValue, "Empty symbolic value"},
    {Msg::kInvalidSymbolicValue, "Invalid symbolic value"},
    {Msg::kUndefinedVariable, "Undefined variable"},
    {Msg::kCannotEvaluate, "Expression cannot be evaluated"},
    {Msg::kDirectSolver, "Direct Solver"},
    {Msg::kIterativeSolver, "Iterative Solver"},
    {Msg::kIteration, "Iteration: "},
    {Msg::kConvergence, ", Convergence: "},
    {Msg::kIndexMemory, "Disk Index: not enough memory to continue"},
    {Msg::kDirectory, "Directory"},
    {Msg::kNoFilesSelected, "No files selected"},
    {Msg::kDuplicateSelection, "Duplicate selection number"},
    {Msg::kTooManyLevels, "Disk Index: too many directory levels"},
    {Msg::kSaveTitle, "Save "},
    {Msg::kLoadTitle, "Load "},
    {Msg::kDeleteTitle, "Delete "},
    {Msg::kSaveHint, "Press \x11\xC4\xD9 to save file, F2 to cancel command"},
    {Msg::kIndexHint, "Press \x11\xC4\xD9 to confirm, 1 - 9 to select, 0 to cancel selection"},
    {Msg::kVariableDoesNotExist, "Variable does not exist"},
    {Msg::kRuleStatusOption, "Status option:  Cancel"},
    {Msg::kHelpFileNotFound, "Help file not found; press any key to continue"},
    {Msg::kStorageTitle, "STORAGE: "},
    {Msg::kHelpFileDamaged, "Help file damaged or disk removed; press any key to continue"},
    {Msg::kNoVariableName, "No variable name"},
    {Msg::kStatusOptions, "Status options: Input  Output  Guess  Blank"},
    {Msg::kVariableExists, "Variable already exists"},
    {Msg::kVariablePrompt, "Variable:"},
    {Msg::kExpressionPrompt, "Expression:"},
    {Msg::kValueWord, " value"},
    {Msg::kOverdefinedWord, "> Overdefined"},
    {Msg::kErrorWord, "> Error"},
    {Msg::kUnitErrorWord, "? Unit Error"},
    {Msg::kGuessWord, "Guess"},
    {Msg::kInputWord, "Input"},
    {Msg::kOutputWord, "Output"},
    {Msg::kUndefinedWord, "Undefined"},
    {Msg::kInsertPrompt, "Move cursor to last row of inserted range"},
    {Msg::kMoveEndPrompt, "Move cursor to last row to be moved"},
    {Msg::kCopyEndPrompt, "Move cursor to last field to be copied"},
    {Msg::kParserWarning, "Warning: parser errors detected during loading"},
    {Msg::kQuit, "Quit the Calvox program?"},
    {Msg::kBadConfig, "Invalid configuration file"},
    {Msg::kIterationLimitReached, "Iteration limit reached"},
    {Msg::kIterationDiverging, "Iteration diverging"},
    {Msg::kIterationSingular, "Singular system at "},
    {Msg::kIterationEvaluationFailed, "Evaluation failed in rule "},
    {Msg::kIterationNoProgress, "No progress in extended iteration"},
    {Msg::kIterationCount, ", iterations: "},
    {Msg::kLargestResidual, ", residual: "},
    {Msg::kSolveGoesOn, "; F9 goes on"},
    {Msg::kSolvedByIteration, "Solved by iteration on "},
    {Msg::kNoSolutionByIteration, "No solution found by iteration on "},
    {Msg::kTooFewRules, ": give a value to one of "},
    {Msg::kTooManyRules, ": one rule too many for "},
    {Msg::kNoAutomaticGuesses, "No guesses found from which to solve "},
}};
// clang-format on

constexpr bool numbered_in_order() {
  // An entry left out cannot slip through: the array has a fixed 120 elements, so the later
  // entries move down one and the last element is zeroed. Leaving out 20, for example, puts 21 at
  // index 20, and the comparison fails there.
  for (std::size_t i = 0; i < kCatalogue.size(); ++i)
    if (kCatalogue[i].number != static_cast<int>(i)) return false;
  return true;
}
// Once kMessageCount names a new last message, the build stops here until the table has its entry,
// as the added element would hold number 0.
static_assert(numbered_in_order(), "the catalogue holds message i at index i, 0 to kMessageCount");

// The one definition of which numbers go without a text, shared by the check and the list below.
// It does no range check: 120 or -1 would give true, so pass it only numbers from the table.
constexpr bool has_text(int n) { return n != Msg::kNone && n != Msg::kUnused20; }

constexpr bool texts_where_expected() {
  // Equal flags mean failure, since one asks for an empty text and the other for a present one.
  // Message 21 with "" gives true == true, and message 20 with a text gives false == false; both
  // are rejected.
  for (const CatalogueEntry& e : kCatalogue)
    if (e.text.empty() == has_text(e.number)) return false;
  return true;
}
static_assert(texts_where_expected(), "every message but kNone and kUnused20 has a text");

// kMessageCount is the last number, 119, not the table's 120 entries, so kNone is already left out
// and subtracting kUnused20 gives 118. Keep this in step with has_text(): with one more number
// exempted there, the list's last slot would stay 0.
constexpr std::size_t kTextCount = kMessageCount - 1;  // all but kNone and kUnused20

// Walks the table in its checked order, so the result is increasing without a sort.
constexpr std::array<int, kTextCount> numbers_with_text() {
  std::array<int, kTextCount> numbers{};
  // Counts only the numbers kept, so it falls one further behind after the gap: 19 goes to slot
  // 18, 21 to slot 19, and 119 to the last slot, 117.
  std::size_t k = 0;
  for (const CatalogueEntry& e : kCatalogue)
    if (has_text(e.number)) numbers[k++] = e.number;
  return numbers;
}
constexpr std::array<int, kTextCount> kNumbersWithText = numbers_with_text();

}  // namespace

// The span views a constant with static storage, so a caller may keep it.
std::span<const int> message_numbers() { return kNumbersWithText; }

// Both bounds are tested before the cast, which would turn -1 into a huge index. 119 is the last
// number that reaches the table; 120 already gives the empty view.
std::string_view message_text(int n) {
  return n >= 0 && n <= kMessageCount ? kCatalogue[static_cast<std::size_t>(n)].text
                                      : std::string_view{};
}

// A literal is held only as a view, so its characters must stay alive until this call has appended
// them.
void append_text(TextBuffer& buf, TextRef text) {
  if (!text.is_null()) buf.append(text.text());
}

void append_message(TextBuffer& buf, int n) { buf.append(message_text(n)); }

void set_to_message(TextBuffer& buf, int n) {
  // Here empty() discards the content, unlike the query of that name in the standard containers;
  // without it the message would follow the old text.
  buf.empty();
  append_message(buf, n);
}

}  // namespace calvox
