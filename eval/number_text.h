#pragma once
// Number text: reading numbers from text and fitting values into columns.
//
// The formatter shows as many significant digits as the format and the
// width allow, choosing between fixed notation (12345, .05, -1.5) and
// exponent notation (1.5E20, 1E-8); there is no leading zero before the
// point, and a value that cannot be shown in the width becomes a run of ">".
// Nothing here allocates.

#include <cstdint>

#include "eval/cell.h"
#include "eval/shortest_digits.h"
#include "eval/value.h"

namespace calvox {

class Evaluator;
class TextBuffer;

struct NumberFormat {
  std::int16_t max_digits;    // most significant digits shown; negative: 16
  std::int16_t left_aligned;  // non-zero: text first, then spaces
};

// Values shown on the sheets: 15 digits, left aligned.
inline constexpr NumberFormat kDisplayNumberFormat{15, 1};
// Values written out in full (files, Examine, copying): 16 digits, left aligned.
inline constexpr NumberFormat kExactNumberFormat{-1, 1};

// Gives the text of a symbol handle (the name table implements it).
class NameSource {
 public:
  virtual void append_name(SymbolHandle h, TextBuffer& out) const = 0;

 protected:
  ~NameSource() = default;
};

// Converts a value from its calculation unit to its display unit (the unit
// sheet implements it for one variable's pair of units).
class UnitConverter {
 public:
  // True when converted or no conversion was needed, false when none was
  // found; `result` receives the converted value, or the unchanged value on
  // failure.
  virtual bool to_display(double value, double& result) const = 0;
  // The other way, from the display unit to the calculation unit, as a value
  // typed in is converted (false: not known, or none found).
  virtual bool from_display(double, double&) const { return false; }

 protected:
  ~UnitConverter() = default;
};

// Appends exactly `width` characters (fewer only when the buffer is full):
// the value aligned in the field, or `width` times ">" when it does not fit
// (also for a non-numeric value). A width of 0 or less appends nothing.
void format_number(double x, const NumberFormat& format, int width, TextBuffer& out);
// x -> : the same for the value on top of the stack, which is popped.
void format_number(Evaluator& ev, const NumberFormat& format, int width, TextBuffer& out);

// The value to write out in full for `stored` (in the calculation unit),
// given `shown`, its conversion to the display unit: the decimal number of
// fewest significant digits, up to 15, that the converter takes back to
// exactly `stored` (7 ft, typed as 7, stays 7 and not 6.999999999999999);
// `shown` itself when there is none.
double shortest_display_value(double stored, double shown, const UnitConverter& units);
// The same, with the shortest digits of the value written into `digits`
// (false, digits untouched, for an infinity or a NaN).
bool shortest_display_value(double stored, double shown, const UnitConverter& units, double& value,
                            ShortestDigits& digits);
// The same worked out through the library's texts (slower): what the
// functions above fall back on where exact integers do not reach.
double shortest_display_value_by_text(double stored, double shown, const UnitConverter& units);

// Shows a known cell's value in `width` columns; a missing or unknown cell
// shows nothing. Symbolic values appear as an apostrophe and the name, aligned
// like a number and cut to the width. With `units` given, a numeric value is
// converted to its display unit, or shown unconverted behind "?" (which takes
// one column) when no conversion is found; in the exact format the converted
// value is the shortest_display_value(). A negative width means the room
// left in the buffer, at most width + 1000. Trailing spaces of the buffer are
// removed afterwards.
void format_cell(const ValueCell* cell, const NumberFormat& format, const UnitConverter* units,
                 const NameSource* names, TextBuffer& out, int width);

// The exact format in `width` columns (0 or less: 25), limited by the room
// left in the buffer; alignment 0 makes it right aligned; a negative width
// removes trailing spaces afterwards.
void format_double_for_copying(double x, TextBuffer& out, int width, int alignment);

// "-" for a negative n, then its decimal digits without leading zeros.
void append_integer_text(long n, TextBuffer& out);

// Reads a decimal number (optional sign, digits, point, digits, exponent) at
// the scan position and advances over it. False, with the position unchanged,
// when nothing converts or the result is not a finite number.
bool scan_number(TextBuffer& text, double& out);

}  // namespace calvox
