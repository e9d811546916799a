#pragma once
// The message line (row 1): information, errors that wait for a key, and
// the shown-message number that context help is keyed on.

#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/screen_parts.h"
#include "console/text_buffer.h"

namespace calvox {

inline constexpr int kMessageRow = 1;

class MessageLine {
 public:
  static constexpr std::size_t kBufferCapacity = 80;

  MessageLine(Screen& screen, Keyboard& keyboard) : screen_(screen), keyboard_(keyboard) {}
  MessageLine(const MessageLine&) = delete;
  MessageLine& operator=(const MessageLine&) = delete;

  // Writes the text on row 1 in the message attribute (attribute 7 when empty).
  void show_info(TextRef text);
  void show_info_message(int n) { show_info(message_ref(n)); }
  void show_info_buffer(const TextBuffer& buf);
  // Shows the text as information that stays until the next key is read
  // (the main loop's clearing before it reads leaves it), with message n as
  // the shown message, which the help key explains. No beep.
  void show_notice(TextRef text, int n);
  // A notice is on the line and nothing has been written over it since.
  bool notice_shown() const { return notice_; }
  // Clears the line; a notice just shown stays, once.
  void clear();
  // Shows the text in the error attribute, places the sheet cursor (unless a
  // model is loading), beeps and waits for a new key, which stays pending.
  // Returns that key's kind.
  int show_error(TextRef text);
  int show_error_message(int n) { return show_error(message_ref(n)); }
  // Redraws the status line, then shows "Out of memory" as an error.
  int report_out_of_memory();

  // The number of the error on the message line, Msg::kNone when none;
  // reading a new key event clears it. Errors that compose their own text
  // set kShownFileErrorBase + file error code or kShownStatusBase + status.
  int shown_message() const { return keyboard_.shown_message; }
  void set_shown_message(int n) { keyboard_.shown_message = n; }

  // The buffer all message-line output is composed in; the field editor and
  // the prompts share it.
  TextBuffer& buffer() { return buffer_; }
  const TextBuffer& buffer() const { return buffer_; }

  // Set while a model file is being read: errors do not move the sheet cursor.
  bool loading = false;

  // The program that redraws the status line and places the cursor.
  MessageLineHost* host = nullptr;

 private:
  void write_row(std::uint8_t attr);

  Screen& screen_;
  Keyboard& keyboard_;
  TextBuffer buffer_{kBufferCapacity};
  bool notice_ = false;  // a notice is on the line; the next clear() leaves it
};

}  // namespace calvox
