// Model files: the input is loaded as a whole file into fresh sheets, saved,
// loaded into fresh sheets again and saved again. Whatever the first load
// made of the input, the second save must repeat the first byte for byte.
// A first line "@@BYTES" (not part of the file) makes the first load's memory
// budget smaller than the usual 64K, so that it runs out of memory; what it
// kept is then loaded again with the usual budget. (At the small budget it
// may not load again: compiling a rule takes memory for a while, and the
// reloaded rules are compiled after all the variables, where the first load
// may have met them in another order.)

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "storage/storage_test_world.h"

namespace {

using namespace calvox;

std::string load_and_save(std::size_t budget, const std::string& from, const std::string& to) {
  testing::StorageWorld w(budget);
  w.load(from);
  if (!w.save(to)) return "(the save failed: " + w.message_line() + ")";
  // The one-section files of the Storage menu are written from the same sheets.
  w.save("vars.qv", SaveContent::kVariables);
  w.save("units.qv", SaveContent::kUnits);
  return fuzz::read_bytes(to);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::ScratchDir& dir = fuzz::ScratchDir::enter();
  dir.clear();
  std::string_view input = fuzz::as_text(data, size);
  const std::size_t budget = fuzz::take_budget(input);
  fuzz::write_bytes("in.qv", input);
  const std::string first = load_and_save(budget, "in.qv", "first.qv");
  const std::string second = load_and_save(Memory::kDefaultBudget, "first.qv", "second.qv");
  if (first != second) {
    std::fprintf(stderr, "the second save differs from the first\n=== first\n%s\n=== second\n%s\n",
                 first.c_str(), second.c_str());
    std::abort();
  }
  return 0;
}
