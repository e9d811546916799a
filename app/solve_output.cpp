#include "app/solve_output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>
#include <vector>

#include "app/iteration_text.h"
#include "console/cp437.h"
#include "console/text_buffer.h"
#include "eval/shortest_digits.h"
#include "eval/status.h"

namespace calvox {

namespace {

using Json = nlohmann::ordered_json;

const char* state_word(VariableResult::State s) {
  switch (s) {
    case VariableResult::State::kInput: return "Input";
    case VariableResult::State::kOutput: return "Output";
    case VariableResult::State::kGuess: return "Guess";
    case VariableResult::State::kUndefined: return "Undefined";
  }
  // Reached only by a value outside the enumeration. The switch has no default, so a compiler can
  // warn when a new state lacks a case.
  return "";
}

const char* result_word(SolveReport::Outcome o) {
  switch (o) {
    case SolveReport::Outcome::kSolved: return "solved";
    case SolveReport::Outcome::kNotSolved: return "not solved";
    case SolveReport::Outcome::kStopped: return "stopped";
    case SolveReport::Outcome::kUnreadable: return "unreadable";
    case SolveReport::Outcome::kBadSetting: return "bad setting";
    case SolveReport::Outcome::kNoInstance: return "no memory";
  }
  return "";
}

// The separator depends on the text so far, not on the position, so a leading item with empty text
// would get no comma. The callers here pass row numbers and non-empty names.
template <typename T, typename F>
std::string joined(const std::vector<T>& items, F&& text) {
  std::string out;
  for (const T& item : items) {
    if (!out.empty()) out += ", ";
    out += text(item);
  }
  return out;
}

// ---- The iteration ----

const char* mode_word(IterationMode m) { return m == IterationMode::kPlain ? "plain" : "extended"; }

// Each stage's JSON word and its name in a sentence, in enumeration order.
struct StageTexts {
  const char* word;
  const char* name;
};
constexpr StageTexts kStageTexts[] = {
    {"none", "no iteration"}, {"newton", "Newton"},
    {"polish", "polishing"},  {"safeguarded_newton", "safeguarded Newton"},
    {"dogleg", "dogleg"},     {"levenberg_marquardt", "Levenberg-Marquardt"},
};
static_assert(std::size(kStageTexts) ==
              static_cast<std::size_t>(IterationStage::kLevenbergMarquardt) + 1);

const char* stage_word(IterationStage s) { return kStageTexts[static_cast<std::size_t>(s)].word; }
const char* stage_name(IterationStage s) { return kStageTexts[static_cast<std::size_t>(s)].name; }

const char* reason_word(IterationEnd e) {
  switch (e) {
    case IterationEnd::kNotRun: return "not_run";
    case IterationEnd::kConverged: return "converged";
    case IterationEnd::kLimit: return "limit";
    case IterationEnd::kDiverging: return "diverging";
    case IterationEnd::kSingular: return "singular";
    case IterationEnd::kEvaluationFailed: return "evaluation_failed";
    case IterationEnd::kBreak: return "break";
    case IterationEnd::kNoProgress: return "no_progress";
    case IterationEnd::kTooManyGuesses: return "too_many_guesses";
    case IterationEnd::kOutOfMemory: return "out_of_memory";
  }
  return "";
}

bool iteration_ran(const IterationReport& r) {
  return r.stage != IterationStage::kNone || r.reason != IterationEnd::kNotRun;
}

// "Iteration limit reached, iterations: 10, residual: 2.5": the
// message line's text where there is one.
std::string iteration_end_text(const SolveReport& report) {
  const IterationReport& r = report.iteration;
  TextBuffer text(400);
  // No F9 to press here.
  append_iteration_end(text, r, {}, false);
  std::string out = cp437_text_to_utf8(text.view());
  if (r.reason == IterationEnd::kSingular)
    for (std::size_t i = 0; i < report.guess_names.size() && i < r.guess_values.size(); ++i)
      out.insert(out.find(", iterations"), (i == 0 ? "" : ", ") + report.guess_names[i] + " = " +
                                               shortest_text(r.guess_values[i]));
  if (!out.empty()) return out;
  out = reason_word(r.reason);
  std::replace(out.begin(), out.end(), '_', ' ');
  return out + ", iterations: " + std::to_string(r.iterations) +
         ", residual: " + shortest_text(r.largest_residual);
}

// One line on how the iteration ran, e.g. "Iteration (extended): converged
// by Newton, polished in 2 iterations, iterations: 7, residual: 1.2e-17".
std::string iteration_line(const SolveReport& report) {
  const IterationReport& r = report.iteration;
  std::string line = std::string("Iteration (") + mode_word(r.mode) + "): ";
  if (r.reason == IterationEnd::kConverged && r.found_by != IterationStage::kNone) {
    line += std::string("converged by ") + stage_name(r.found_by);
    if (r.polish_iterations > 0)
      line += ", polished in " + std::to_string(r.polish_iterations) +
              (r.polish_iterations == 1 ? " iteration" : " iterations");
    line += ", iterations: " + std::to_string(r.iterations) +
            ", residual: " + shortest_text(r.largest_residual);
  } else if (r.reason == IterationEnd::kConverged) {
    line += "nothing left to iterate on";
  } else {
    line += stage_name(r.stage) + std::string(": ") + iteration_end_text(report);
  }
  if (r.newton_reason != IterationEnd::kNotRun) {
    std::string why = reason_word(r.newton_reason);
    std::replace(why.begin(), why.end(), '_', ' ');
    line += "; Newton: " + why + " after " + std::to_string(r.newton_iterations) +
            (r.newton_iterations == 1 ? " iteration" : " iterations");
  }
  return line;
}

// ---- Plain table ----

// Columns of UTF-8 texts: every column as wide as its widest cell, two
// blanks between columns, no trailing blanks.
class Table {
 public:
  void add(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
  void print(std::string& out, std::string_view indent) const {
    std::vector<std::size_t> widths;
    for (const auto& row : rows_)
      for (std::size_t i = 0; i < row.size(); ++i) {
        // Rows may differ in length; a longer row adds its columns here.
        if (widths.size() <= i) widths.push_back(0);
        widths[i] = std::max(widths[i], glyphs(row[i]));
      }
    for (const auto& row : rows_) {
      std::string line(indent);
      for (std::size_t i = 0; i < row.size(); ++i) {
        line += row[i];
        // The subtraction cannot go below zero, as the width is the largest over these same rows.
        // With a column 4 wide, "a" gets 4 - 1 + 2 = 5 blanks.
        if (i + 1 < row.size()) line.append(widths[i] - glyphs(row[i]) + 2, ' ');
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out += line;
      out += '\n';
    }
  }

 private:
  static std::size_t glyphs(std::string_view s) {
    std::size_t n = 0;
    // Counts the bytes that do not continue a UTF-8 character (10xxxxxx), so "π" with its two
    // bytes counts as 1. Wide and combining characters count as one each too.
    for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
  }
  std::vector<std::vector<std::string>> rows_;
};

std::string trimmed_left(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return std::string(s);
}

// ---- JSON ----

// The value as JSON: a number when finite, "'" and the name when symbolic,
// otherwise the text "inf", "-inf" or "nan"; null when there is none.
Json value_json(const VariableResult& v) {
  // A symbol wins over a number if both are set.
  if (v.symbol) return "'" + *v.symbol;
  if (!v.number) return nullptr;
  const double x = *v.number;
  if (std::isfinite(x)) return x;
  // NaN has to be tested before the sign: x < 0 is false for it, so it would come out as "inf".
  if (std::isnan(x)) return "nan";
  return x < 0 ? "-inf" : "inf";
}

const char* state_key(VariableResult::State s) {
  switch (s) {
    case VariableResult::State::kInput: return "input";
    case VariableResult::State::kOutput: return "output";
    case VariableResult::State::kGuess: return "guess";
    case VariableResult::State::kUndefined: return "undefined";
  }
  return "";
}

std::string dump_scalar(const Json& j) {
  if (j.is_number_float()) return shortest_text(j.get<double>());
  // Invalid UTF-8 becomes U+FFFD instead of making dump throw, and the false keeps "π" as it is
  // rather than as an escape.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool all_scalars(const Json& j) {
  for (const auto& item : j)
    if (item.is_structured()) return false;
  return true;
}

// Writes the document with two-blank indentation; an object or array that
// holds only scalars goes on one line. Numbers are written by shortest_text.
void write_json(const Json& j, int indent, std::string& out) {
  if (!j.is_structured()) {
    out += dump_scalar(j);
    return;
  }
  const bool object = j.is_object();
  out += object ? '{' : '[';
  if (j.empty()) {
    out += object ? '}' : ']';
    return;
  }
  // Decided for each container by itself: an array of flat objects is broken over lines while each
  // of its objects stays on one. An empty array inside still counts as structured, so it breaks up
  // its parent.
  const bool inline_items = all_scalars(j);
  const std::string pad(static_cast<std::size_t>(indent + 2), ' ');
  bool first = true;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!first) out += inline_items ? ", " : ",";
    first = false;
    if (!inline_items) out += "\n" + pad;
    // The key goes through dump to get its quotes and escapes. key() may be asked of objects only;
    // on an array it throws.
    if (object) out += Json(it.key()).dump() + ": ";
    write_json(it.value(), indent + 2, out);
  }
  if (!inline_items) out += "\n" + std::string(static_cast<std::size_t>(indent), ' ');
  out += object ? '}' : ']';
}

// An infinity or a NaN: the library's text ("inf", "-nan") with the point
// after the first letter that the layout of digits puts there ("i.nf",
// "-n.an"); callers keep these away.
// An infinity as "inf" or "-inf", a NaN as "nan".
std::size_t non_finite_chars(double x, char* out) {
  const std::string_view text = std::isnan(x) ? "nan" : std::signbit(x) ? "-inf" : "inf";
  std::memcpy(out, text.data(), text.size());
  return text.size();
}

}  // namespace

std::size_t shortest_chars(const ShortestDigits& d, char* out) {
  // Laid out as JavaScript writes numbers: plain from 1e-7 up to 1e21, with
  // an exponent outside. The pieces are copied in fixed sizes, past their
  // ends, within the capacity: the length is what counts.
  char digits[kDigitCharsSize];
  digit_chars(d, digits);
  char* o = out;
  if (d.negative) *o++ = '-';
  const int k = d.count;
  const int n = k + d.exponent;  // x = 0.digits * 10^n
  if (k <= n && n <= 21) {       // the digits, then the zeros after them
    std::memcpy(o, digits, 24);
    o += n;
  } else if (0 < n && n <= 21) {  // n <= 16 digits, the point, the others
    std::memcpy(o, digits, 16);
    o[n] = '.';
    std::memcpy(o + n + 1, digits + n, 16);
    o += k + 1;
  } else if (-6 < n && n <= 0) {
    std::memcpy(o, "0.000000", 8);
    o += 2 - n;
    std::memcpy(o, digits, 24);
    o += k;
  } else {
    *o++ = digits[0];
    if (k > 1) {
      *o = '.';
      std::memcpy(o + 1, digits + 1, 16);
      o += k;
    }
    *o++ = 'e';
    int e = n - 1;
    *o++ = e < 0 ? '-' : '+';
    e = std::abs(e);
    if (e >= 100) *o++ = static_cast<char>('0' + e / 100);
    if (e >= 10) *o++ = static_cast<char>('0' + e / 10 % 10);
    *o++ = static_cast<char>('0' + e % 10);
  }
  return static_cast<std::size_t>(o - out);
}

std::size_t shortest_chars(double x, char* out) {
  ShortestDigits d;
  return shortest_digits(x, d) ? shortest_chars(d, out) : non_finite_chars(x, out);
}

std::string shortest_text(double x) {
  char buf[kShortestTextCapacity];
  // No terminator is written, so the returned count sets the length.
  return std::string(buf, shortest_chars(x, buf));
}

std::string outcome_text(const SolveReport& r) {
  switch (r.outcome) {
    case SolveReport::Outcome::kSolved: return "Solved: every rule is satisfied";
    case SolveReport::Outcome::kUnreadable:
    case SolveReport::Outcome::kBadSetting:
    case SolveReport::Outcome::kNoInstance: return r.error;
    case SolveReport::Outcome::kNotSolved:
    case SolveReport::Outcome::kStopped: break;
  }
  // A rule that failed is named with its error, as its status field shows
  // it ("rule 3: SQRT: Argument error"); rules with the same error together.
  std::vector<std::pair<std::string, std::vector<int>>> failed;
  std::vector<int> unsatisfied;
  for (const RuleResult& rule : r.rules) {
    if (rule.settled()) continue;
    if (rule.status <= 0) {
      unsatisfied.push_back(rule.row);
      continue;
    }
    TextBuffer text(80);
    append_status_text(rule.status, text);
    std::string error = cp437_text_to_utf8(text.view());
    auto same =
        std::find_if(failed.begin(), failed.end(), [&](const auto& f) { return f.first == error; });
    if (same == failed.end()) same = failed.insert(failed.end(), {std::move(error), {}});
    same->second.push_back(rule.row);
  }
  auto rules = [](const std::vector<int>& rows) {
    return (rows.size() == 1 ? "rule " : "rules ") +
           joined(rows, [](int n) { return std::to_string(n); });
  };
  std::vector<std::string> parts;
  for (const auto& [error, rows] : failed) parts.push_back(rules(rows) + ": " + error);
  const bool stopped = r.outcome == SolveReport::Outcome::kStopped;
  // The solver stops at a failed rule: the rules after it were not reached,
  // and the unknowns left are what it would have found.
  const bool failed_rule = stopped && !failed.empty();
  if (!unsatisfied.empty() && !failed_rule) parts.push_back(rules(unsatisfied) + " not satisfied");
  // A failed iteration resets the rules, which leaves every computed value
  // unknown: the rules and the iteration's end say what went wrong. One
  // that ended at a rule named above with its error says no more, nor one
  // whose set-up failed at such a rule (an inconsistent one names no rule).
  const bool failed_named =
      r.iteration.reason == IterationEnd::kEvaluationFailed &&
      std::any_of(failed.begin(), failed.end(), [&](const auto& f) {
        return r.iteration.failed_rule == 0 || std::find(f.second.begin(), f.second.end(),
                                                         r.iteration.failed_rule) != f.second.end();
      });
  const bool iteration_failed = iteration_ran(r.iteration) &&
                                r.iteration.reason != IterationEnd::kConverged && stopped &&
                                !failed_named;
  if (iteration_failed) parts.push_back("iteration: " + iteration_end_text(r));
  // Stopped without a rule or an iteration that says why.
  if (stopped && !failed_rule && !iteration_failed)
    parts.insert(parts.begin(), "the solver stopped");
  if (const auto names = r.unknowns();
      !names.empty() && !failed_rule && !(iteration_failed && !unsatisfied.empty()))
    parts.push_back((names.size() == 1 ? "unknown left: " : "unknowns left: ") +
                    joined(names, [](const std::string& n) { return n; }));
  std::string text = "Not solved";
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? ": " : "; ") + parts[i];
  return text;
}

