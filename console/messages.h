#pragma once
// The message catalogue and text arguments.
//
// 106 numbered texts; number 0 means no message. A text argument (TextRef)
// is null, a literal text, or a reference to a catalogue message; every
// consumer resolves it. Operations that can fail return a TextRef: null for
// success, message_ref(n) for failure.

#include <string_view>

#include "console/text_buffer.h"

namespace calvox {

inline constexpr int kMessageCount = 106;

// Message numbers used across the program.
inline constexpr int kMsgOutOfMemoryParser = 22;
inline constexpr int kMsgLoading = 45;
inline constexpr int kMsgOutOfMemory = 61;
inline constexpr int kMsgHelpHint = 63;
inline constexpr int kMsgNoAction = 64;
inline constexpr int kMsgQuit = 105;
inline constexpr int kMsgBadConfig = 106;

// The text of message n; empty for 0, 20 and numbers outside the catalogue.
std::string_view message_text(int n);

class TextRef {
 public:
  constexpr TextRef() = default;  // null
  constexpr TextRef(std::string_view literal) : literal_(literal), kind_(kLiteral) {}
  constexpr TextRef(const char* literal) : TextRef(std::string_view(literal)) {}
  // A reference to message n; message 0 gives the null text.
  static constexpr TextRef message(int n) {
    TextRef t;
    if (n != 0) {
      t.kind_ = kMessage;
      t.number_ = n;
    }
    return t;
  }

  bool is_null() const { return kind_ == kNull; }
  bool is_message() const { return kind_ == kMessage; }
  // The referenced message number, 0 for a literal or the null text.
  int number() const { return kind_ == kMessage ? number_ : 0; }
  std::string_view text() const {
    return kind_ == kMessage ? message_text(number_) : literal_;
  }
  explicit operator bool() const { return !is_null(); }

 private:
  enum Kind { kNull, kLiteral, kMessage };
  std::string_view literal_;
  int number_ = 0;
  Kind kind_ = kNull;
};

constexpr TextRef message_ref(int n) { return TextRef::message(n); }

// Appends the text (nothing for the null text).
void append_text(TextBuffer& buf, TextRef text);
void append_message(TextBuffer& buf, int n);
void set_to_message(TextBuffer& buf, int n);

}  // namespace calvox
