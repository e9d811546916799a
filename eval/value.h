#pragma once
// Values: every quantity is one IEEE 754 double.
//
// A value is numeric when its exponent field (bits 52..62) is not all ones.
// Everything else (every NaN and both infinities) is non-numeric and is
// treated as symbolic. A symbolic value packs a 16-bit symbol handle into a
// quiet NaN with the sign bit set; its four 16-bit words, from least to most
// significant, are: handle, 0, kSymbolTag, 0xFFFF.

#include <bit>
#include <cstdint>

namespace calvox {

using Value = double;
// Handle of a name table entry; 0 means "no name".
using SymbolHandle = std::uint16_t;

inline constexpr std::uint16_t kSymbolTag = 1;

inline constexpr std::uint64_t value_bits(double v) { return std::bit_cast<std::uint64_t>(v); }
inline constexpr double value_from_bits(std::uint64_t b) { return std::bit_cast<double>(b); }

// The value with words 0, 0, tag, 0xFFFF (low to high).
inline constexpr double make_symbol_tag(std::uint16_t tag) {
  return value_from_bits((std::uint64_t{0xFFFF} << 48) | (std::uint64_t{tag} << 32));
}

// The symbolic value of handle h: words h, 0, 1, 0xFFFF (low to high).
inline constexpr double make_symbol(SymbolHandle h) {
  return value_from_bits(value_bits(make_symbol_tag(kSymbolTag)) | h);
}

// The lowest 16 bits of the value: the handle of a symbolic value.
inline constexpr SymbolHandle symbol_handle_of(double v) {
  return static_cast<SymbolHandle>(value_bits(v) & 0xFFFF);
}

// Numeric exactly when the complement of the top 16 bits, masked with 0x7FF0,
// is non-zero (the exponent field is not all ones).
inline constexpr bool is_numeric(double v) {
  return (~static_cast<std::uint16_t>(value_bits(v) >> 48) & 0x7FF0) != 0;
}
inline constexpr bool is_non_numeric(double v) { return !is_numeric(v); }

// True for a value built by make_symbol (tag word 1 under 0xFFFF, word 1 zero).
inline constexpr bool is_symbol(double v) {
  return (value_bits(v) & 0xFFFFFFFFFFFF0000ULL) == value_bits(make_symbol_tag(kSymbolTag));
}

}  // namespace calvox