std::string format_plain(const SolveReport& r) {
  std::string out = "Variables\n";
  Table variables;
  variables.add({"Status", "Name", "Value", "Unit", "Comment"});
  for (const VariableResult& v : r.variables) {
    std::string status = state_word(v.state);
    if (!v.mark.empty()) status += " " + v.mark;
    variables.add({status, v.name, v.text,
                   v.display_unit.empty() ? v.calculation_unit : v.display_unit, v.comment});
  }
  variables.print(out, "  ");
  out += "Rules\n";
  Table rules;
  rules.add({"Row", "Status", "Rule"});
  for (const RuleResult& rule : r.rules)
    rules.add({std::to_string(rule.row), trimmed_left(rule.status_text), rule.text});
  rules.print(out, "  ");
  if (iteration_ran(r.iteration)) out += iteration_line(r) + "\n";
  out += outcome_text(r) + "\n";
  return out;
}

namespace {

// The variables of a report, each an object; with the first guesses for a
// description.
Json variables_json(const SolveReport& r, bool first_guesses) {
  Json variables = Json::array();
  for (const VariableResult& v : r.variables) {
    Json j;
    j["row"] = v.row;
    j["name"] = v.name;
    j["state"] = state_key(v.state);
    j["mark"] = v.mark;
    j["value"] = value_json(v);
    j["value_text"] = v.text;
    j["value_unit"] = v.value_unit;
    j["display_unit"] = v.display_unit;
    j["calculation_unit"] = v.calculation_unit;
    if (first_guesses) {
      if (v.first_guess && std::isfinite(*v.first_guess))
        j["first_guess"] = *v.first_guess;
      else
        j["first_guess"] = nullptr;
    }
    j["comment"] = v.comment;
    variables.push_back(std::move(j));
  }
  return variables;
}

}  // namespace

