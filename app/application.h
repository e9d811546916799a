#pragma once
// One running Calvox: the program shell and the worksheet it drives.

#include <cstddef>

#include "app/program.h"
#include "console/backend.h"
#include "console/memory.h"
#include "sheets/worksheet.h"

namespace calvox {

class Application {
 public:
  explicit Application(Backend& backend, std::size_t memory_budget = Memory::kDefaultBudget);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  Program program;
  Worksheet worksheet;
};

}  // namespace calvox
