#include "console/messages.h"

namespace calvox {
namespace {

// "\x11\xC4\xD9" is the Enter-key glyph.
constexpr std::string_view kMessages[kMessageCount + 1] = {
    "",
    "Parser error; type ? for Help",
    "Missing operand",
    "Missing operator",
    "Invalid symbolic value",
    "Unmatched left parenthesis",
    "Unmatched right parenthesis",
    "Expected operator not found",
    "Undefined function",
    "Invalid function name",
    "Too many function arguments",
    "Too few function arguments",
    "Number outside numeric range of program",
    "Complex argument found where real argument expected",
    "Missing equal sign",
    "Expression too complicated",
    "Invalid complex computation",
    "IF clause in expression",
    "Mixed real and complex operands",
    "Misplaced comma",
    "",
    "Missing symbolic value",
    "Out of memory",
    "Page ",
    "Move cursor to last line to be printed",
    "Resetting everything",
    "Reset variable values ?",
    "Resetting all variables",
    "Reset current sheet ?",
    "Resetting current sheet",
    "Move; move cursor to destination",
    "Move cursor to last row to be deleted",
    "Deleting rows",
    "Move cursor to last field to be blanked",
    "Invalid range specified",
    "Blanking fields",
    "Block includes field that cannot be blanked",
    "Copy; move cursor to destination",
    "Not enough rows available on sheet",
    "Reset everything ?",
    " ?",
    "Incomplete save",
    "Incomplete load",
    "Load filename: ",
    "Saving to ",
    "Loading ",
    "Deleting ",
    "Save filename: ",
    "Delete filename: ",
    "No files found with matching filenames",
    "Delete; filename:",
    "Overwrite filename: ",
    "Load; filename:",
    "Not a valid storage file",
    "Save; filename:",
    "Save variables; filename:",
    "Save units; filename:",
    "Object deleted; subsheet no longer accessible",
    "Field reserved for output",
    "Invalid name",
    "Invalid numeric value",
    "Out of memory",
    "Field cannot be blanked",
    "For Help, type ? or press F1",
    "Action command (!) has no effect on this sheet",
    "Empty symbolic value",
    "Invalid symbolic value",
    "Undefined variable",
    "Expression cannot be evaluated",
    "Direct Solver",
    "Iterative Solver",
    "Iteration: ",
    ", Convergence: ",
    "Disk Index: not enough memory to continue",
    "Directory",
    "No files selected",
    "Duplicate selection number",
    "Disk Index: too many directory levels",
    "Save ",
    "Load ",
    "Delete ",
    "Press \x11\xC4\xD9 to save file, F2 to cancel command",
    "Press \x11\xC4\xD9 to confirm, 1 - 9 to select, 0 to cancel selection",
    "Variable does not exist",
    "Status option:  Cancel",
    "Help file not found; press any key to continue",
    "STORAGE: ",
    "Help file damaged or disk removed; press any key to continue",
    "No variable name",
    "Status options: Input  Output  Guess  Blank",
    "Variable already exists",
    "Variable:",
    "Expression:",
    " value",
    "> Overdefined",
    "> Error",
    "? Unit Error",
    "Guess",
    "Input",
    "Output",
    "Undefined",
    "Move cursor to last row of inserted range",
    "Move cursor to last row to be moved",
    "Move cursor to last field to be copied",
    "Warning: parser errors detected during loading",
    "Quit the Calvox program?",
    "Invalid configuration file",
};

}  // namespace

std::string_view message_text(int n) {
  return n >= 0 && n <= kMessageCount ? kMessages[n] : std::string_view{};
}

void append_text(TextBuffer& buf, TextRef text) {
  if (!text.is_null()) buf.append(text.text());
}

void append_message(TextBuffer& buf, int n) { buf.append(message_text(n)); }

void set_to_message(TextBuffer& buf, int n) {
  buf.empty();
  append_message(buf, n);
}

}  // namespace calvox