std::string format_json(const SolveReport& r) {
  Json doc;
  Json outcome;
  outcome["result"] = result_word(r.outcome);
  outcome["text"] = outcome_text(r);
  outcome["solver_finished"] =
      r.outcome == SolveReport::Outcome::kSolved || r.outcome == SolveReport::Outcome::kNotSolved;
  outcome["unsettled_rules"] = r.unsettled_rules();
  outcome["unknowns"] = r.unknowns();
  outcome["exit_status"] = r.exit_status();
  doc["outcome"] = std::move(outcome);
  doc["messages"] = r.messages;
  doc["variables"] = variables_json(r, false);
  Json rules = Json::array();
  for (const RuleResult& rule : r.rules) {
    Json j;
    j["row"] = rule.row;
    j["text"] = rule.text;
    j["status"] = rule.status;
    j["status_text"] = trimmed_left(rule.status_text);
    rules.push_back(std::move(j));
  }
  doc["rules"] = std::move(rules);
  const IterationReport& it = r.iteration;
  Json iteration;
  iteration["mode"] = mode_word(it.mode);
  iteration["stage"] = stage_word(it.stage);
  iteration["found_by"] = stage_word(it.found_by);
  iteration["reason"] = reason_word(it.reason);
  iteration["iterations"] = it.iterations;
  iteration["polish_iterations"] = it.polish_iterations;
  if (std::isfinite(it.largest_residual))
    iteration["largest_residual"] = it.largest_residual;
  else
    iteration["largest_residual"] = nullptr;
  iteration["failed_rule"] = it.failed_rule;
  iteration["newton_reason"] = reason_word(it.newton_reason);
  iteration["newton_iterations"] = it.newton_iterations;
  iteration["automatic_guesses"] = it.automatic_guesses;
  doc["iteration"] = std::move(iteration);
  std::string out;
  write_json(doc, 0, out);
  out += '\n';
  return out;
}

