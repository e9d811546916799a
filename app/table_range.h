#pragma once
// The values of one --vary: a list of value texts, FROM:TO:STEP or
// FROM:TO/COUNT.
//
// parse_range() cuts the text at the top level (outside parentheses, so that
// "MAX(1,2)" and "(1, 2)" stay whole): commas make a list, two colons a
// stepped range, one colon and a last "/" a counted one ("0:(PI()/2)/5");
// anything else is a list of one. FROM, TO, STEP and COUNT are value texts
// that the caller evaluates (to numbers in the display unit) before
// make_stepped() or make_counted().
//
// Stepped ranges hold FROM + i*STEP (never a running sum, so errors do not
// pile up) for i = 0, 1, ... while the value has not passed TO; TO itself is
// the last value when FROM + i*STEP lands within kStepTolerance steps of it,
// so 0:0.3:0.1 ends at 0.3 and not at 0.30000000000000004 (or before it).
// Counted ranges hold COUNT values from FROM to TO, both ends exact.
//
// A range is typed in value by value: text(i) is what is typed, the list
// item itself or the shortest text of the number.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace calvox {

inline constexpr double kStepTolerance = 1e-9;

struct RangeSyntax {
  enum class Kind { kList, kStepped, kCounted };
  Kind kind = Kind::kList;
  // The list items, or FROM, TO and STEP or COUNT.
  std::vector<std::string> parts;
};

// Empty on success, else why the text is not a range.
std::string parse_range(std::string_view text, RangeSyntax& out);

class ValueRange {
 public:
  ValueRange() = default;
  static ValueRange make_list(std::vector<std::string> items);
  // Empty on success, else why not (an empty range, a zero step, too many
  // values: more than `limit`).
  static std::string make_stepped(double from, double to, double step, std::int64_t limit,
                                  ValueRange& out);
  static std::string make_counted(double from, double to, double count, std::int64_t limit,
                                  ValueRange& out);

  std::int64_t size() const { return size_; }
  // The text typed for value i (0 <= i < size()).
  std::string text(std::int64_t i) const;
  // Value i of a numeric range.
  double value(std::int64_t i) const;
  bool numeric() const { return kind_ != RangeSyntax::Kind::kList; }

 private:
  RangeSyntax::Kind kind_ = RangeSyntax::Kind::kList;
  std::vector<std::string> items_;
  double from_ = 0, to_ = 0, step_ = 0;
  std::int64_t size_ = 0;
};

}  // namespace calvox
