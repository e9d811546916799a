#include "console/keyboard.h"

namespace calvox {

int translate_key(std::uint8_t character, std::uint8_t scan) {
  if (character == 0) {
    switch (scan) {
      case 0:  // what Ctrl-Break leaves behind
      case kScanCtrl2: return kCancel;
      case kScanBackTab: return kBackTab;
      case kScanHome: return kHome;
      case kScanUp: return kUp;
      case kScanPgUp: return kPgUp;
      case kScanLeft: return kLeft;
      case kScanRight: return kRight;
      case kScanEnd: return kEnd;
      case kScanDown: return kDown;
      case kScanPgDn: return kPgDn;
      case kScanIns: return kInsert;
      case kScanDel: return kDelete;
      default:
        if (scan >= kScanF1 && scan < kScanF1 + 10) return kF1 + (scan - kScanF1);
        return ' ';
    }
  }
  if (character == '?') return kHelp;
  if (character >= 32) return character;
  switch (character) {
    case 5: return kEdit;
    case 8: return kBackspace;
    case 9: return kTab;
    case 12: return kRedraw;
    case 13: return kEnter;
    case 17: return '?';
    case 27: return kEscape;
    default: return character;
  }
}

int Keyboard::raw_key() {
  if (backend_.input_ended() && on_end_of_input) on_end_of_input();
  if (break_pending()) return kCancel;
  screen_.refresh();
  int word = backend_.read_key();
  if (word == Backend::kEndOfInput) {
    if (on_end_of_input) on_end_of_input();
    return kCancel;
  }
  auto w = static_cast<KeyWord>(word);
  return translate_key(static_cast<std::uint8_t>(w & 0xFF), static_cast<std::uint8_t>(w >> 8));
}

bool Keyboard::acknowledge_break() {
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
    if (code == kF1) code = kHelp;
    else if (code == kF2) code = kCancel;
    else if (code == kF5) code = kEdit;
    kind_ = kSpecial;
    last_special_ = code & 0xFF;
    if (code == kCancel) acknowledge_break();
    if (code != kHelp) break;
    if (on_event) on_event(kHelp);
    if (help) help();
  }
  shown_message = 0;
  pending_ = true;
  if (on_event) on_event(last_key());
  return kind_;
}

}  // namespace calvox
