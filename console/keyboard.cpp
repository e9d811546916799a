/*
 * Turns raw keyboard words into key codes and holds the latest one as a pending event until it is
 * consumed. Raw reads check for ended input, then for a break, and only then refresh the screen
 * and wait for a key. The break flag survives a raw read and is cleared when the event layer
 * reports Cancel.
 */
#include "console/keyboard.h"

namespace calvox {

int translate_key(std::uint8_t character, std::uint8_t scan) {
  if (character == 0) {
    switch (scan) {
      case 0:  // what Ctrl-Break leaves behind
      case kScanCtrl2: return Key::kCancel;
      case kScanBackTab: return Key::kBackTab;
      case kScanHome: return Key::kHome;
      case kScanUp: return Key::kUp;
      case kScanPgUp: return Key::kPgUp;
      case kScanLeft: return Key::kLeft;
      case kScanRight: return Key::kRight;
      case kScanEnd: return Key::kEnd;
      case kScanDown: return Key::kDown;
      case kScanPgDn: return Key::kPgDn;
      case kScanIns: return Key::kInsert;
      case kScanDel: return Key::kDelete;
      default:
        // Scan 68 gives kF1 + 9, which is kF10.
        if (scan >= kScanF1 && scan < kScanF1 + 10) return Key::kF1 + (scan - kScanF1);
        return ' ';
    }
  }
  if (character == '?') return Key::kHelp;
  if (character >= 32) return character;
  switch (character) {
    case 5: return Key::kEdit;
    case 8: return Key::kBackspace;
    case 9: return Key::kTab;
    case 12: return Key::kRedraw;
    case 13: return Key::kEnter;
    // Ctrl-Q is the way to type a literal "?", since the plain one is Help.
    case 17: return '?';
    case 27: return Key::kEscape;
    default: return character;
  }
}

int Keyboard::raw_key() {
  if (backend_.input_ended() && on_end_of_input) on_end_of_input();
  if (break_pending()) return Key::kCancel;
  screen_.refresh();
  int word = backend_.read_key();
  if (word == Backend::kEndOfInput) {
    if (on_end_of_input) on_end_of_input();
    return Key::kCancel;
  }
  auto w = static_cast<KeyWord>(word);
  return translate_key(static_cast<std::uint8_t>(w & 0xFF), static_cast<std::uint8_t>(w >> 8));
}

bool Keyboard::acknowledge_break() {
  // A single exchange, so a break arriving between a read and a clear cannot be lost.
  bool was_set = break_flag_.exchange(0) != 0;
  if (was_set) flush_typeahead();
  return was_set;
}

int Keyboard::read_key_event() {
  if (pending_) return kind_;
  for (;;) {
    int code = raw_key();
    if (code < kSpecial) {
      kind_ = kCharacter;
      last_char_ = static_cast<std::uint8_t>(code);
      break;
    }
    if (code == Key::kF1)
      code = Key::kHelp;
    else if (code == Key::kF2)
      code = Key::kCancel;
    else if (code == Key::kF5)
      code = Key::kEdit;
    kind_ = kSpecial;
    // 257 becomes 1; the largest code, 306, becomes 50.
    last_special_ = code & 0xFF;
    // Without this the flag would turn the next read into Cancel too.
    if (code == Key::kCancel) acknowledge_break();
    if (code != Key::kHelp) break;
    if (on_event) on_event(Key::kHelp);
    if (help) help();
  }
  // Cleared after the help loop, so the help hook still sees the message.
  shown_message = 0;
  pending_ = true;
  if (on_event) on_event(last_key());
  return kind_;
}

}  // namespace calvox
