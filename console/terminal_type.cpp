/*
 * Settles whether TERM names a type that can drive a full screen, stopping at the first failure:
 * TERM unset or empty, no terminfo database or entry, then no cursor addressing. Each failure
 * yields its own line for the user, and an empty string means usable.
 */
#include "console/terminal_type.h"

// Apart from the rest of the back end: <term.h> defines a macro for every
// terminfo capability name.
#include <curses.h>
#include <term.h>

#include <cstdlib>

namespace calvox {

namespace {

constexpr const char* kExample = "e.g. TERM=xterm-256color";

bool has_string(const char* capability) {
  const char* s = tigetstr(capability);
  // tigetstr marks a missing capability with null and a name that is no string capability with -1;
  // neither may be dereferenced.
  return s != nullptr && s != reinterpret_cast<const char*>(-1) && *s != '\0';
}

}  // namespace

std::string terminal_type_problem(int fd) {
  const char* term = std::getenv("TERM");
  if (!term || !*term)
    return std::string("TERM is not set: set it to this terminal's type (") + kExample + ")";
  const std::string type = std::string("'") + term + "'";
  int found = 0;
  // With a place to store the status, setupterm returns an error instead of printing a message and
  // exiting.
  if (setupterm(term, fd, &found) != OK) {
    if (found == -1)
      return "there is no terminfo database to look up terminal type " + type +
             " in: install ncurses-base, or set TERMINFO";
    return "terminal type " + type + " is unknown here (no terminfo entry): set TERM to a " +
           "known type (" + kExample + "), or install its entry";
  }
  const bool usable = has_string("cup") && tigetflag("hc") <= 0;
  // The capabilities are read before this, because it frees the entry they come from.
  del_curterm(cur_term);
  if (!usable)
    return "terminal type " + type + " cannot move the cursor: set TERM to this terminal's " +
           "real type (" + kExample + ")";
  return {};
}

}  // namespace calvox
