/*
 * Shows help in a window over the right part of the screen and puts the screen back afterwards.
 * run finds and opens the file, and view looks up the topic for the current place and then handles
 * keys until help is closed or a read fails. load_topic prepares a topic and show_page draws one
 * page of it, reading on from the current file position; show_index draws the topic list instead.
 * Both leave their targets in links_, where highlight and Enter find them. A false result means a
 * failed read or a pending break, and run tells the two apart.
 */
#include "console/help_viewer.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "console/data_files.h"
#include "console/message_line.h"
#include "console/messages.h"

namespace calvox {

namespace {

constexpr std::size_t kTopicKeyLength = 8;

// The window: columns 28 to 79 of every row.
constexpr int kWindowLeft = 28;
constexpr int kWindowRight = kScreenCols - 1;
// 79 - 28 + 1 = 52 columns, frame included.
constexpr int kWidth = kWindowRight - kWindowLeft + 1;
constexpr int kHintRow = 1;
constexpr int kHintColumn = 31;
constexpr int kSeparatorRow = 2;
constexpr int kFirstTextRow = 3;
constexpr int kBottomRow = kScreenRows - 1;
constexpr int kTextColumn = 30;
// Columns 30 to 78, up to the right frame.
constexpr int kTextWidth = 49;
constexpr int kMoreColumn = 72;
// Text rows of a page without related topics; with n lines of them, 19 - n.
constexpr int kPageRows = 20;

// Code page 437 box characters.
constexpr std::uint8_t kTopLeft = 218, kTopRight = 191, kBottomLeft = 192, kBottomRight = 217;
constexpr std::uint8_t kLine = 196, kSide = 179, kTeeLeft = 195, kTeeRight = 180;
constexpr std::uint8_t kDoubleTeeLeft = 198, kDoubleLine = 205, kDoubleTeeRight = 181;
constexpr char kRelatedSeparator[] = " \xF9 ";

// Byte 1 switches between the hint-key attribute (first) and the menu attribute.
constexpr std::string_view kKeyHints = "PgDn   PgUp   L\1ast topic   \1I\1ndex   \1F1   Q\1uit";
constexpr std::string_view kRelatedHeading = " Related Topics ";
constexpr std::string_view kMore = "(More)";

}  // namespace

// The first condition that holds decides the key: a shown message 60 gives "e60", a command gives
// "c" and its context number, and rule status 3 gives "e703". Otherwise the key starts with "p"
// and describes the sheet and field; sheet_title is added twice, so 'v' with field_letter 's'
// gives "pvvs".
std::string help_topic_key(const HelpPlace& place) {
  std::string key;
  if (place.shown_message != 0) {
    key = "e" + std::to_string(place.shown_message);
  } else if (place.command_in_progress) {
    key = "c" + std::to_string(place.command_context);
  } else if (place.rule_status >= 1) {
    key = "e" + std::to_string(700 + place.rule_status);
  } else {
    key = "p";
    if (place.sheet_letter) {
      key += place.sheet_letter;
    } else if (place.sheet_title) {
      key += place.sheet_title;
      key += place.sheet_title;
    }
    if (place.field_letter) key += place.field_letter;
  }
  if (key.size() > kTopicKeyLength) key.resize(kTopicKeyLength);
  return key;
}

// Places titles from left to right so that none crosses a line end, which lets highlight mark a
// title with a single bar. With lines of 48 columns, titles of 10, 20 and 20 characters start at
// 0, 13 and 48: the third would need 33 + 3 + 20 = 56 columns on the first line.
RelatedArea lay_out_related(const std::vector<std::string_view>& titles) {
  constexpr int w = RelatedArea::kWidth;
  constexpr int capacity = w * RelatedArea::kMaxLines;
  RelatedArea area;
  std::string text(capacity, ' ');
  int end = 0;  // one past the last title placed
  for (std::string_view title : titles) {
    int length = static_cast<int>(std::min<std::size_t>(title.size(), w));
    int start = end;
    bool separated = false;
    if (end % w != 0) {
      // After a title that ends inside a line: the separator, unless the
      // title would then not end on that line; it goes to the next one.
      separated = end % w + 3 + length <= w;
      start = separated ? end + 3 : (end / w + 1) * w;
    }
    // Stopping here, rather than skipping a title, keeps places[i] matched to titles[i];
    // load_topic relies on that to attach the targets.
    if (start >= capacity || start + length > capacity) break;
    if (separated) text.replace(static_cast<std::size_t>(end), 3, kRelatedSeparator);
    text.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(length),
                 title.substr(0, static_cast<std::size_t>(length)));
    area.places.push_back({start, length});
    end = start + length;
  }
  // Rounded up to whole lines, so an end of 61 gives 96 characters of 48-column lines. Without
  // titles the text is empty.
  text.resize(static_cast<std::size_t>((end + w - 1) / w * w));
  area.text = std::move(text);
  return area;
}

