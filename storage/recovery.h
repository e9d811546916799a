#pragma once
// The recovery file: where a model with changes not saved goes when the
// program is ended from outside (a termination signal, the terminal gone).
//
// It is written by the ordinary model save into the working directory,
// under the model's name with ".rec" before its extension ("loan.qv" gives
// "loan.rec.qv"; a model that has no file "CALVOX.rec.QV"), and never over
// a file that exists: "loan.rec2.qv", "loan.rec3.qv" and so on are tried in
// turn. The model of a recovery file gives the same names again, so
// "loan.rec.qv" saved once more becomes "loan.rec2.qv". It loads like any
// model (F3, or its name on the command line).

#include <string>
#include <string_view>

#include "storage/storage_commands.h"

namespace calvox {

// How many names write_recovery_file tries.
inline constexpr int kRecoveryNames = 99;

// The recovery file name number n (from 1) for a model last saved to or
// loaded from `model_name` (empty: none).
std::string recovery_file_name(std::string_view model_name, int n);

struct RecoveryOutcome {
  std::string path;   // the file written; empty when none was
  std::string error;  // why not: a file error text
};

// Writes the model through `storage` to the first recovery name that is
// free. The file services it uses ignore the break flag: the termination
// signal that led here has set it.
RecoveryOutcome write_recovery_file(StorageCommands& storage);

}  // namespace calvox
