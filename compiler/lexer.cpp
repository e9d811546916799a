/*
 * Reads names, numbers, keywords and operators straight from the text through one position that
 * moves past what was recognised. A failed number, keyword or operator leaves that position where
 * it was, so the caller can try another reading at the same place.
 */
#include "compiler/lexer.h"

#include "console/text_buffer.h"

namespace calvox {

// Reading goes on after `out` is full: a name of 250 characters returns 200 and still leaves the
// position behind the whole name. No terminating zero is written.
std::size_t Scanner::collect_name(char* out) {
  if (at_end() || name_class(peek()) != 0) return 0;
  std::size_t kept = 0;
  while (!at_end() && name_class(peek()) != 2) {
    if (kept < kNameCapacity) out[kept++] = static_cast<char>(peek());
    ++pos_;
  }
  return kept;
}

bool Scanner::read_number(double& out) {
  double v = 0;
  if (scan_decimal(text_.substr(pos_), v) == 0) return false;
  pos_ += decimal_extent(text_.substr(pos_));
  out = v;
  return true;
}

bool Scanner::keyword(std::string_view upper) {
  // The position never passes the end of the text, so this subtraction cannot wrap.
  if (text_.size() - pos_ < upper.size()) return false;
  for (std::size_t i = 0; i < upper.size(); ++i)
    if (to_upper(static_cast<std::uint8_t>(text_[pos_ + i])) != static_cast<std::uint8_t>(upper[i]))
      return false;
  const std::size_t after = pos_ + upper.size();
  // For THEN, "THEN(" fails here, while "THEN " matches and leaves the space unread.
  if (after < text_.size() && text_[after] != ' ') return false;
  pos_ = after;
  return true;
}

OperatorToken read_operator(Scanner& s) {
  if (s.at_end()) return OperatorToken::kNone;
  const std::uint8_t c = s.peek();
  s.advance();
  switch (c) {
    case '+': return OperatorToken::kAdd;
    case '-': return OperatorToken::kSubtract;
    case '*': return OperatorToken::kMultiply;
    case '/': return OperatorToken::kDivide;
    case '^': return OperatorToken::kPower;
    case '<':
      if (s.at('=')) return s.advance(), OperatorToken::kLessEqual;
      if (s.at('>')) return s.advance(), OperatorToken::kNotEqual;
      return OperatorToken::kLess;
    case '>':
      if (s.at('=')) return s.advance(), OperatorToken::kGreaterEqual;
      if (s.at('<')) return s.advance(), OperatorToken::kNotEqual;
      return OperatorToken::kGreater;
    case '=':
      // Both orders of a two-character spelling give one token: "=<" is "<=", and "><" is "<>".
      if (s.at('<')) return s.advance(), OperatorToken::kLessEqual;
      if (s.at('>')) return s.advance(), OperatorToken::kGreaterEqual;
      return OperatorToken::kEqual;
    default: s.back(); return OperatorToken::kNone;
  }
}

}  // namespace calvox
