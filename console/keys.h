#pragma once
// Key codes: characters are 0 to 255, special keys are kSpecial + n.
//
// The key-event layer reports the kind (kCharacter or kSpecial) and keeps
// the character or the special key number n; Key names the full codes
// kSpecial + n.

#include <cstdint>

namespace calvox {

// The kind of a key event; kSpecial is also the first special key code.
enum KeyKind : int { kCharacter = 0, kSpecial = 256 };

// The special key codes, one name each: Key::kCancel is 257, special key 1.
// The names are enumerators of an unscoped enumeration inside a struct, so
// they are written with "Key::" and still compare with the plain int codes
// that characters share.
struct Key {
  enum Code : int {
    kCancel = kSpecial + 1,
    kEnter = kSpecial + 2,
    kBackspace = kSpecial + 3,
    kLeft = kSpecial + 4,
    kRight = kSpecial + 5,
    kDown = kSpecial + 6,
    kUp = kSpecial + 7,
    kHome = kSpecial + 12,
    kEnd = kSpecial + 13,
    kEdit = kSpecial + 14,
    kHelp = kSpecial + 15,
    kRedraw = kSpecial + 16,
    kPgUp = kSpecial + 17,
    kPgDn = kSpecial + 18,
    kTab = kSpecial + 19,
    kBackTab = kSpecial + 20,
    kDelete = kSpecial + 21,
    kInsert = kSpecial + 22,
    kEscape = kSpecial + 23,
    kF1 = kSpecial + 41,  // kF1 + i - 1 for Fi, up to F10
    kF2 = kSpecial + 42,
    kF3 = kSpecial + 43,
    kF4 = kSpecial + 44,
    kF5 = kSpecial + 45,
    kF6 = kSpecial + 46,
    kF7 = kSpecial + 47,
    kF8 = kSpecial + 48,
    kF9 = kSpecial + 49,
    kF10 = kSpecial + 50,
  };
};

// The special key number n of a special key code.
constexpr int special_number(int code) { return code - kSpecial; }

// A raw keystroke as the PC keyboard delivers it: the character byte in the
// low byte and the scan byte in the high byte. An extended key (function and
// cursor keys, Alt combinations) has character byte 0.
using KeyWord = std::uint16_t;
constexpr KeyWord key_word(std::uint8_t character, std::uint8_t scan) {
  return static_cast<KeyWord>(scan << 8 | character);
}
constexpr KeyWord extended_key(std::uint8_t scan) { return key_word(0, scan); }

// Scan bytes of the extended keys the program knows.
inline constexpr std::uint8_t kScanCtrl2 = 3;
inline constexpr std::uint8_t kScanBackTab = 15;
inline constexpr std::uint8_t kScanAltX = 45;
inline constexpr std::uint8_t kScanF1 = 59;  // F1 to F10 are 59 to 68
inline constexpr std::uint8_t kScanHome = 71;
inline constexpr std::uint8_t kScanUp = 72;
inline constexpr std::uint8_t kScanPgUp = 73;
inline constexpr std::uint8_t kScanLeft = 75;
inline constexpr std::uint8_t kScanRight = 77;
inline constexpr std::uint8_t kScanEnd = 79;
inline constexpr std::uint8_t kScanDown = 80;
inline constexpr std::uint8_t kScanPgDn = 81;
inline constexpr std::uint8_t kScanIns = 82;
inline constexpr std::uint8_t kScanDel = 83;
inline constexpr std::uint8_t kScanCtrlRight = 116;

// The keyboard word Ctrl-Break leaves in the keyboard buffer.
inline constexpr KeyWord kBreakWord = 0x0000;

// Translates one raw keystroke's character byte (and, for an extended key,
// its scan byte) to a key code before the F1/F2/F5 remapping.
int translate_key(std::uint8_t character, std::uint8_t scan);

}  // namespace calvox
