// Every place the program can ask for help has a topic of its own in the
// built help file: each field of each sheet and subsheet, each menu and
// menu item, each question and file-name prompt, each message of the
// catalogue, each file error and each rule status that has a text.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "console/file_services.h"
#include "console/headless_backend.h"
#include "console/help_file.h"
#include "console/help_viewer.h"
#include "console/menu_table.h"
#include "console/messages.h"
#include "eval/status.h"

namespace calvox {
namespace {

// The questions and prompts that set the help context to their own message.
constexpr int kQuestions[] = {Msg::kQuit,
                              Msg::kResetVariablesQuestion,
                              Msg::kResetSheetQuestion,
                              Msg::kResetEverythingQuestion,
                              Msg::kOverwriteFileName,
                              Msg::kDeleteFileName,
                              Msg::kDeleteFilePrompt,
                              Msg::kLoadFilePrompt,
                              Msg::kSaveFilePrompt,
                              Msg::kSaveVariablesPrompt,
                              Msg::kSaveUnitsPrompt};

// The file errors a user can meet: no error and the end of a file are not
// shown as errors, and nothing on this system fails with a hardware error,
// a device not mounted or an unknown error (those topics would only crowd
// the help index).
bool file_error_is_shown(int code) {
  return code != kFileNoError && code != kFileEnd && code != kFileHardwareError &&
         code != kFileNotMounted && code != kFileUnknownError;
}

std::string key_of(HelpPlace place) { return help_topic_key(place); }

void add_sheet_fields(const SheetDescriptor& d, char sheet_letter, std::vector<std::string>& keys) {
  for (const auto* fields : {&d.labels, &d.columns}) {
    for (const ColumnDef& f : *fields) {
      HelpPlace place;
      place.sheet_letter = sheet_letter;
      place.sheet_title = d.title.empty() ? 0 : d.title[0];
      place.field_letter = f.letter;
      keys.push_back(key_of(place));
    }
  }
}

std::vector<std::string> every_context_key() {
  std::vector<std::string> keys;
  HeadlessBackend backend({}, nullptr, nullptr);
  Application app(backend);
  SheetSet& sheets = app.worksheet.sheets;
  add_sheet_fields(sheets.variable_descriptor(), sheets.variable_sheet().letter, keys);
  add_sheet_fields(sheets.rule_descriptor(), sheets.rule_sheet().letter, keys);
  add_sheet_fields(sheets.unit_descriptor(), sheets.unit_sheet().letter, keys);
  add_sheet_fields(sheets.subsheet_descriptor(), 0, keys);
  add_sheet_fields(sheets.disk_index_descriptor(), 0, keys);

  for (const Menu& m : kMenus) {
    if (m.id == MenuId::kQuestion) continue;  // a question's context is its message
    HelpPlace place;
    place.command_in_progress = true;
    place.command_context = m.context();
    keys.push_back(key_of(place));
    for (int i = 0; i < m.line_count(); ++i) {
      if (m.lines[static_cast<std::size_t>(i)].separator()) continue;
      place.command_context = m.line_context(i + 1);
      keys.push_back(key_of(place));
    }
  }
  for (int n : kQuestions) {
    HelpPlace place;
    place.command_in_progress = true;
    place.command_context = n;
    keys.push_back(key_of(place));
  }

  for (int n : message_numbers()) keys.push_back(key_of({.shown_message = n}));
  for (int code = 0; code < kFileErrorCount; ++code) {
    if (!file_error_is_shown(code)) continue;
    keys.push_back(key_of({.shown_message = kShownFileErrorBase + code}));
  }
  for (int s = 1; s <= 40; ++s) {
    if (status_text(s).find_first_not_of(' ') == std::string_view::npos) continue;
    HelpPlace place;
    place.rule_status = s;
    place.sheet_letter = 'r';
    place.field_letter = 's';
    keys.push_back(key_of(place));
  }
  return keys;
}

TEST(HelpTopics, EveryContextKeyHasATopicOfItsOwn) {
  FileServices services;
  HelpFile file(services);
  ASSERT_TRUE(file.open(CALVOX_HELP_FILE));
  ASSERT_TRUE(file.read_header());
  const std::vector<std::string> keys = every_context_key();
  // The walk reaches each kind of place.
  for (const char* sample : {"pvi", "pvvf", "prs", "pum", "pdds", "c410", "c419", "c442", "c105",
                             "c52", "e60", "e106", "e602", "e703"})
    EXPECT_NE(std::find(keys.begin(), keys.end(), sample), keys.end()) << sample;
  for (const std::string& key : keys) {
    std::optional<long> offset;
    ASSERT_TRUE(file.find(key, offset)) << key;
    EXPECT_TRUE(offset.has_value()) << "no topic for " << key;
  }
  for (const char* reserved : {"!help", "/unknown"}) {
    std::optional<long> offset;
    ASSERT_TRUE(file.find(reserved, offset));
    EXPECT_TRUE(offset.has_value()) << reserved;
  }
  file.close();
}

}  // namespace
}  // namespace calvox
