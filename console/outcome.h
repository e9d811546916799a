#pragma once
// What an operation that can fail came to.
//
// Done; refused with the error tone alone; or refused with a text to show (a
// catalogue message, or a text composed elsewhere such as an evaluation's
// status), and then whether editing ends after it (a field the user may not
// correct reopens no editor).

#include "console/messages.h"

namespace calvox {

struct Outcome {
  TextRef text;        // the text shown; null when done or refused with the tone alone
  bool tone = false;   // refused with the error tone and no text
  bool final = false;  // editing ends after the text

  static constexpr Outcome done() { return {}; }
  static constexpr Outcome error_tone() { return {TextRef(), true, false}; }
  // Message `number` (Msg::kNone: done).
  static Outcome message(int number, bool ends_editing = false) {
    return shown(message_ref(number), ends_editing);
  }
  static Outcome shown(TextRef shown_text, bool ends_editing = false) {
    return {shown_text, false, !shown_text.is_null() && ends_editing};
  }

  bool ok() const { return !tone && text.is_null(); }
  // The catalogue number of the text; Msg::kNone for none or another text.
  int message_number() const { return text.number(); }
};

}  // namespace calvox
