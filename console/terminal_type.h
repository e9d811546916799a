#pragma once
// Whether the terminal type named by TERM can drive a full screen.

#include <string>

namespace calvox {

// Looks TERM up in the terminfo database for the terminal on descriptor fd:
// empty when the type is known and has cursor addressing, otherwise one line
// for the user naming the type, what is wrong and what to do (TERM unset,
// no terminfo entry or database, or a type such as "dumb" that cannot move
// the cursor).
std::string terminal_type_problem(int fd);

}  // namespace calvox
