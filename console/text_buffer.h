#pragma once
// Text buffers: fixed-capacity byte strings with a scan position.
//
// Every text in the program is one. Writes beyond the capacity are dropped
// silently; comparisons ignore trailing blanks. Bytes are code page 437 and
// any value may occur (there is no terminator).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/memory.h"

namespace calvox {

// Character classes of code page 437.
bool is_letter(std::uint8_t c);
std::uint8_t to_upper(std::uint8_t c);  // only "a" to "z" change
// 0 for a letter or one of "#$%_@", 1 for a digit, 2 for anything else.
int name_class(std::uint8_t c);

// Byte-array helpers.
const std::uint8_t* find_byte(const std::uint8_t* p, std::uint8_t b, std::size_t n);
void move_bytes(std::uint8_t* dst, const std::uint8_t* src, std::size_t n);      // overlap-safe
int compare_bytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n);  // -1, 0, 1
void fill_bytes(std::uint8_t* p, std::uint8_t v, std::size_t n);

// Compares two byte runs with trailing blanks ignored: -1, 0 or 1.
int compare_runs(const std::uint8_t* a, std::size_t la, const std::uint8_t* b, std::size_t lb);

class TextBuffer {
 public:
  // Accounted size of a buffer beyond its text: capacity, length, scan
  // position and the text pointer.
  static constexpr std::size_t kOverhead = 8;

  // An unaccounted buffer (long-lived buffers, locals).
  explicit TextBuffer(std::size_t capacity);
  TextBuffer(std::size_t capacity, std::string_view text);
  TextBuffer(TextBuffer&&) noexcept = default;
  TextBuffer& operator=(TextBuffer&&) noexcept = default;
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  // A zero-filled buffer charged against mem; null when the budget is spent.
  static std::unique_ptr<TextBuffer> create(Memory* mem, std::size_t capacity);
  // A new buffer holding the tail of this text from index `from`, with
  // capacity equal to its length; null when the budget is spent.
  std::unique_ptr<TextBuffer> copy_text(Memory* mem, std::size_t from = 0) const;

  std::size_t capacity() const { return capacity_; }
  std::size_t length() const { return length_; }
  std::size_t pos() const { return pos_; }
  void set_pos(std::size_t p) { pos_ = static_cast<std::uint16_t>(p > length_ ? length_ : p); }
  const std::uint8_t* data() const { return text_.get(); }
  std::uint8_t* data() { return text_.get(); }
  std::uint8_t at(std::size_t i) const { return text_[i]; }
  std::string_view view() const { return {reinterpret_cast<const char*>(text_.get()), length_}; }
  std::string str() const { return std::string(view()); }
  // The text from the scan position.
  std::string_view rest() const { return view().substr(pos_); }

  // Changing the text.
  void empty() {
    length_ = 0;
    pos_ = 0;
  }
  void set_char(std::uint8_t c);
  void set(std::string_view s);
  void append_char(std::uint8_t c);
  std::size_t append_bytes(const void* bytes, std::size_t n);
  void append(std::string_view s) { append_bytes(s.data(), s.size()); }
  void append_buffer(const TextBuffer& other, int width = 0);
  void set_length(std::size_t n, std::uint8_t fill);
  void pad(std::size_t n) { set_length(n, ' '); }
  bool insert_char(std::size_t index, std::uint8_t c);  // false when full
  void delete_before(std::size_t index);
  std::size_t trim_trailing();
  void trim_leading();
  void cut_at_quote();
  void upper_from_pos();
  void append_int(std::int16_t n);

  // Reading from the scan position.
  std::uint8_t peek() const { return pos_ < length_ ? text_[pos_] : ' '; }
  bool match(std::uint8_t c) const { return pos_ < length_ && text_[pos_] == c; }
  void skip_blanks() {
    while (pos_ < length_ && text_[pos_] == ' ') ++pos_;
  }
  void advance() {
    if (pos_ < length_) ++pos_;
  }
  bool is_blank() const;
  std::int16_t read_int();
  // Decimal syntax only. On success stores the value, advances over sign,
  // digits, point, digits and exponent, and returns true; on failure leaves
  // the scan position where it was.
  bool read_real(double& out);
  unsigned name_hash(unsigned modulus) const;
  int compare(const TextBuffer& other) const;
  int compare_text(std::string_view text) const;

 private:
  std::unique_ptr<std::uint8_t[]> text_;
  std::uint16_t capacity_ = 0;
  std::uint16_t pos_ = 0;
  std::uint16_t length_ = 0;
  MemoryCharge charge_;
};

// Converts decimal text (optional leading white space, sign, digits with an
// optional point and fraction, optional exponent) to a finite double. Returns
// the number of characters the conversion used, 0 when nothing converts or
// the value is not finite. A text past the largest double only through the
// rounding of its last digit (1.797693134862316E308) reads as the largest
// double; an underflow reads as zero or a denormal.
std::size_t scan_decimal(std::string_view text, double& out);

// The length of the number at the start of text as a scan steps over it:
// sign, digits, point, digits and an exponent part (its letter, sign and
// digits, whether or not digits follow the letter). No white space is skipped.
std::size_t decimal_extent(std::string_view text);

// The name hash of text scanned from position scan: the byte at index 0 when
// exactly one character remains (scan + 1 = length), otherwise the byte at
// index 1 plus the byte at index length - 2, modulo 256; then modulo modulus
// (none for 0).
unsigned name_hash(std::string_view text, std::size_t scan, unsigned modulus);

}  // namespace calvox
