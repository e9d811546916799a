/*
 * Converts single screen bytes to Unicode, UTF-8 or plain ASCII and back, and checks whether text
 * or the locale is UTF-8. Two tables hold the characters for bytes below 32 and from 128 up; the
 * bytes between stand for themselves, except 0x7F. The UTF-8 forms are built from those tables at
 * compile time, so showing a byte is only a lookup. The way back searches the same tables, which
 * keeps both directions in step.
 */
#include "console/cp437.h"

#include <langinfo.h>

#include <array>
#include <cstring>

namespace calvox {
namespace {

// clang-format off
constexpr char32_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

constexpr char32_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

constexpr char kAsciiLow[] = " ********oo*****><|!PS_|^v><L-^v";
// The third row is split so that two question marks and an exclamation mark never touch: a
// compiler that honours trigraphs would read them as one character and shorten the string.
constexpr char kAsciiHigh[] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--?" "?!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFOOd8fen"
    "=+><()/~o..vn2# ";

static_assert(sizeof(kAsciiLow) == 33 && sizeof(kAsciiHigh) == 129);

struct Utf8Table {
  std::array<std::array<char, 4>, 256> bytes{};
  std::array<std::uint8_t, 256> length{};
};
// clang-format on

constexpr void encode(char32_t c, std::array<char, 4>& out, std::uint8_t& n) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    n = 1;
  } else if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    n = 2;
  } else {
    // Three bytes are enough for every table entry, all being below 0x10000. For example 0x2302
    // gives E2 8C 82.
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    n = 3;
  }
}

constexpr Utf8Table make_table() {
  Utf8Table t{};
  for (int b = 0; b < 256; ++b) {
    char32_t c = b < 32      ? kLow[b]
                 : b == 0x7F ? char32_t{0x2302}
                 : b < 128   ? char32_t(b)
                             : kHigh[b - 128];
    encode(c, t.bytes[b], t.length[b]);
  }
  return t;
}

constexpr Utf8Table kUtf8 = make_table();

}  // namespace

char32_t cp437_to_unicode(std::uint8_t b) {
  if (b < 32) return kLow[b];
  if (b == 0x7F) return 0x2302;
  if (b < 128) return b;
  return kHigh[b - 128];
}

// The view points into the static table, so it stays valid for the whole run.
std::string_view cp437_to_utf8(std::uint8_t b) { return {kUtf8.bytes[b].data(), kUtf8.length[b]}; }

char cp437_to_ascii(std::uint8_t b) {
  if (b < 32) return kAsciiLow[b];
  if (b == 0x7F) return '^';
  if (b < 128) return static_cast<char>(b);
  return kAsciiHigh[b - 128];
}

int unicode_to_cp437(char32_t c) {
  // 0x7F itself is left out: that byte shows as 0x2302, so the plain character finds no match and
  // gives -1.
  if (c < 0x7F) return static_cast<int>(c);
  if (c == 0x2302) return 0x7F;
  for (int i = 0; i < 128; ++i)
    if (kHigh[i] == c) return 128 + i;
  // Starts at 1 because byte 0 shows as a blank, and a blank has already been returned as 32.
  for (int i = 1; i < 32; ++i)
    if (kLow[i] == c) return i;
  return -1;
}

std::string cp437_text_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) out += cp437_to_utf8(static_cast<std::uint8_t>(c));
  return out;
}

std::string utf8_to_cp437(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<std::uint8_t>(s[i]);
    std::size_t extra = b >= 0xF0 && b < 0xF8   ? 3
                        : b >= 0xE0 && b < 0xF0 ? 2
                        : b >= 0xC0 && b < 0xE0 ? 1
                                                : 0;
    // Keeps the payload bits of the lead byte: with two bytes to follow, 0x3F >> 2 is 0x0F, the
    // low four bits.
    char32_t c = b & (0x3F >> extra);
    // The last continuation byte must lie inside the text; a sequence cut off at the end is copied
    // byte by byte.
    bool ok = extra > 0 && i + extra < s.size();
    for (std::size_t k = 1; ok && k <= extra; ++k) {
      auto cb = static_cast<std::uint8_t>(s[i + k]);
      if ((cb & 0xC0) != 0x80) ok = false;
      c = c << 6 | (cb & 0x3F);
    }
    if (!ok) {
      // ASCII, or a byte that does not start a valid sequence: taken as it is.
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    int m = unicode_to_cp437(c);
    out += static_cast<char>(m < 0 ? '?' : m);
    i += extra + 1;
  }
  return out;
}

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<std::uint8_t>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t extra = 0;
    char32_t c = 0, least = 0;
    // 0xC0 and 0xC1 could only start overlong forms, and lead bytes from 0xF5 up would pass
    // U+10FFFF.
    if (b >= 0xC2 && b < 0xE0) {
      extra = 1, c = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b < 0xF0) {
      extra = 2, c = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b < 0xF5) {
      extra = 3, c = b & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (i + extra >= s.size()) return false;  // cut short
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto cb = static_cast<std::uint8_t>(s[i + k]);
      if ((cb & 0xC0) != 0x80) return false;
      c = c << 6 | (cb & 0x3F);
    }
    // E0 80 80 has the right shape but decodes to 0, below the 0x800 that three bytes must reach,
    // so it is refused here.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
    i += extra + 1;
  }
  return true;
}

bool locale_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && std::strcmp(codeset, "UTF-8") == 0;
}

}  // namespace calvox
