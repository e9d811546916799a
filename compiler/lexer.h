#pragma once
// The character-level reading of rule and expression texts: spaces, names,
// numbers, keywords and operator spellings. The parser (compiler.cpp) calls
// these at the operand and the operator position; there is no token list.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace calvox {

// Longest name the lexer keeps; longer names are read over but cut.
inline constexpr std::size_t kNameCapacity = 200;

class Scanner {
 public:
  Scanner() = default;
  explicit Scanner(std::string_view text) : text_(text) {}

  std::size_t pos() const { return pos_; }
  void set_pos(std::size_t p) { pos_ = p > text_.size() ? text_.size() : p; }
  bool at_end() const { return pos_ >= text_.size(); }
  // The current character, or a space at the end.
  std::uint8_t peek() const {
    return at_end() ? std::uint8_t{' '} : static_cast<std::uint8_t>(text_[pos_]);
  }
  // True when the current character is `c` (never at the end).
  bool at(char c) const { return !at_end() && text_[pos_] == c; }
  void advance() {
    if (!at_end()) ++pos_;
  }
  void back() {
    if (pos_ > 0) --pos_;
  }
  void skip_spaces() {
    while (!at_end() && text_[pos_] == ' ') ++pos_;
  }

  // Collects a name: class-0 and class-1 characters up to the first
  // delimiter. Keeps at most kNameCapacity of them in `out` and returns how
  // many it kept (0 when the current character starts no name).
  std::size_t collect_name(char* out);

  // Reads a number (decimal syntax, optional exponent). False, with the
  // position unchanged, when nothing converts or the value is out of range.
  bool read_number(double& out);

  // Tests for a keyword given in upper case: the next characters, upper-cased,
  // must match and be followed by a space or the end. On success the position
  // is after the keyword; otherwise it is unchanged.
  bool keyword(std::string_view upper);

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

enum class OperatorToken : std::uint8_t {
  kNone,
  kAdd,
  kSubtract,
  kMultiply,
  kDivide,
  kPower,
  kLess,
  kLessEqual,
  kNotEqual,
  kGreater,
  kGreaterEqual,
  kEqual,  // the rule equation or the relation, as the parser decides
};

// Reads an operator spelling at the operator position: consumes its first
// character and, for the two-character spellings, the second (looked at
// without skipping spaces). kNone with the position unchanged otherwise.
OperatorToken read_operator(Scanner& s);

}  // namespace calvox
