#include "app/table_range.h"

#include <cmath>
#include <utility>

#include "app/solve_output.h"

namespace calvox {

namespace {

// The positions of `c` outside parentheses.
std::vector<std::size_t> top_level(std::string_view text, char c) {
  // In "MAX(1,2),3" only the comma at 8 is found. A stray ")" is ignored, so depth never goes
  // negative; an unclosed "(" hides all that follows.
  std::vector<std::size_t> at;
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')' && depth > 0) --depth;
    if (depth == 0 && text[i] == c) at.push_back(i);
  }
  return at;
}

bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

std::string count_text(std::int64_t n) { return std::to_string(n); }

// FROM + K*D, also where K*D alone would pass the largest double (FROM and
// the sum on either side of zero): then worked out in halves.
double offset(double from, double k, double d) {
  const double v = from + k * d;
  if (std::isfinite(v)) return v;
  return 2 * (from / 2 + k * (d / 2));
}

}  // namespace

std::string parse_range(std::string_view text, RangeSyntax& out) {
  out = RangeSyntax{};
  if (blank(text)) return "no values";
  // Commas are tried before colons, so "1:2,3" is a list of "1:2" and "3".
  if (const auto commas = top_level(text, ','); !commas.empty()) {
    out.kind = RangeSyntax::Kind::kList;
    std::size_t start = 0;
    // One round more than there are commas, for the item after the last. That is how "1," is
    // caught as having an empty value.
    for (std::size_t i = 0; i <= commas.size(); ++i) {
      const std::size_t end = i < commas.size() ? commas[i] : text.size();
      std::string_view item = text.substr(start, end - start);
      if (blank(item)) return "an empty value in the list";
      out.parts.emplace_back(item);
      start = end + 1;
    }
    return {};
  }
  const auto colons = top_level(text, ':');
  if (colons.empty()) {
    out.parts.emplace_back(text);
    return {};
  }
  const auto part = [&](std::size_t from, std::size_t to) {
    return std::string(text.substr(from, to - from));
  };
  if (colons.size() == 2) {
    out.kind = RangeSyntax::Kind::kStepped;
    out.parts = {part(0, colons[0]), part(colons[0] + 1, colons[1]),
                 part(colons[1] + 1, text.size())};
  } else if (colons.size() == 1) {
    const std::string_view tail = text.substr(colons[0] + 1);
    const auto slashes = top_level(tail, '/');
    if (slashes.empty()) return "not FROM:TO:STEP or FROM:TO/COUNT";
    out.kind = RangeSyntax::Kind::kCounted;
    // The last slash after the colon starts COUNT, so TO may hold a division: "1/2:3/4/5" gives
    // 1/2, 3/4 and 5.
    const std::size_t slash = colons[0] + 1 + slashes.back();
    out.parts = {part(0, colons[0]), part(colons[0] + 1, slash), part(slash + 1, text.size())};
  } else {
    return "not FROM:TO:STEP or FROM:TO/COUNT";
  }
  for (const std::string& p : out.parts)
    if (blank(p)) return "not FROM:TO:STEP or FROM:TO/COUNT (a part is missing)";
  return {};
}

ValueRange ValueRange::make_list(std::vector<std::string> items) {
  ValueRange r;
  r.kind_ = RangeSyntax::Kind::kList;
  // The count is taken before the items are moved away.
  r.size_ = static_cast<std::int64_t>(items.size());
  r.items_ = std::move(items);
  return r;
}

std::string ValueRange::make_stepped(double from, double to, double step, std::int64_t limit,
                                     ValueRange& out) {
  if (!std::isfinite(from) || !std::isfinite(to) || !std::isfinite(step))
    return "FROM, TO and STEP must be finite numbers";
  if (step == 0) return "STEP must not be 0";
  // TO - FROM may pass the largest double where its half does not.
  const double steps =
      std::isfinite(to - from) ? (to - from) / step : (to / 2 - from / 2) / step * 2;
  if (!std::isfinite(steps)) return "too many values";
  if (steps < -kStepTolerance) return "the range is empty (STEP leads away from TO)";
  const double last = std::floor(steps + kStepTolerance);
  if (last + 1 > static_cast<double>(limit)) return "more than " + count_text(limit) + " values";
  ValueRange r;
  r.kind_ = RangeSyntax::Kind::kStepped;
  r.from_ = from;
  r.step_ = step;
  r.size_ = static_cast<std::int64_t>(last) + 1;
  // TO itself is the last value when the last step lands on it, give or take
  // the tolerance; otherwise the last value is the last step before TO.
  const double end = offset(from, last, step);
  r.to_ = std::fabs(end - to) <= kStepTolerance * std::fabs(step) ? to : end;
  out = std::move(r);
  return {};
}

std::string ValueRange::make_counted(double from, double to, double count, std::int64_t limit,
                                     ValueRange& out) {
  if (!std::isfinite(from) || !std::isfinite(to)) return "FROM and TO must be finite numbers";
  // Written as a negation so that NaN is refused too. Infinity passes here and fails the limit
  // below. At least 2 also keeps size_ - 1 in value() above zero.
  if (!(count >= 2) || count != std::floor(count))
    return "COUNT must be a whole number, at least 2";
  if (count > static_cast<double>(limit)) return "more than " + count_text(limit) + " values";
  ValueRange r;
  r.kind_ = RangeSyntax::Kind::kCounted;
  r.from_ = from;
  r.to_ = to;
  r.size_ = static_cast<std::int64_t>(count);
  out = std::move(r);
  return {};
}

double ValueRange::value(std::int64_t i) const {
  if (i == 0) return from_;
  if (i == size_ - 1) return to_;
  const double n = static_cast<double>(i);
  if (kind_ == RangeSyntax::Kind::kStepped) return offset(from_, n, step_);
  const double intervals = static_cast<double>(size_ - 1);
  const double v = from_ + (to_ - from_) * n / intervals;
  if (std::isfinite(v)) return v;
  // The span or its product passes the largest double: in halves, each value
  // stepped from the nearer end (so a range symmetric about 0 stays so).
  const double half_step = (to_ / 2 - from_ / 2) / intervals;
  if (n <= intervals / 2) return 2 * (from_ / 2 + n * half_step);
  return 2 * (to_ / 2 - (intervals - n) * half_step);
}

std::string ValueRange::text(std::int64_t i) const {
  if (kind_ == RangeSyntax::Kind::kList) return items_[static_cast<std::size_t>(i)];
  return shortest_text(value(i));
}

}  // namespace calvox
