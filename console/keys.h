#pragma once
// Key codes: characters are 0 to 255, special keys are 256 + n.
//
// The key-event layer reports the kind (kCharacter or kSpecial) and keeps
// the character or the special key number n; the constants below are the
// full codes 256 + n.

#include <cstdint>

namespace calvox {

inline constexpr int kCharacter = 0;
inline constexpr int kSpecial = 256;

inline constexpr int kCancel = 257;
inline constexpr int kEnter = 258;
inline constexpr int kBackspace = 259;
inline constexpr int kLeft = 260;
inline constexpr int kRight = 261;
inline constexpr int kDown = 262;
inline constexpr int kUp = 263;
inline constexpr int kHome = 268;
inline constexpr int kEnd = 269;
inline constexpr int kEdit = 270;
inline constexpr int kHelp = 271;
inline constexpr int kRedraw = 272;
inline constexpr int kPgUp = 273;
inline constexpr int kPgDn = 274;
inline constexpr int kTab = 275;
inline constexpr int kBackTab = 276;
inline constexpr int kDelete = 277;
inline constexpr int kInsert = 278;
inline constexpr int kEscape = 279;
inline constexpr int kF1 = 297;  // F1 + i - 1 for Fi, up to F10
inline constexpr int kF2 = 298;
inline constexpr int kF3 = 299;
inline constexpr int kF4 = 300;
inline constexpr int kF5 = 301;
inline constexpr int kF6 = 302;
inline constexpr int kF7 = 303;
inline constexpr int kF8 = 304;
inline constexpr int kF9 = 305;
inline constexpr int kF10 = 306;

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
