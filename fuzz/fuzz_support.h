#pragma once
// What the fuzz targets share: splitting an input into lines, and a scratch
// working directory for the targets that read and write files.
//
// Every target defines LLVMFuzzerTestOneInput. Built with -DCALVOX_FUZZ=ON it
// links libFuzzer; otherwise it links fuzz/replay_main.cpp, which feeds it
// every saved input (the corpus and the regressions) as an ordinary test.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace calvox::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The lines of the text (LF or CR LF), at most `max_lines`, each cut to
// `max_length` bytes.
inline std::vector<std::string_view> split_lines(std::string_view text, std::size_t max_lines,
                                                 std::size_t max_length) {
  std::vector<std::string_view> lines;
  while (!text.empty() && lines.size() < max_lines) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line.substr(0, max_length));
  }
  return lines;
}

// A first line "@@BYTES" of the text: taken off, and the memory budget it
// names, between 512 and the usual 64K; the usual budget without one.
inline std::size_t take_budget(std::string_view& text) {
  constexpr std::size_t kUsual = 64 * 1024;
  if (text.rfind("@@", 0) != 0) return kUsual;
  std::size_t budget = 0;
  for (std::size_t i = 2; i < text.size() && text[i] >= '0' && text[i] <= '9' && budget < kUsual;
       ++i)
    budget = budget * 10 + static_cast<std::size_t>(text[i] - '0');
  const std::size_t end = text.find('\n');
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  return std::clamp<std::size_t>(budget, 512, kUsual);
}

inline void write_bytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh directory that is the working directory of the process from the
// first call on, removed when the process ends normally. It is made in
// /dev/shm where there is one: every save ends in fsync, which costs next to
// nothing in memory and a disk write elsewhere.
class ScratchDir {
 public:
  static ScratchDir& enter() {
    static ScratchDir dir;
    return dir;
  }
  const std::string& path() const { return path_; }

  // Removes everything in the directory.
  void clear() const {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ec)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
      std::filesystem::remove_all(entry.path(), ec);
    }
  }

 private:
  ScratchDir() {
    const std::filesystem::path base =
        ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "calvox-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data()) || ::chdir(pattern.c_str()) != 0) std::abort();
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
    std::filesystem::remove_all(path_, ec);
  }

  std::string path_;
};

}  // namespace calvox::fuzz
