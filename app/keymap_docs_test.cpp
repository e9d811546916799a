// The main keys as the user reads about them: every name a main key has in
// console/keymap.h is in the key paragraph of --help and in the manual page's
// KEYS section, and --help names no function key the table does not have.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "app/options.h"
#include "console/keymap.h"

namespace calvox {
namespace {

// The text from the line starting with `start` up to the line starting with `end`.
std::string section(const std::string& text, std::string_view start, std::string_view end) {
  const std::size_t from = text.find(std::string("\n").append(start));
  if (from == std::string::npos) return {};
  const std::size_t to = text.find(std::string("\n").append(end), from + 1);
  return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// Whether `name` stands in `text` as a word of its own.
bool names_key(const std::string& text, std::string_view name) {
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const char before = at == 0 ? ' ' : text[at - 1];
    const char after = at + name.size() < text.size() ? text[at + name.size()] : ' ';
    if (!std::isalnum(static_cast<unsigned char>(before)) && before != '-' &&
        !std::isalnum(static_cast<unsigned char>(after)))
      return true;
  }
  return false;
}

std::set<std::string> table_names() {
  std::set<std::string> names;
  for (const MainKey& k : kMainKeys) {
    std::istringstream words{std::string(k.names)};
    for (std::string w; words >> w;) names.insert(w);
  }
  return names;
}

TEST(MainKeysDocumented, EveryNameIsInTheHelpTextAndTheManualPage) {
  const std::string usage = section(kUsage, "Keys:", "\n");
  ASSERT_FALSE(usage.empty());
  std::ifstream in(CALVOX_MAN_PAGE);
  std::stringstream page_text;
  page_text << in.rdbuf();
  std::string page = section(page_text.str(), ".SH KEYS", ".SH ");
  ASSERT_FALSE(page.empty()) << CALVOX_MAN_PAGE;
  page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
  const std::set<std::string> names = table_names();
  for (const std::string& name : names) {
    EXPECT_TRUE(names_key(usage, name)) << name << " is not in --help";
    EXPECT_TRUE(names_key(page, name)) << name << " is not in the manual page";
  }
  const std::regex function_key(R"(\bF[0-9]+\b)");
  for (auto it = std::sregex_iterator(usage.begin(), usage.end(), function_key);
       it != std::sregex_iterator(); ++it)
    EXPECT_TRUE(names.count(it->str())) << "--help names " << it->str() << ", not a main key";
}

}  // namespace
}  // namespace calvox
