#pragma once
// What a load of a storage file dropped and where it stopped, line by line.
//
// A load goes on past a field it cannot use on the variable sheet (a value
// that does not read, a field letter it does not know) and stops at a line
// it cannot read or apply ("Line Too Long", "Not a valid storage file",
// "Incomplete load"). The interactive program shows only the stop, on the
// message line; a program run from a script wants both, each with its line.
//
// How others use it
// -----------------
// Point StorageCommands::diagnostics at one before a load (or hand one to
// ModelReader::load); every note of that load is added, in line order.
// Lines count from 1, the signature's first.
// Texts are in code page 437, as the message line shows them.

#include <string>
#include <vector>

namespace calvox {

struct LoadNote {
  enum class Kind {
    kDropped,  // the load dropped what `text` says and went on
    kStopped,  // the load stopped here; `text` is its error, as shown
  };
  Kind kind = Kind::kDropped;
  int line = 0;
  std::string text;
  bool operator==(const LoadNote&) const = default;
};

struct LoadDiagnostics {
  std::vector<LoadNote> notes;
};

}  // namespace calvox
