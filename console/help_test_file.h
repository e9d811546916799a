#pragma once
// Test support: help files written from a short description of topics, in
// the layout the help viewer reads, with the offsets of their parts so that
// tests can damage them on purpose.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "console/text_buffer.h"

namespace calvox::testing {

struct TopicSource {
  std::vector<std::string> keys;
  std::string title;
  std::vector<std::vector<std::string>> sections;
  // Related topics: a key of another topic and the title shown (empty: that
  // topic's title).
  std::vector<std::pair<std::string, std::string>> see = {};
};

struct HelpImage {
  std::string bytes;
  std::map<std::string, long> topic;  // topic record offset, by the topic's first key
  std::map<std::string, std::vector<long>> sections;
  long key_index = 0;
  long index_list = 0;
};

inline std::string encode_number(long v) {
  return {static_cast<char>(33 + v / 4096), static_cast<char>(33 + v / 64 % 64),
          static_cast<char>(33 + v % 64)};
}

// The key index is sorted; the help index list is sorted by title ignoring
// case. Topics are laid out in the order given, each followed by its sections.
inline HelpImage build_help(const std::vector<TopicSource>& topics) {
  std::map<std::string, std::size_t> by_key;
  for (std::size_t i = 0; i < topics.size(); ++i)
    for (const std::string& k : topics[i].keys) by_key[k] = i;
  std::vector<std::string> keys;
  for (const auto& [k, i] : by_key) keys.push_back(k);
  std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
  });
  auto size = [](const std::string& line) { return static_cast<long>(line.size()) + 2; };
  auto related_title = [&](const std::pair<std::string, std::string>& see) {
    return see.second.empty() ? topics[by_key.at(see.first)].title : see.second;
  };

  HelpImage image;
  long pos = 6 * 5;
  image.key_index = pos;
  for (const std::string& k : keys) pos += size(k) + 5;
  std::vector<long> offsets;
  std::vector<std::vector<long>> section_offsets;
  for (const TopicSource& t : topics) {
    offsets.push_back(pos);
    pos += size(std::to_string(t.sections.size())) + 5 * static_cast<long>(t.sections.size());
    pos += size(std::to_string(t.see.size()));
    for (const auto& see : t.see) pos += size(related_title(see)) + 5;
    std::vector<long> starts;
    for (const auto& section : t.sections) {
      starts.push_back(pos);
      pos += size(std::to_string(section.size()));
      for (const std::string& line : section) pos += size(line);
    }
    section_offsets.push_back(starts);
  }
  image.index_list = pos;

  std::vector<std::string> lines = {encode_number(0),
                                    encode_number(image.key_index),
                                    encode_number(0),
                                    encode_number(static_cast<long>(keys.size())),
                                    encode_number(image.index_list),
                                    encode_number(0)};
  for (const std::string& k : keys) {
    lines.push_back(k);
    lines.push_back(encode_number(offsets[by_key.at(k)]));
  }
  for (std::size_t i = 0; i < topics.size(); ++i) {
    const TopicSource& t = topics[i];
    if (!t.keys.empty()) {
      image.topic[t.keys[0]] = offsets[i];
      image.sections[t.keys[0]] = section_offsets[i];
    }
    lines.push_back(std::to_string(t.sections.size()));
    for (long s : section_offsets[i]) lines.push_back(encode_number(s));
    lines.push_back(std::to_string(t.see.size()));
    for (const auto& see : t.see) {
      lines.push_back(related_title(see));
      lines.push_back(encode_number(offsets[by_key.at(see.first)]));
    }
    for (const auto& section : t.sections) {
      lines.push_back(std::to_string(section.size()));
      lines.insert(lines.end(), section.begin(), section.end());
    }
  }
  std::vector<std::size_t> order(topics.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    std::string x = topics[a].title, y = topics[b].title;
    for (char& c : x) c = static_cast<char>(to_upper(static_cast<std::uint8_t>(c)));
    for (char& c : y) c = static_cast<char>(to_upper(static_cast<std::uint8_t>(c)));
    return x < y;
  });
  lines.push_back(std::to_string(order.size()));
  for (std::size_t i : order) {
    lines.push_back(topics[i].title);
    lines.push_back(encode_number(offsets[i]));
  }
  for (const std::string& line : lines) image.bytes += line + "\r\n";
  return image;
}

// Overwrites the line at `offset` with text of the same length.
inline void patch(HelpImage& image, long offset, const std::string& text) {
  image.bytes.replace(static_cast<std::size_t>(offset), text.size(), text);
}

// A fresh directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/cvhXXXXXX";
    if (::mkdtemp(name)) path_ = name;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::string file = *this / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

 private:
  std::string path_;
};

// A program installed under a fresh prefix (prefix/bin/calvox, with
// prefix/share/calvox) and a working directory beside it, which is the
// current directory for the object's life.
class InstalledLayout {
 public:
  InstalledLayout() {
    std::filesystem::create_directories(dir / "work");
    std::filesystem::create_directories(dir / "prefix/bin");
    std::filesystem::create_directories(dir / "prefix/share/calvox");
    std::filesystem::current_path(dir / "work");
  }
  ~InstalledLayout() {
    std::error_code ec;
    std::filesystem::current_path(saved_, ec);
  }
  InstalledLayout(const InstalledLayout&) = delete;
  InstalledLayout& operator=(const InstalledLayout&) = delete;

  TempDir dir;
  const std::string program = dir / "prefix/bin/calvox";

 private:
  std::filesystem::path saved_ = std::filesystem::current_path();
};

}  // namespace calvox::testing
