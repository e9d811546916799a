#pragma once
// The nine named screen attributes, colour or monochrome.
//
// An attribute byte has the foreground colour in its low nibble and the
// background in its high nibble, PC text-mode numbering (bit 3 of the
// foreground is intensity, bit 3 of the background blink).

#include <cstdint>

namespace calvox {

inline constexpr std::uint8_t kPlainAttr = 0x07;

struct Attributes {
  bool colour = true;
  std::uint8_t message = 0x17;     // message and prompt text on row 1
  std::uint8_t edit = 0x07;        // a field being edited
  std::uint8_t error = 0x47;       // error messages, " OUT "
  std::uint8_t menu = 0x17;        // menu box, key-hint labels, help text
  std::uint8_t hint_key = 0x1E;    // key names on the key-hint line
  std::uint8_t heading = 0x02;     // titles, headings, status line left part
  std::uint8_t data = 0x03;        // sheet rows, field contents
  std::uint8_t block = 0x30;       // rows inside a marked block
  std::uint8_t low_memory = 0x0D;  // " LOW "

  static constexpr Attributes colour_set() { return Attributes{}; }
  static constexpr Attributes mono_set() {
    return Attributes{false, 0x07, 0x07, 0x07, 0x07, 0x0F, 0x07, 0x07, 0x70, 0x07};
  }
  static constexpr Attributes for_display(bool colour) {
    return colour ? colour_set() : mono_set();
  }
};

}  // namespace calvox
