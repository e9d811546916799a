#include "app/solve_command.h"

#include <string>

namespace calvox {

namespace {

void append_count(TextBuffer& text, std::size_t n, std::string_view one, std::string_view many) {
  text.append(std::to_string(n));
  text.append(n == 1 ? one : many);
}

}  // namespace

bool SolveCommand::sheet_has_guess() const {
  const int count = model_.variable_count();
  for (int i = 0; i < count; ++i)
    if (const VariableRecord* v = model_.variable(i); v && v->cell.state == kGuess) return true;
  return false;
}

bool SolveCommand::sheet_has_unknown_with_first_guess() const {
  const int count = model_.variable_count();
  for (int i = 0; i < count; ++i)
    if (const VariableRecord* v = model_.variable(i);
        v && v->cell.state >= kUnknown && v->first_guess())
      return true;
  return false;
}

void SolveCommand::keep_last_values() {
  const int count = model_.variable_count();
  last_values_.assign(static_cast<std::size_t>(count), std::nullopt);
  for (int i = 0; i < count; ++i)
    if (const VariableRecord* v = model_.variable(i);
        v && is_output(v->cell) && is_numeric(v->cell.value))
      last_values_[static_cast<std::size_t>(i)] = v->cell.value;
}

void SolveCommand::show_with_names(TextBuffer& text, int number,
                                   const std::vector<VariableRecord*>& names, bool error) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text.append(", ");
    text.append(variables_.names().name_text(names[i]->name));
  }
  if (error) {
    message_.set_shown_message(number);
    message_.show_error(TextRef(text.view()));
  } else {
    message_.show_notice(TextRef(text.view()), number);
  }
}

void SolveCommand::pend(int number, const std::vector<VariableRecord*>& names, bool error) {
  pending_number_ = number;
  pending_names_ = names;
  pending_error_ = error;
}

std::optional<bool> SolveCommand::solve_with_automatic_guesses() {
  AutoGuess search(iterative_.direct(), model_, variables_);
  const AutoGuessPlan plan = search.plan(last_values_);
  using Kind = AutoGuessPlan::Kind;
  if (plan.kind == Kind::kNothingLeft || plan.kind == Kind::kUserGuesses) return std::nullopt;
  if (plan.kind == Kind::kBreak) return false;

  // The blocks that are not square, after the others are solved.
  auto report_not_square = [&] {
    if (plan.unknowns_left.empty()) return false;
    const std::size_t rules = static_cast<std::size_t>(plan.rules_left);
    const std::size_t unknowns = plan.unknowns_left.size();
    pending_.empty();
    append_count(pending_, rules, " rule left for ", " rules left for ");
    append_count(pending_, unknowns, " unknown", " unknowns");
    int number = Msg::kTooFewRules;
    if (rules < unknowns && unknowns - rules == 1) {
      append_message(pending_, Msg::kTooFewRules);
    } else if (rules < unknowns) {
      pending_.append(": give values to " + std::to_string(unknowns - rules) + " of ");
    } else if (rules - unknowns == 1) {
      number = Msg::kTooManyRules;
      append_message(pending_, Msg::kTooManyRules);
    } else {
      number = Msg::kTooManyRules;
      pending_.append(": " + std::to_string(rules - unknowns) + " rules too many for ");
    }
    pend(number, plan.unknowns_left, false);
    return true;
  };

  if (plan.kind == Kind::kNoTear) {
    set_to_message(pending_, Msg::kNoAutomaticGuesses);
    pend(Msg::kNoAutomaticGuesses, plan.untorn, false);
    return std::nullopt;
  }
  if (plan.kind == Kind::kNotSquare) {
    report_not_square();
    return std::nullopt;
  }

  // The chosen variables become guesses at their starts.
  std::vector<double> before;
  for (std::size_t i = 0; i < plan.guesses.size(); ++i) {
    ValueCell& cell = plan.guesses[i]->cell;
    before.push_back(cell.value);
    cell.state = kGuess;
    cell.value = plan.starts[i];
  }
  const bool solved = iterative_.iterative_solve();
  std::vector<std::string>& names = iterative_.report.automatic_guesses;
  names.clear();
  for (const VariableRecord* v : plan.guesses)
    names.emplace_back(variables_.names().name_text(v->name));
  if (solved) {
    if (!report_not_square()) {
      set_to_message(pending_, Msg::kSolvedByIteration);
      pend(Msg::kSolvedByIteration, plan.guesses, false);
    }
    return true;
  }
  // Back to what the direct solve left: the chosen variables unknown again
  // (after a break, nothing computed, as after any break).
  for (std::size_t i = 0; i < plan.guesses.size(); ++i) {
    plan.guesses[i]->cell.state = kUnknown;
    plan.guesses[i]->cell.value = before[i];
  }
  iterative_.report.can_go_on = false;  // solving again starts afresh
  DirectSolver& direct = iterative_.direct();
  if (direct.break_requested()) {
    direct.reset_rules();
    return false;
  }
  direct.direct_solve();
  set_to_message(pending_, Msg::kNoSolutionByIteration);
  pend(Msg::kNoSolutionByIteration, plan.guesses, true);
  return false;
}

bool SolveCommand::solve() {
  iterative_.solving = show_progress;
  iterative_.clear_report();
  pending_number_ = Msg::kNone;
  const bool extended = iterative_.mode == IterationMode::kExtended;
  // The reset below leaves guesses alone. With a guess on the sheet the
  // Iterative Solver alone runs, and no automatic guesses are chosen: the
  // last outputs are kept only for those.
  const bool has_guess = sheet_has_guess();
  if (extended && !has_guess) keep_last_values();
  // Every variable, on the sheet or not: inputs marked overdefined become
  // plain inputs again, outputs and errors become unknown.
  variables_.reset_all();
  bool solved;
  if (has_guess) {
    solved = iterative_.iterative_solve();
  } else {
    iterative_.show_solver_message();
    screen_.refresh();
    solved = iterative_.direct().direct_solve();
    std::optional<bool> automatic;
    if (solved && extended) automatic = solve_with_automatic_guesses();
    if (automatic)
      solved = *automatic;
    else if (sheet_has_unknown_with_first_guess())
      solved = iterative_.iterative_solve();
  }
  iterative_.solving = false;
  if (solved) {
    solve_needed_ = false;
  } else {
    solve_needed_ = true;
    keyboard_.acknowledge_break();
    keyboard_.flush_typeahead();
  }
  // Guesses the user did not choose are named when their iteration failed
  // (how it ended is in the iteration's record); any other failed iteration
  // says why it ended where it can; otherwise the message of the automatic
  // guesses, if any, or the error beep.
  if (pending_number_ == Msg::kNoSolutionByIteration) {
    show_with_names(pending_, pending_number_, pending_names_, pending_error_);
  } else if (!solved && explain_failure && explain_failure()) {
  } else if (pending_number_ != Msg::kNone) {
    show_with_names(pending_, pending_number_, pending_names_, pending_error_);
  } else if (!solved) {
    screen_.error_beep();
  }
  return solved;
}

}  // namespace calvox
