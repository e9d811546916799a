#pragma once
// The key-event layer: raw keys, the pending key event and the break flag.
//
// Reading a key event only looks at it: the event stays pending until a
// handler consumes it, so a component that reads a key and leaves it is
// followed by another that sees the same key.

#include <atomic>
#include <cstdint>
#include <functional>

#include "console/backend.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/signals.h"

namespace calvox {

class Keyboard {
 public:
  Keyboard(Backend& backend, Screen& screen, std::atomic<int>& break_flag = g_break_flag)
      : backend_(backend), screen_(screen), break_flag_(break_flag) {}
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // Waits for one keystroke and translates it; Cancel at once while the
  // break flag is set (the flag stays set).
  int raw_key();
  // The kind of the pending event (kCharacter or kSpecial), reading one when
  // none is pending. F1, F2 and F5 become Help, Cancel and Edit; Help runs
  // the help hook and reads again.
  int read_key_event();
  void consume() { pending_ = false; }
  int next_key() {
    consume();
    return read_key_event();
  }
  bool pending() const { return pending_; }
  std::uint8_t last_char() const { return last_char_; }
  int last_special() const { return last_special_; }
  // The last event as one key code: the character, or kSpecial + n.
  int last_key() const { return kind_ == kSpecial ? kSpecial + last_special_ : last_char_; }

  // True once there will be no more keys (the key script is used up).
  bool input_ended() const { return backend_.input_ended(); }
  bool break_pending() const { return break_flag_.load() != 0; }
  // Takes and clears the break flag in one step; flushes type-ahead if it was set.
  bool acknowledge_break();
  void flush_typeahead() { backend_.flush_input(); }

  // The number of the error shown on the message line (Msg::kNone when
  // none, messages.h); reading a new key event clears it.
  int shown_message = 0;

  // Opens the help viewer (filled in by the help viewer).
  std::function<void()> help;
  // Called when input has ended; the program leaves through it. If it
  // returns, raw_key gives Cancel.
  std::function<void()> on_end_of_input;
  // Called with the key code of every new key event (for a key log).
  std::function<void(int)> on_event;

 private:
  Backend& backend_;
  Screen& screen_;
  std::atomic<int>& break_flag_;
  bool pending_ = false;
  int kind_ = kCharacter;
  std::uint8_t last_char_ = 0;
  int last_special_ = 0;
};

}  // namespace calvox
