/*
 * Draws the status row through one reused text buffer and the key hints cell by cell. In colour
 * the left part goes out first and the buffer is emptied for the memory figure; in monochrome both
 * are gathered in it and written as one field.
 */
#include "console/status_line.h"

#include <algorithm>

#include "console/attributes.h"
#include "console/keymap.h"

namespace calvox {

void StatusLine::draw(bool solve_needed) {
  const Attributes& a = screen_.attrs;
  buffer_.empty();
  std::size_t split = host ? host->compose_status(buffer_) : 0;
  buffer_.pad(kLeftWidth);
  if (a.colour)
    screen_.write_split_field(kStatusRow, kLeftWidth, buffer_, a.heading,
                              static_cast<int>(std::min<std::size_t>(split, kLeftWidth)), a.data);

  // Four 256-byte blocks make a kilobyte: 3 free blocks give a figure of 0 and " LOW ", no free
  // block gives " OUT ".
  std::size_t blocks = memory_.free_blocks();
  // The figure has room for two digits.
  std::size_t kilobytes = std::min<std::size_t>(blocks / 4, 99);
  if (kilobytes != 0) {
    if (a.colour) buffer_.empty();
    buffer_.append_char(' ');
    buffer_.append_int(static_cast<std::int16_t>(kilobytes));
    // Puts the slash at column 77 either way: colour starts an empty buffer at column 73 (" 45
    // /"), monochrome goes on after the 73 characters of the left part.
    buffer_.pad(a.colour ? 4 : 77);
    buffer_.append_char('/');
    if (a.colour) screen_.write_buffer(73, kStatusRow, buffer_, a.heading);
  }
  if (!a.colour) screen_.write_field(0, kStatusRow, 78, buffer_, 0, -1, kPlainAttr);
  if (kilobytes == 0) {
    if (blocks > 0)
      screen_.write_chars(73, kStatusRow, " LOW ", a.low_memory);
    else
      screen_.write_chars(73, kStatusRow, " OUT ", a.error);
  }
  screen_.write_chars(78, kStatusRow, solve_needed ? "F9" : "OK", a.heading);
}

void StatusLine::draw_key_hints() {
  screen_.fill_area(0, kKeyHintRow, kScreenCols, 1, kPlainAttr);
  if (!key_hints) return;
  // Each main key with a hint: its name in the hint-key attribute, a blank
  // and the hint in the menu attribute, two plain blanks before the next.
  const Attributes& a = screen_.attrs;
  int col = 2;
  auto put = [&](std::string_view text, std::uint8_t attr) {
    for (char c : text) screen_.put_char(col++, kKeyHintRow, static_cast<std::uint8_t>(c), attr);
  };
  bool first = true;
  for (const MainKey& k : kMainKeys) {
    if (k.hint.empty()) continue;
    if (!first) put("  ", kPlainAttr);
    first = false;
    put(first_name(k), a.hint_key);
    put(" ", a.menu);
    put(k.hint, a.menu);
  }
}

}  // namespace calvox
