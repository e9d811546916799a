#pragma once
// The help viewer: context help in a window over columns 28 to 79.
//
// The key-event layer opens it for the Help key ("?" or F1) wherever keys
// are read. The topic comes from what the user is doing (HelpPlace): the
// error on the message line, the menu or question being answered, or the
// field under the cursor. Inside, the user pages through the topic, follows
// its related topics, opens the help index and goes back to the last topic.
// When it closes, the screen under the window is restored exactly and the
// key-event layer reads the next key as if help had not been opened.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/file_services.h"
#include "console/help_file.h"
#include "console/keyboard.h"
#include "console/screen.h"

namespace calvox {

// What help is asked about, as the parts above the console know it.
struct HelpPlace {
  int shown_message = 0;  // the error on the message line, 0 when none
  bool command_in_progress = false;
  int command_context = 0;  // the menu, menu item or question being answered
  // The rule's status code when the cursor is on the rule sheet's status
  // column of a row that holds a rule (help on it when 1 or more); 0 otherwise.
  int rule_status = 0;
  char sheet_letter = 0;  // 0 for a sheet without a letter
  char sheet_title = 0;   // the first character of the sheet's title
  char field_letter = 0;  // the field under the cursor
};

// Gives the viewer the place help is asked about (implemented above the console).
class HelpContext {
 public:
  virtual HelpPlace help_place() = 0;

 protected:
  ~HelpContext() = default;
};

// The topic key of a place, at most 8 characters: "e" and the shown message,
// else "c" and the command context while a command runs, else "e" and 700 +
// the rule status, else "p", the sheet letter (a sheet without one gives its
// title's first character twice) and the field letter.
std::string help_topic_key(const HelpPlace& place);

// The related-topics area: up to 3 lines of 48 columns holding the titles,
// each starting on a new line when it would not end within the current one,
// otherwise separated by a blank, character 249 and a blank.
struct RelatedArea {
  static constexpr int kWidth = 48;
  static constexpr int kMaxLines = 3;
  struct Place {
    int start = 0;  // position in the area: line start / 48, column start % 48
    int length = 0;
  };
  std::string text;           // lines() * 48 characters
  std::vector<Place> places;  // one per title that fits, in order
  int lines() const { return static_cast<int>(text.size()) / kWidth; }
};
RelatedArea lay_out_related(const std::vector<std::string_view>& titles);

class HelpViewer {
 public:
  // Index pages hold this many lines.
  static constexpr int kIndexPage = 20;

  HelpViewer(Screen& screen, Keyboard& keyboard, FileServices& files, HelpContext& context,
             std::string program_path = {});
  HelpViewer(const HelpViewer&) = delete;
  HelpViewer& operator=(const HelpViewer&) = delete;

  // The whole viewer, from opening the help file to restoring the screen.
  void run();

  // Finds the help file each time help opens (the data-file search for
  // CALVOX.HLP unless replaced).
  std::function<std::optional<std::string>()> locate;

 private:
  struct Link {
    int start = 0;  // in the related-topics area; 0 for an index line
    int length = 0;
    long target = 0;
  };
  struct PageStart {
    long position = 0;
    long lines_left = 0;
    std::size_t section = 0;
  };
  enum class Outcome { kClosed, kDamaged };

  Outcome view(HelpFile& file);
  // Finds the topic record for key, falling back to "/unknown".
  bool look_up(HelpFile& file, std::string key, long& topic);
  bool load_topic(HelpFile& file, long topic);
  bool show_page(HelpFile& file);
  bool show_index(HelpFile& file, int page, int selection);
  bool previous_page(HelpFile& file);

  void draw_window();
  void draw_text_row(int row, std::string_view text);
  void finish_page(int more_row);
  void highlight();
  void low_beep() { screen_.beep(false); }
  // Shows message n on row 1 until a key is pressed, then puts row 1 back.
  void help_message(int n);

  int related_lines() const { return area_.lines(); }

  Screen& screen_;
  Keyboard& keyboard_;
  FileServices& files_;
  HelpContext& context_;

  // The topic shown and the one L goes back to (topic record offsets).
  long current_topic_ = 0;
  long last_topic_ = 0;
  std::vector<long> sections_;
  std::size_t section_ = 0;  // sections_.size(): past the last section
  long lines_left_ = 0;
  std::vector<PageStart> history_;
  std::vector<Link> links_;
  int selected_ = 0;
  RelatedArea area_;
  bool more_ = false;
  int next_row_ = 0;

  bool index_mode_ = false;
  // Kept from one visit to the index to the next.
  int index_page_ = 0;
  int index_selection_ = 0;
};

}  // namespace calvox
