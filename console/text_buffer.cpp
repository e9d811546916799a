/*
 * Implements the byte-string buffer, the byte helpers under it and the decimal and hash scanners
 * that also work on plain text. Appends go through append_char or append_bytes, which drop what
 * does not fit, so the length stays within a capacity of at most 65535. Reading, comparing and
 * upper-casing start at the scan position, and a failed number read leaves that position alone.
 * Real numbers are converted by one scanner and stepped over by another, which can disagree on how
 * long a number is.
 */
#include "console/text_buffer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace calvox {

// The gap from 0x9B to 0x9F holds currency signs, so those bytes are not letters.
bool is_letter(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x80 && c <= 0x9A) ||
         (c >= 0xA0 && c <= 0xA5) || (c >= 0xE0 && c <= 0xEE);
}

std::uint8_t to_upper(std::uint8_t c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

int name_class(std::uint8_t c) {
  if (is_letter(c) || c == '#' || c == '$' || c == '%' || c == '_' || c == '@') return 0;
  if (c >= '0' && c <= '9') return 1;
  return 2;
}

const std::uint8_t* find_byte(const std::uint8_t* p, std::uint8_t b, std::size_t n) {
  // The zero-length guard here and in the helpers below keeps a null pointer from reaching the C
  // library, which does not allow one there.
  return n ? static_cast<const std::uint8_t*>(std::memchr(p, b, n)) : nullptr;
}

void move_bytes(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  if (n) std::memmove(dst, src, n);
}

int compare_bytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  int r = n ? std::memcmp(a, b, n) : 0;
  // memcmp promises only the sign of its result, so it is reduced to -1, 0 or 1 for callers that
  // compare with exact values.
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

void fill_bytes(std::uint8_t* p, std::uint8_t v, std::size_t n) {
  if (n) std::memset(p, v, n);
}

static bool all_blank(const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != ' ') return false;
  return true;
}

// The common length decides first; after a tie the longer run is greater unless its tail is all
// blanks. "abc" against "abc  " ties over 3 bytes and gives 0, while "ab" against "abc" gives -1.
// A tail byte below the blank still makes the longer run greater.
int compare_runs(const std::uint8_t* a, std::size_t la, const std::uint8_t* b, std::size_t lb) {
  std::size_t n = la < lb ? la : lb;
  int r = compare_bytes(a, b, n);
  if (r != 0 || la == lb) return r;
  if (la > lb) return all_blank(a + n, la - n) ? 0 : 1;
  return all_blank(b + n, lb - n) ? 0 : -1;
}

// Sizes are kept in 16 bits; clamping stops a request such as 65536 from wrapping to 0.
static std::uint16_t clamp16(std::size_t n) {
  return static_cast<std::uint16_t>(n > 0xFFFF ? 0xFFFF : n);
}

// At least one byte is allocated even for capacity 0, and make_unique zero-fills the array.
TextBuffer::TextBuffer(std::size_t capacity)
    : text_(std::make_unique<std::uint8_t[]>(clamp16(capacity) ? clamp16(capacity) : 1)),
      capacity_(clamp16(capacity)) {}

TextBuffer::TextBuffer(std::size_t capacity, std::string_view text) : TextBuffer(capacity) {
  append(text);
}

std::unique_ptr<TextBuffer> TextBuffer::create(Memory* mem, std::size_t capacity) {
  MemoryCharge charge;
  // The budget is charged before anything is allocated, so a refusal leaves nothing to undo. The
  // buffer then owns the charge.
  if (!charge.take(mem, clamp16(capacity) + kOverhead)) return nullptr;
  auto buf = std::make_unique<TextBuffer>(capacity);
  buf->charge_ = std::move(charge);
  return buf;
}

std::unique_ptr<TextBuffer> TextBuffer::copy_text(Memory* mem, std::size_t from) const {
  std::size_t n = from < length_ ? length_ - from : 0;
  auto buf = create(mem, n);
  // A start beyond the text is pulled back to its end, giving an empty copy.
  if (buf) buf->append_bytes(text_.get() + (from < length_ ? from : length_), n);
  return buf;
}

void TextBuffer::set_char(std::uint8_t c) {
  empty();
  append_char(c);
}

void TextBuffer::set(std::string_view s) {
  empty();
  append(s);
}

void TextBuffer::append_char(std::uint8_t c) {
  if (length_ < capacity_) text_[length_++] = c;
}

// Returns the number of bytes stored, which is less than n when room runs out: a buffer of
// capacity 4 holding 2 bytes takes 2 of 6.
std::size_t TextBuffer::append_bytes(const void* bytes, std::size_t n) {
  std::size_t room = capacity_ - length_;
  if (n > room) n = room;
  move_bytes(text_.get() + length_, static_cast<const std::uint8_t*>(bytes), n);
  length_ = static_cast<std::uint16_t>(length_ + n);
  return n;
}