HelpViewer::HelpViewer(Screen& screen, Keyboard& keyboard, FileServices& files,
                       HelpContext& context, std::string program_path)
    : locate([path = std::move(program_path)] {
        // The lambda owns its copy of the program path, as it runs long after the constructor's
        // argument is gone.
        return find_data_file(std::string(kHelpFileName), path);
      }),
      screen_(screen),
      keyboard_(keyboard),
      files_(files),
      context_(context) {}

void HelpViewer::run() {
  // The hardware cursor (shown while a field is edited) and the write
  // position are part of what help must leave as it found it.
  const int cursor_col = screen_.image().cursor_col;
  const int cursor_row = screen_.image().cursor_row;
  const int write_col = screen_.write_col();
  const int write_row = screen_.write_row();
  screen_.hide_cursor();

  std::optional<std::string> path = locate ? locate() : std::nullopt;
  HelpFile file(files_);
  if (!path || !file.open(*path)) {
    help_message(Msg::kHelpFileNotFound);
  } else if (!file.read_header()) {
    file.close();
    // A pending break also makes reads fail, so the file is called damaged only when there is
    // none.
    if (!keyboard_.break_pending()) help_message(Msg::kHelpFileDamaged);
  } else {
    SavedArea saved = screen_.save_area(kWindowLeft, 0, kWidth, kScreenRows);
    draw_window();
    Outcome outcome = view(file);
    // A break during reading makes the reads fail; it closes help as Quit does.
    bool broke = keyboard_.break_pending();
    // The window comes down before a damage message, so that help_message saves and restores the
    // row of the original screen.
    screen_.restore_area(saved, kWindowLeft, 0, kWidth, kScreenRows);
    file.close();
    if (outcome == Outcome::kDamaged && !broke) help_message(Msg::kHelpFileDamaged);
  }

  // A cursor row outside the screen means that no cursor was shown. Showing the cursor goes
  // through the write position, which is why the saved write position is put back last.
  if (cursor_row < kScreenRows) {
    screen_.set_write_pos(cursor_col, cursor_row);
    screen_.show_cursor();
  }
  screen_.set_write_pos(write_col, write_row);
}

// Shows message n on the message row until a key arrives, then restores the row. The key is
// discarded.
void HelpViewer::help_message(int n) {
  TextBuffer text(HelpFile::kLineCapacity);
  set_to_message(text, n);
  SavedArea row = screen_.save_area(0, kMessageRow, kScreenCols, 1);
  screen_.write_field(0, kMessageRow, kScreenCols, text, 0, -1, screen_.attrs.error);
  keyboard_.raw_key();
  screen_.restore_area(row, 0, kMessageRow, kScreenCols, 1);
}