std::pair<std::string, std::string> split_rule_comment(std::string_view text) {
  const std::size_t quote = text.find('"');
  std::string_view rule = text.substr(0, std::min(quote, text.size()));
  std::string_view comment =
      quote == std::string_view::npos ? std::string_view() : text.substr(quote + 1);
  while (!rule.empty() && rule.back() == ' ') rule.remove_suffix(1);
  while (!rule.empty() && rule.front() == ' ') rule.remove_prefix(1);
  while (!comment.empty() && comment.front() == ' ') comment.remove_prefix(1);
  return {std::string(rule), std::string(comment)};
}

std::string format_description_plain(const SolveReport& r) {
  std::string out = "Variables\n";
  Table variables;
  variables.add({"Row", "Status", "Name", "Value", "Display unit", "Calculation unit",
                 "First guess", "Comment"});
  for (const VariableResult& v : r.variables) {
    std::string status = state_word(v.state);
    if (!v.mark.empty()) status += " " + v.mark;
    variables.add({std::to_string(v.row), status, v.name, v.text, v.display_unit,
                   v.calculation_unit, v.first_guess ? shortest_text(*v.first_guess) : "",
                   v.comment});
  }
  variables.print(out, "  ");
  out += "Rules\n";
  Table rules;
  rules.add({"Row", "Rule", "Comment"});
  for (const RuleResult& rule : r.rules) {
    auto [text, comment] = split_rule_comment(rule.text);
    rules.add({std::to_string(rule.row), text, comment});
  }
  rules.print(out, "  ");
  return out;
}

std::string format_description_json(const SolveReport& r) {
  Json doc;
  doc["messages"] = r.messages;
  doc["variables"] = variables_json(r, true);
  Json rules = Json::array();
  for (const RuleResult& rule : r.rules) {
    auto [text, comment] = split_rule_comment(rule.text);
    Json j;
    j["row"] = rule.row;
    j["text"] = text;
    j["comment"] = comment;
    rules.push_back(std::move(j));
  }
  doc["rules"] = std::move(rules);
  std::string out;
  write_json(doc, 0, out);
  out += '\n';
  return out;
}

}  // namespace calvox