void TextBuffer::append_buffer(const TextBuffer& other, int width) {
  std::size_t before = length_;
  // Copy first: other may be this buffer.
  std::string tail(other.view());
  append(tail);
  // The width counts from the old end, so "<" plus "abcdefg" at width 5 is set to length 6 and
  // becomes "<abcde", while a shorter text is padded with blanks. Zero or a negative width keeps
  // the text as appended.
  if (width > 0) set_length(before + static_cast<std::size_t>(width), ' ');
}

void TextBuffer::set_length(std::size_t n, std::uint8_t fill) {
  if (n > capacity_) n = capacity_;
  if (n > length_) fill_bytes(text_.get() + length_, fill, n - length_);
  length_ = static_cast<std::uint16_t>(n);
}

bool TextBuffer::insert_char(std::size_t index, std::uint8_t c) {
  if (length_ >= capacity_) return false;
  if (index > length_) index = length_;
  move_bytes(text_.get() + index + 1, text_.get() + index, length_ - index);
  text_[index] = c;
  ++length_;
  return true;
}

// Removes the byte at index - 1, as a backspace with the cursor at index would; index 0 does
// nothing. The scan position moves only if it would lie past the new end.
void TextBuffer::delete_before(std::size_t index) {
  if (index > length_) index = length_;
  if (index == 0) return;
  std::size_t at = index - 1;
  move_bytes(text_.get() + at, text_.get() + at + 1, length_ - at - 1);
  --length_;
  if (pos_ > length_) pos_ = length_;
}

// Blanks before the scan position are kept: "ab   " with the position at 4 shrinks to length 4,
// not 2.
std::size_t TextBuffer::trim_trailing() {
  // In a local: the length would otherwise go through memory once per blank.
  std::size_t n = length_;
  const std::uint8_t* text = text_.get();
  while (n > pos_ && text[n - 1] == ' ') --n;
  length_ = static_cast<std::uint16_t>(n);
  return length_;
}

void TextBuffer::trim_leading() {
  std::size_t i = 0;
  while (i < length_ && text_[i] == ' ') ++i;
  if (i == 0) return;
  move_bytes(text_.get(), text_.get() + i, length_ - i);
  length_ = static_cast<std::uint16_t>(length_ - i);
  if (pos_ > length_) pos_ = length_;
}

void TextBuffer::cut_at_quote() {
  if (auto* q = find_byte(text_.get(), '"', length_))
    length_ = static_cast<std::uint16_t>(q - text_.get());
  if (pos_ > length_) pos_ = length_;
}

void TextBuffer::upper_from_pos() {
  for (std::size_t i = pos_; i < length_; ++i) text_[i] = to_upper(text_[i]);
}

void TextBuffer::append_int(std::int16_t n) {
  // The longest value, -32768, takes 6 characters, so the conversion always fits.
  char digits[8];
  auto res = std::to_chars(digits, digits + sizeof digits, static_cast<int>(n));
  append_bytes(digits, static_cast<std::size_t>(res.ptr - digits));
}

bool TextBuffer::is_blank() const { return all_blank(text_.get() + pos_, length_ - pos_); }

std::int16_t TextBuffer::read_int() {
  std::size_t p = pos_;
  bool neg = false;
  if (p < length_ && (text_[p] == '+' || text_[p] == '-')) neg = text_[p++] == '-';
  std::size_t start = p;
  // 16-bit arithmetic that wraps, however many digits follow.
  std::uint16_t v = 0;
  while (p < length_ && text_[p] >= '0' && text_[p] <= '9')
    v = static_cast<std::uint16_t>(v * 10u + static_cast<unsigned>(text_[p++] - '0'));
  // A lone sign also ends here, with the scan position still in front of it.
  if (p == start) return 0;  // no digits: nothing read
  pos_ = static_cast<std::uint16_t>(p);
  // Negating in unsigned arithmetic keeps -32768 exact, and 40000 comes out as -25536.
  return static_cast<std::int16_t>(neg ? static_cast<std::uint16_t>(0u - v) : v);
}

namespace {

// True when the unsigned decimal text `body` (digits, point, digits, exponent),
// whose value overflows, comes within range once lowered by half a unit in its
// last written digit: it may then be a finite value rounded to that many digits
// (1.797693134862316E308 is the largest double rounded to 16 digits).
bool overflows_only_by_last_digit(std::string_view body) {
  std::size_t mantissa = 0;
  while (mantissa < body.size() && body[mantissa] != 'e' && body[mantissa] != 'E') ++mantissa;
  std::string lowered(body.substr(0, mantissa));
  // Subtract one unit in the last digit (the value is not zero, so a nonzero
  // digit stops the borrow), then add the half back as a trailing 5.
  for (std::size_t k = lowered.size(); k-- > 0;) {
    if (lowered[k] == '.') continue;
    if (lowered[k] != '0') {
      --lowered[k];
      break;
    }
    lowered[k] = '9';
  }
  // A mantissa without a point needs one before the half: "18E307" becomes "17.5E307".
  lowered += lowered.find('.') == std::string::npos ? ".5" : "5";
  lowered += body.substr(mantissa);
  double v = 0;
  const auto res = std::from_chars(lowered.data(), lowered.data() + lowered.size(), v,
                                   std::chars_format::general);
  return res.ec == std::errc();
}

}  // namespace