// Every command that changes the page reports through ok, and a failure ends the loop as kDamaged.
// PgDn in a topic reads on from where the last page stopped, so nothing may move the file between
// two pages; the index does move it, but every way from there back to a topic goes through
// load_topic, which seeks again.
HelpViewer::Outcome HelpViewer::view(HelpFile& file) {
  index_mode_ = false;
  history_.clear();
  links_.clear();
  area_ = RelatedArea{};
  long topic = 0;
  if (!look_up(file, help_topic_key(context_.help_place()), topic) || !load_topic(file, topic) ||
      !show_page(file))
    return Outcome::kDamaged;

  for (;;) {
    highlight();
    int key = keyboard_.raw_key();
    if (keyboard_.acknowledge_break() || keyboard_.input_ended()) return Outcome::kClosed;
    // Special keys are left out, because the cast to one byte would cut their codes.
    if (key < kSpecial) key = to_upper(static_cast<std::uint8_t>(key));
    const int count = static_cast<int>(links_.size());
    bool ok = true;
    switch (key) {
      case Key::kPgDn:
      case ' ':
        // The selected line number is carried to the new page, where show_index clamps it if that
        // page is shorter.
        if (index_mode_ && more_)
          ok = show_index(file, index_page_ + 1, selected_);
        else if (index_mode_)
          selected_ = std::max(count - 1, 0);
        else if (more_)
          ok = show_page(file);
        else
          low_beep();
        break;
      case Key::kPgUp:
        if (index_mode_ && index_page_ > 0)
          ok = show_index(file, index_page_ - 1, selected_);
        else if (index_mode_)
          selected_ = 0;
        else if (history_.size() >= 2)
          ok = previous_page(file);
        else
          low_beep();
        break;
      case Key::kRight:
      case Key::kLeft:
        if (index_mode_ || count < 2)
          low_beep();
        else
          selected_ = (selected_ + (key == Key::kRight ? 1 : count - 1)) % count;
        break;
      case Key::kDown:
        if (!index_mode_)
          low_beep();
        else if (selected_ + 1 < count)
          ++selected_;
        else if (more_)
          ok = show_index(file, index_page_ + 1, 0);
        else
          low_beep();
        break;
      case Key::kUp:
        if (!index_mode_)
          low_beep();
        else if (selected_ > 0)
          --selected_;
        else if (index_page_ > 0)
          ok = show_index(file, index_page_ - 1, kIndexPage - 1);
        else
          low_beep();
        break;
      case Key::kHome:
        if (index_mode_)
          ok = show_index(file, 0, 0);
        else
          low_beep();
        break;
      case Key::kEnd:
        // Both values are deliberately too large or at the limit; show_index clamps them to the
        // last page and its last entry.
        if (index_mode_)
          ok = show_index(file, INT_MAX, kIndexPage - 1);
        else
          low_beep();
        break;
      case Key::kEnter:
        if (count == 0) {
          low_beep();
        } else {
          long target = links_[static_cast<std::size_t>(selected_)].target;
          // Must come before load_topic, which overwrites current_topic_.
          last_topic_ = current_topic_;
          ok = load_topic(file, target) && show_page(file);
        }
        break;
      case 'L': {
        // The two topics trade places, as load_topic makes target the current one, so pressing L
        // again returns here.
        long target = std::exchange(last_topic_, current_topic_);
        ok = load_topic(file, target) && show_page(file);
        break;
      }
      // Neither index_page_ nor index_selection_ is reset when a topic is loaded, so the index
      // reopens where it was left.
      case 'I': ok = show_index(file, index_page_, index_selection_); break;
      case Key::kHelp:
      case Key::kF1:
        ok = look_up(file, std::string(kHelpOnHelpKey), topic) && load_topic(file, topic) &&
             show_page(file);
        break;
      case 'Q':
      case Key::kF2: return Outcome::kClosed;
      default: low_beep(); break;
    }
    if (!ok) return Outcome::kDamaged;
  }
}

// Makes at most two searches: the key itself, then kUnknownTopicKey. A file without that fallback
// topic counts as damaged.
bool HelpViewer::look_up(HelpFile& file, std::string key, long& topic) {
  for (;;) {
    std::optional<long> offset;
    if (!file.find(key, offset)) return false;
    if (offset) {
      // Opening the help on help leaves last_topic_ alone, so L still leads to the topic it named
      // before.
      if (key != kHelpOnHelpKey) last_topic_ = *offset;
      topic = *offset;
      return true;
    }
    if (key == kUnknownTopicKey) return false;
    key = kUnknownTopicKey;
  }
}

// Makes a topic current and leaves the file at the first text line of its first section, with
// lines_left_ set. It draws nothing; show_page must follow. Old links and page history go first,
// since their positions belong to the previous contents.
bool HelpViewer::load_topic(HelpFile& file, long topic) {
  current_topic_ = topic;
  index_mode_ = false;
  area_ = RelatedArea{};
  links_.clear();
  history_.clear();
  TopicRecord record;
  if (!file.seek(topic) || !file.read_topic(record) || keyboard_.break_pending()) return false;
  std::vector<std::string_view> titles;
  for (const RelatedTopic& r : record.related) titles.push_back(r.title);
  area_ = lay_out_related(titles);
  for (std::size_t i = 0; i < area_.places.size(); ++i)
    links_.push_back({area_.places[i].start, area_.places[i].length, record.related[i].target});
  sections_ = std::move(record.sections);
  section_ = 0;
  // read_topic refuses a record without sections, so sections_[0] exists.
  return file.seek(sections_[0]) && file.read_line_count(lines_left_);
}

