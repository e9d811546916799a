// calvox_help_compiler OUTPUT SOURCE...
// Compiles the help source files, taken in file-name order, into the help
// file OUTPUT. Errors go to standard error as "FILE:LINE: message"; any
// error leaves OUTPUT untouched and exits with status 1.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "help/compile_help.h"

namespace {

// Binary mode hands the bytes over as stored, with no line-end conversion. An empty file sets the
// fail bit of `s` and not of `in`, so it still counts as read, with empty text.
bool read_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return !in.bad();
}

// Writes beside the target and then renames, so a failed write leaves the old file in place. The
// inner block closes the stream before the rename, so that buffered bytes are out by then.
bool write_file(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: calvox_help_compiler OUTPUT SOURCE...\n";
    return 2;
  }
  const std::string output = argv[1];
  std::vector<std::string> paths(argv + 2, argv + argc);
  // Only the last path component counts: b/10.txt sorts before a/20.txt. Equal file names keep
  // their command-line order, because the sort is stable.
  std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
    return std::filesystem::path(a).filename().string() <
           std::filesystem::path(b).filename().string();
  });
  std::vector<calvox::help::SourceFile> sources;
  for (const std::string& p : paths) {
    calvox::help::SourceFile f{p, {}};
    if (!read_file(p, f.text)) {
      std::cerr << p << ": cannot be read\n";
      return 1;
    }
    sources.push_back(std::move(f));
  }
  calvox::help::BuildResult result = calvox::help::compile_help(sources);
  // Errors are printed in full before the exit, and nothing has been written by then.
  for (const std::string& e : result.errors) std::cerr << e << '\n';
  if (!result.ok()) return 1;
  if (!write_file(output, result.file)) {
    std::cerr << output << ": cannot be written\n";
    return 1;
  }
  return 0;
}
