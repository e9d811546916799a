// Model files: the input is loaded as a whole file into fresh sheets, saved,
// loaded into fresh sheets again and saved again. Whatever the first load
// made of the input, the second save must repeat the first byte for byte.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "storage/storage_test_world.h"

namespace {

using namespace calvox;

std::string load_and_save(const std::string& from, const std::string& to) {
  testing::StorageWorld w;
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
  fuzz::write_bytes("in.qv", fuzz::as_text(data, size));
  const std::string first = load_and_save("in.qv", "first.qv");
  const std::string second = load_and_save("first.qv", "second.qv");
  if (first != second) {
    std::fprintf(stderr, "the second save differs from the first\n=== first\n%s\n=== second\n%s\n",
                 first.c_str(), second.c_str());
    std::abort();
  }
  return 0;
}