std::size_t scan_decimal(std::string_view t, double& out) {
  std::size_t i = 0, n = t.size();
  while (i < n && (t[i] == ' ' || (t[i] >= '\t' && t[i] <= '\r'))) ++i;
  bool neg = false;
  if (i < n && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  std::size_t num = i, digits = 0;
  while (i < n && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < n && t[i] == '.') {
    ++i;
    while (i < n && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  }
  // At least one digit is required, which rejects ".", "inf" and "nan" before from_chars could
  // accept the words.
  if (digits == 0) return 0;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    std::size_t e = i + 1;
    if (e < n && (t[e] == '+' || t[e] == '-')) ++e;
    // The exponent counts only when a digit follows; otherwise i stays before the letter and "2e+"
    // converts as "2".
    if (e < n && t[e] >= '0' && t[e] <= '9') {
      while (e < n && t[e] >= '0' && t[e] <= '9') ++e;
      i = e;
    }
  }
  // from_chars takes no "+" and, for a number starting with ".", needs no help.
  std::string_view body = t.substr(num, i - num);
  double v = 0;
  auto res = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
  // from_chars reports overflow and underflow alike and leaves v unchanged. strtod tells them
  // apart: infinity for the first, zero or a denormal for the second.
  if (res.ec == std::errc::result_out_of_range) {
    std::string copy(body);  // bounded, validated text: strtod sees nothing else
    v = std::strtod(copy.c_str(), nullptr);
    if (std::isinf(v) && overflows_only_by_last_digit(body)) v = std::numeric_limits<double>::max();
  } else if (res.ec != std::errc() || res.ptr != body.data() + body.size()) {
    return 0;
  }
  if (!std::isfinite(v)) return 0;
  out = neg ? -v : v;
  return i;
}

// Unlike scan_decimal, this takes the exponent letter and sign even with no digits after them, so
// "2e+" has extent 3.
std::size_t decimal_extent(std::string_view t) {
  std::size_t p = 0;
  const std::size_t n = t.size();
  auto digit = [&](std::size_t k) { return k < n && t[k] >= '0' && t[k] <= '9'; };
  auto sign = [&](std::size_t k) { return k < n && (t[k] == '+' || t[k] == '-'); };
  if (sign(p)) ++p;
  while (digit(p)) ++p;
  if (p < n && t[p] == '.') {
    ++p;
    while (digit(p)) ++p;
  }
  if (p < n && (t[p] == 'e' || t[p] == 'E')) {
    ++p;
    if (sign(p)) ++p;
    while (digit(p)) ++p;
  }
  return p;
}

bool TextBuffer::read_real(double& out) {
  double v;
  if (!scan_decimal(rest(), v)) return false;
  // The step comes from decimal_extent, not from the count scan_decimal returns: "2e+" reads as 2
  // and moves 3 bytes. The value must be converted first, since rest() changes with the position.
  pos_ = static_cast<std::uint16_t>(pos_ + decimal_extent(rest()));
  out = v;
  return true;
}

unsigned name_hash(std::string_view text, std::size_t scan, unsigned modulus) {
  const std::size_t n = text.size();
  auto byte = [&](std::size_t i) -> unsigned {
    return i < n ? static_cast<std::uint8_t>(text[i]) : 0u;
  };
  // Only the test for one remaining character uses scan; the bytes are taken from the whole text.
  // "speed" from 0 adds 'p' (112) and the 'e' at index 3 (101) to give 213, or 21 with modulus 32.
  // Indexes outside the text count as 0.
  const unsigned h = scan + 1 == n ? byte(0) : (byte(1) + (n >= 2 ? byte(n - 2) : 0u)) % 256;
  return modulus ? h % modulus : h;
}

unsigned TextBuffer::name_hash(unsigned modulus) const {
  // The qualified name is needed because the member hides the free function.
  return calvox::name_hash(view(), pos_, modulus);
}

// Each side is compared from its own scan position, so text already scanned takes no part.
int TextBuffer::compare(const TextBuffer& other) const {
  return compare_runs(text_.get() + pos_, length_ - pos_, other.text_.get() + other.pos_,
                      other.length_ - other.pos_);
}

int TextBuffer::compare_text(std::string_view text) const {
  return compare_runs(text_.get() + pos_, length_ - pos_,
                      reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

}  // namespace calvox
