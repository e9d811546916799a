/*
 * Replays a key script in place of a keyboard and writes screens as text. Each read_key call runs
 * the script forward, dumping the last presented screen at dump items, until an item yields a key
 * or break. Closing dumps the image it is given, not the presented one.
 */
#include "console/headless_backend.h"

#include <cerrno>

#include "console/cp437.h"

namespace calvox {

std::string dump_screen(const ScreenImage& image, bool attrs) {
  std::string out = "=== screen\n";
  for (const auto& row : image.cells) {
    std::string line;
    for (const Cell& c : row) line += cp437_to_utf8(c.ch);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += '\n';
  }
  if (attrs) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "=== attrs\n";
    for (const auto& row : image.cells) {
      for (const Cell& c : row) {
        // High nibble first: attribute 0x1f prints as "1f".
        out += kHex[c.attr >> 4];
        out += kHex[c.attr & 15];
      }
      out += '\n';
    }
  }
  return out;
}

void HeadlessBackend::print(const ScreenImage& image) {
  if (!out_) return;
  std::string text = dump_screen(image, attrs_);
  // Cleared so a stale errno is not blamed on this dump; if the failure sets none, EIO is
  // recorded.
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), out_) == text.size() &&
                       std::fflush(out_) == 0 && !std::ferror(out_);
  if (!written && write_error_ == 0) write_error_ = errno ? errno : EIO;
}

int HeadlessBackend::read_key() {
  while (next_ < script_.size()) {
    const ScriptItem& item = script_[next_++];
    switch (item.kind) {
      // Continues the while loop, so a dump never returns to the caller.
      case ScriptItem::kDump: print(shown_); continue;
      case ScriptItem::kBreak: break_flag_.store(1); return kBreakWord;
      case ScriptItem::kKey: return item.word;
    }
  }
  // Set only by a read past the last item, not by delivering the last key.
  ended_ = true;
  return kEndOfInput;
}

void HeadlessBackend::beep(bool high) {
  beeps_ += high ? 'H' : 'L';
  if (err_) {
    std::fputs(high ? "beep high\n" : "beep low\n", err_);
    std::fflush(err_);
  }
}

void HeadlessBackend::close(const ScreenImage& image) {
  // A repeated close writes no second dump.
  if (closed_) return;
  closed_ = true;
  print(image);
}

}  // namespace calvox
