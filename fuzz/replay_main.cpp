// Replays saved fuzz inputs through a fuzz target without libFuzzer: every
// file in each directory named on the command line (in name order, hidden
// files skipped; a directory that does not exist holds nothing) is passed to
// LLVMFuzzerTestOneInput once. A fault aborts the process, as it would
// under the fuzzer; at the end the number of inputs is printed.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Defined by the targets that prepare the process once, as libFuzzer calls it.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
  // Names are made absolute first: a target may change the working directory.
  std::vector<std::filesystem::path> dirs;
  for (int i = 1; i < argc; ++i) dirs.push_back(std::filesystem::absolute(argv[i]));
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  int replayed = 0;
  for (const std::filesystem::path& dir : dirs) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_regular_file(dir, ec)) files.push_back(dir);
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
      if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
      const std::string bytes = calvox::fuzz::read_bytes(file.string());
      std::fprintf(stderr, "%s\n", file.c_str());
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      ++replayed;
    }
  }
  std::printf("replayed %d inputs\n", replayed);
  if (replayed == 0) {
    std::fputs("no inputs to replay\n", stderr);
    return 1;
  }
  return 0;
}