// Fills one page from the file position, lines_left_ and section_, and leaves all three at the
// start of the next page. With two related lines, rows is 17: text takes rows 3 to 19, "(More)"
// row 20, the heading row 21 and the titles rows 22 and 23.
bool HelpViewer::show_page(HelpFile& file) {
  more_ = true;
  // Recorded before any line is read, so previous_page can return to this exact state.
  history_.push_back({file.tell(), lines_left_, section_});
  next_row_ = kFirstTextRow;
  selected_ = 0;
  screen_.hide_bar();
  const int n = related_lines();
  int rows = n == 0 ? kPageRows : kPageRows - 1 - n;
  const int more_row = kFirstTextRow + rows;
  auto show_lines = [&](long count) {
    for (long i = 0; i < count; ++i) {
      if (!file.read_text()) return false;
      draw_text_row(next_row_++, file.line().view());
    }
    return true;
  };
  for (;;) {
    if (keyboard_.break_pending()) return false;
    // Tested before rows, because a last section that ends exactly at the page end must still
    // clear more_.
    if (section_ >= sections_.size()) {
      more_ = false;
      break;
    }
    if (rows <= 0) break;
    // The topic's last section may also use the "(More)" row.
    const bool last = section_ + 1 == sections_.size();
    // When the last section fits, no "(More)" is needed and its row is free: with 5 rows left, 6
    // lines still fit. rows then becomes -1, and the check at the top of the loop ends the page.
    if (lines_left_ <= rows + (last ? 1 : 0)) {
      if (!show_lines(lines_left_)) return false;
      rows -= static_cast<int>(lines_left_);
      lines_left_ = 0;
      if (++section_ < sections_.size() &&
          !(file.seek(sections_[section_]) && file.read_line_count(lines_left_)))
        return false;
    } else {
      // The section is split: with 30 lines left and 20 rows, 10 lines remain for the next page.
      if (!show_lines(rows)) return false;
      lines_left_ -= rows;
      break;
    }
  }
  finish_page(more_row);
  return true;
}

// Needs at least two entries in history_, which view checks. The last entry is the page on screen
// and the one before it is the target; both are removed because show_page adds the target again.
bool HelpViewer::previous_page(HelpFile& file) {
  history_.pop_back();
  PageStart start = history_.back();
  history_.pop_back();
  if (!file.seek(start.position)) return false;
  lines_left_ = start.lines_left;
  section_ = start.section;
  return show_page(file);
}

// selection is passed by value, so a caller can hand in selected_ although it is reset below. page
// and selection may be out of range; both are clamped once the count is known.
bool HelpViewer::show_index(HelpFile& file, int page, int selection) {
  index_mode_ = true;
  area_ = RelatedArea{};
  links_.clear();
  history_.clear();
  more_ = true;
  next_row_ = kFirstTextRow;
  selected_ = 0;
  screen_.hide_bar();
  long count = 0;
  if (!file.seek(file.header().index_list) || !file.read_decimal(count) || count < 0) return false;
  // An empty list still has one page, which keeps the upper bound of the clamp at 0 or more.
  const long pages = std::max((count + kIndexPage - 1) / kIndexPage, 1L);
  page = static_cast<int>(std::clamp<long>(page, 0, pages - 1));
  std::string title;
  long target = 0;
  const long first = static_cast<long>(page) * kIndexPage;
  // Entries vary in length, so the earlier pages have to be read through to reach this one.
  for (long i = 0; i < first; ++i)
    if (!file.read_entry(title, target)) return false;
  const long shown = std::min<long>(count - first, kIndexPage);
  for (long i = 0; i < shown; ++i) {
    if (keyboard_.break_pending() || !file.read_entry(title, target)) return false;
    draw_text_row(next_row_++, title);
    links_.push_back({0, static_cast<int>(title.size()), target});
  }
  more_ = first + shown < count;
  index_page_ = page;
  // The inner max keeps the upper bound at 0 when no entry is shown.
  selected_ = std::clamp(selection, 0, std::max(static_cast<int>(shown) - 1, 0));
  finish_page(kFirstTextRow + kPageRows);
  return true;
}

