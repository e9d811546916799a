#pragma once
// The status line (row 0) and the key-hint line (row 24).
//
// The left part of row 0 (columns 0 to 72: the cursor's row and field, the
// field's heading and content) comes from the sheets through the host;
// this class draws it and the right end: the free-memory figure, " LOW " or
// " OUT " at column 73 and "F9" or "OK" at column 78.

#include "console/memory.h"
#include "console/screen.h"
#include "console/screen_parts.h"
#include "console/text_buffer.h"

namespace calvox {

inline constexpr int kStatusRow = 0;
inline constexpr int kKeyHintRow = 24;

class StatusLine {
 public:
  static constexpr std::size_t kBufferCapacity = 202;
  static constexpr int kLeftWidth = 73;

  StatusLine(Screen& screen, Memory& memory) : screen_(screen), memory_(memory) {}
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  void draw(bool solve_needed);
  void draw_key_hints();

  // Shows the key-hint line (on by default; the configuration file may turn it off).
  bool key_hints = true;

  // Composes the left part (compose_status); none leaves it blank.
  EditingHost* host = nullptr;

 private:
  Screen& screen_;
  Memory& memory_;
  TextBuffer buffer_{kBufferCapacity};
};

}  // namespace calvox
