#include "storage/recovery.h"

#include <cctype>

#include "console/file_services.h"

namespace calvox {

namespace {

// ".rec" or ".rec" and digits at the end of a name's stem.
std::size_t recovery_suffix(std::string_view stem) {
  std::size_t end = stem.size();
  while (end > 0 && std::isdigit(static_cast<unsigned char>(stem[end - 1]))) --end;
  if (end < 4) return std::string_view::npos;
  std::string_view tag = stem.substr(end - 4, 4);
  if (tag[0] != '.' || std::tolower(static_cast<unsigned char>(tag[1])) != 'r' ||
      std::tolower(static_cast<unsigned char>(tag[2])) != 'e' ||
      std::tolower(static_cast<unsigned char>(tag[3])) != 'c')
    return std::string_view::npos;
  return end - 4;
}

}  // namespace

std::string recovery_file_name(std::string_view model_name, int n) {
  std::string_view base = model_name;
  if (std::size_t slash = base.find_last_of('/'); slash != std::string_view::npos)
    base = base.substr(slash + 1);
  std::string_view stem = base, extension = "QV";
  if (std::size_t dot = base.find_last_of('.'); dot != std::string_view::npos && dot > 0) {
    stem = base.substr(0, dot);
    extension = base.substr(dot + 1);
  }
  if (std::size_t suffix = recovery_suffix(stem); suffix != std::string_view::npos)
    stem = stem.substr(0, suffix);
  if (stem.empty()) stem = "CALVOX";
  std::string tail = ".rec";
  if (n > 1) tail += std::to_string(n);
  tail += ".";
  tail += extension;
  // The whole name must fit a file name's limit: the model's part gives way.
  if (stem.size() + tail.size() > File::kMaxName)
    stem = stem.substr(0, tail.size() < File::kMaxName ? File::kMaxName - tail.size() : 0);
  return std::string(stem) + tail;
}

RecoveryOutcome write_recovery_file(StorageCommands& storage) {
  FileServices services;
  File file(services);
  RecoveryOutcome outcome;
  for (int n = 1; n <= kRecoveryNames; ++n) {
    const std::string name = recovery_file_name(storage.model_name(), n);
    if (!file.open(kAccessCreateNew, kKindText, name)) {
      if (file.error() == kFileExists) continue;
      break;
    }
    if (!storage.write_model_to(file)) {
      file.abandon();
      const int code = file.error();
      file.close();
      outcome.error = file_error_text(code == kFileNoError ? kFileIoError : code);
      return outcome;
    }
    // Taking the name fails, with nothing left behind, when a file of that
    // name appeared meanwhile: then the next name.
    if (file.close()) {
      outcome.path = name;
      return outcome;
    }
    if (file.error() == kFileExists) continue;
    break;
  }
  outcome.error = file.error() == kFileExists ? "every recovery file name is taken"
                                              : std::string(file_error_text(file.error()));
  return outcome;
}

}  // namespace calvox