void HelpViewer::draw_window() {
  const std::uint8_t attr = screen_.attrs.menu;
  auto rule = [&](int row, std::uint8_t left, std::uint8_t line, std::uint8_t right) {
    screen_.put_char(kWindowLeft, row, left, attr);
    for (int c = kWindowLeft + 1; c < kWindowRight; ++c) screen_.put_char(c, row, line, attr);
    screen_.put_char(kWindowRight, row, right, attr);
  };
  rule(0, kTopLeft, kLine, kTopRight);
  // Clears the inside as well as drawing the sides; the hints and the separator are then written
  // over these rows.
  for (int row = 1; row < kBottomRow; ++row) rule(row, kSide, ' ', kSide);
  rule(kBottomRow, kBottomLeft, kLine, kBottomRight);
  std::uint8_t hint_attr = screen_.attrs.hint_key;
  int col = kHintColumn;
  for (char c : kKeyHints) {
    // Byte 1 switches the attribute and takes up no column.
    if (c == 1)
      hint_attr = hint_attr == screen_.attrs.hint_key ? attr : screen_.attrs.hint_key;
    else
      screen_.put_char(col++, kHintRow, static_cast<std::uint8_t>(c), hint_attr);
  }
  rule(kSeparatorRow, kTeeLeft, kLine, kTeeRight);
}

// Redraws the whole row, frame included, because it may still hold the heading or longer text of
// an earlier page.
void HelpViewer::draw_text_row(int row, std::string_view text) {
  const std::uint8_t attr = screen_.attrs.menu;
  screen_.put_char(kWindowLeft, row, kSide, attr);
  screen_.put_char(kWindowLeft + 1, row, ' ', attr);
  std::string_view shown = text.substr(0, std::min<std::size_t>(text.size(), kTextWidth));
  screen_.write_chars(kTextColumn, row, shown, attr);
  for (int c = kTextColumn + static_cast<int>(shown.size()); c < kWindowRight; ++c)
    screen_.put_char(c, row, ' ', attr);
  screen_.put_char(kWindowRight, row, kSide, attr);
}

// Blanks the rows left over from the text through more_row, then adds "(More)" and the related
// topics. If the last section used more_row, next_row_ is already past it and more_ is false, so
// that line stays.
void HelpViewer::finish_page(int more_row) {
  while (next_row_ <= more_row) draw_text_row(next_row_++, {});
  if (more_) screen_.write_chars(kMoreColumn, more_row, kMore, screen_.attrs.hint_key);
  const int n = related_lines();
  if (n == 0) return;
  const std::uint8_t attr = screen_.attrs.menu;
  const int heading_row = kBottomRow - 1 - n;
  screen_.put_char(kWindowLeft, heading_row, kDoubleTeeLeft, attr);
  // (52 - 2 - 16) / 2 = 17 double-line characters go before the heading; the loop after it fills
  // up to the frame.
  const int run = (kWidth - 2 - static_cast<int>(kRelatedHeading.size())) / 2;
  int col = kWindowLeft + 1;
  for (int i = 0; i < run; ++i) screen_.put_char(col++, heading_row, kDoubleLine, attr);
  screen_.write_chars(col, heading_row, kRelatedHeading, attr);
  col += static_cast<int>(kRelatedHeading.size());
  while (col < kWindowRight) screen_.put_char(col++, heading_row, kDoubleLine, attr);
  screen_.put_char(kWindowRight, heading_row, kDoubleTeeRight, attr);
  for (int i = 0; i < n; ++i)
    draw_text_row(
        heading_row + 1 + i,
        std::string_view(area_.text)
            .substr(static_cast<std::size_t>(i) * RelatedArea::kWidth, RelatedArea::kWidth));
}

void HelpViewer::highlight() {
  if (links_.empty()) {
    screen_.hide_bar();
    return;
  }
  const Link& link = links_[static_cast<std::size_t>(selected_)];
  if (index_mode_) {
    index_selection_ = selected_;
    screen_.set_bar(kTextColumn, kFirstTextRow + selected_, link.length);
  } else {
    const int n = related_lines();
    // Turns the position in the area text into a screen place: with 48-column lines and two of
    // them, start 61 is column 30 + 13 on row 24 - 2 + 1 = 23.
    screen_.set_bar(kTextColumn + link.start % RelatedArea::kWidth,
                    kBottomRow - n + link.start / RelatedArea::kWidth, link.length);
  }
  screen_.show_bar();
}

}  // namespace calvox
