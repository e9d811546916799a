/*
 * Runs a pop-up menu from drawing to closing. run() draws the lines MenuState composes, passes it
 * one key at a time until a step is done, then has the host redraw. The callers turn the resulting
 * letter into an item or an answer.
 */
#include "console/menu.h"

#include <string>

#include "console/messages.h"

namespace calvox {

char Menus::run(MenuState& m) {
  keyboard_.consume();
  if (!m.is_question()) context = m.context();
  message_.clear();
  screen_.forget_bar();
  for (int i = 0; i < m.line_count(); ++i) {
    std::string line = m.line(i);
    // Placing a line by its length puts its last byte on column 79: a 13-byte item line starts at
    // column 67.
    screen_.write_chars(kScreenCols - static_cast<int>(line.size()), kMessageRow + i, line,
                        screen_.attrs.menu);
  }
  char choice = 0;
  for (bool first = true;; first = false) {
    screen_.set_bar(m.bar_column(), m.bar_row(), m.bar_width());
    screen_.show_bar();
    // The key handled in the previous pass is still pending and would be read again.
    if (!first) keyboard_.consume();
    keyboard_.read_key_event();
    MenuState::Step step = m.key(keyboard_.last_key());
    if (step.beep) screen_.error_beep();
    if (step.moved && !m.is_question()) context = m.selected_context();
    if (step.done) {
      choice = step.choice;
      break;
    }
  }
  keyboard_.consume();
  screen_.hide_bar();
  message_.clear();
  if (host) host->menu_closed();
  return choice;
}

int Menus::choose_item(MenuId menu) {
  MenuState m(menu);
  char letter = run(m);
  if (letter == '*') screen_.error_beep();
  return letter == 0 || letter == '*' ? -1 : m.item_of(letter);
}

bool Menus::confirm(int message) {
  context = message;
  MenuState q = MenuState::question(message_text(message));
  char answer = run(q);
  if (answer == '*') screen_.error_beep();
  return answer == menu_letter(Answer::kYes);
}

char Menus::question(std::string_view title) {
  MenuState q = MenuState::question(title);
  char answer = run(q);
  if (answer == '*') screen_.error_beep();
  return answer;
}

}  // namespace calvox
