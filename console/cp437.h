#pragma once
// Code page 437: the character set of the screen cells.

#include <cstdint>
#include <string>
#include <string_view>

namespace calvox {

// The Unicode character a code page 437 byte shows as (byte 0 shows as a blank).
char32_t cp437_to_unicode(std::uint8_t b);
// The UTF-8 text of a code page 437 byte.
std::string_view cp437_to_utf8(std::uint8_t b);
// A plain ASCII stand-in for terminals without UTF-8: box lines become
// "+", "-", "=" and "|", arrows "<", ">", "^" and "v", accented letters
// their base letter.
char cp437_to_ascii(std::uint8_t b);
// The code page 437 byte for a Unicode character, -1 when it has none.
// Characters below 32 map to themselves.
int unicode_to_cp437(char32_t c);
// Code page 437 text (a sheet's) as UTF-8.
std::string cp437_text_to_utf8(std::string_view text);
// Decodes UTF-8 text to code page 437 bytes; a character the code page lacks
// becomes "?", a byte that is not valid UTF-8 is taken as it is.
std::string utf8_to_cp437(std::string_view utf8);
// True when the text is well-formed UTF-8 (no overlong forms, surrogates or
// characters past U+10FFFF); ASCII is.
bool is_valid_utf8(std::string_view text);
// True when the character set of the locale in force (LC_CTYPE) is UTF-8.
bool locale_is_utf8();

}  // namespace calvox
