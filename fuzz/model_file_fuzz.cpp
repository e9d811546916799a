// Model files: the input is loaded as a whole file into fresh sheets, saved,
// loaded into fresh sheets again and saved again. Whatever the first load
// made of the input, the second save must repeat the first byte for byte,
// but for a number whose 16 digits read back as a value that 16 digits write
// otherwise (1E23 reads as 9.999999999999999E22, 1.0000000000000002 is
// written 1 and reads as the factor that is not saved): such a number may
// change in its last digit once, and the third save must repeat the second.
// A first line "@@BYTES" (not part of the file) makes the first load's memory
// budget smaller than the usual 64K, so that it runs out of memory; what it
// kept is then loaded again with the usual budget. (At the small budget it
// may not load again: compiling a rule takes memory for a while, and the
// reloaded rules are compiled after all the variables, where the first load
// may have met them in another order.)

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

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

std::vector<std::string> lines_of(const std::string& file) {
  std::vector<std::string> lines;
  for (std::string_view line : fuzz::split_lines(file, file.size() + 1, file.size()))
    lines.emplace_back(line);
  return lines;
}

// A whole line that is a number.
bool number_line(const std::string& line, double& value) {
  if (line.empty() || line.find_first_of(" \t") != std::string::npos) return false;
  char* end = nullptr;
  value = std::strtod(line.c_str(), &end);
  return end == line.c_str() + line.size();
}

// The two saves agree line by line, numbers to within their 16th digit. A
// field written only when it is not its default (a unit's factor 1, offset 0)
// may be in the first save with a value that 16 digits show as the default
// and missing from the second.
bool agree_but_for_last_digits(const std::string& a, const std::string& b) {
  const std::vector<std::string> la = lines_of(a), lb = lines_of(b);
  std::size_t i = 0, j = 0;
  while (i < la.size() && j < lb.size()) {
    double x = 0, y = 0;
    if (la[i] == lb[j] || (number_line(la[i], x) && number_line(lb[j], y) &&
                           std::fabs(x - y) <= 1e-15 * std::fmax(std::fabs(x), std::fabs(y)))) {
      ++i, ++j;
    } else if (la[i].size() == 2 && la[i][0] == ':' && i + 1 < la.size() &&
               (la[i + 1] == "1" || la[i + 1] == "0")) {
      i += 2;
    } else {
      return false;
    }
  }
  return i == la.size() && j == lb.size();
}

void report(const char* what, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "%s\n=== one\n%s\n=== other\n%s\n", what, a.c_str(), b.c_str());
  std::abort();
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
  if (first == second) return 0;
  if (!agree_but_for_last_digits(first, second))
    report("the second save differs from the first", first, second);
  const std::string third = load_and_save(Memory::kDefaultBudget, "second.qv", "third.qv");
  if (third != second) report("the third save differs from the second", second, third);
  return 0;
}
