/*
 * Runs run_solve() end to end on small storage files that each test writes, after making a
 * WorkDir, and checks the SolveReport it gets back. write_model() supplies the common model and a
 * separate unit file, so a test chooses through the request whether a conversion from C to K is
 * known. The checks cover solved values and their display, rule states, the wording of failures,
 * and solves running on several threads at once.
 */
#include "app/solve_run.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "storage/storage_test_world.h"

namespace calvox {
namespace {

using testing::crlf;
using testing::WorkDir;
using testing::write_file;
using State = VariableResult::State;
using Outcome = SolveReport::Outcome;

// Temperatures: t is typed in C, calculated in K; k = t, f from k.
void write_model() {
  // No unit section here: t is stored as 300 K and shown in C, so its display depends on c.qv
  // being named in the request. f starts from the guess 1, not from an input.
  write_file("temp.qv",
             crlf({"QV!2", "=v", "#1",           ":n",     "t",  ":v",    "300", ":s", "i",
                   ":u",   "K",  ":d",           "C",      "#2", ":n",    "k",   ":u", "K",
                   ":d",   "K",  ":c",           "kelvin", "#3", ":n",    "f",   ":s", "g",
                   ":f",   "1",  "=r",           "#1",     ":r", "k = t", "#2",  ":r", "f * 2 = k",
                   "#3",   ":r", "\" a comment", ":s",     "C"}));
  write_file("c.qv", crlf({"QV!2", "=u", "#1", ":f", "C", ":t", "K", ":a", "273.15"}));
}

// The reference points into the report, so a caller passing a temporary report must copy what it
// needs within the same expression. An unknown name fails the test without ending it.
const VariableResult& variable(const SolveReport& r, std::string_view name) {
  for (const VariableResult& v : r.variables)
    if (v.name == name) return v;
  static const VariableResult none;
  ADD_FAILURE() << "no variable " << name;
  return none;
}

TEST(SolveRun, LoadsMergesSetsAndSolves) {
  WorkDir dir;
  write_model();
  // The setting is an expression, read in the display unit: 10*2 gives 20 C, which is 20 + 273.15
  // = 293.15 K in the rules.
  SolveReport r = run_solve({"temp", {"c"}, {{"t", "10*2"}}});
  ASSERT_EQ(r.outcome, Outcome::kSolved) << r.error;
  EXPECT_EQ(r.exit_status(), 0);
  EXPECT_TRUE(r.messages.empty());
  const VariableResult& t = variable(r, "t");
  EXPECT_EQ(t.state, State::kInput);
  EXPECT_EQ(t.number, 20.0);  // typed in C
  EXPECT_EQ(t.value_unit, "C");
  EXPECT_EQ(t.text, "20");
  const VariableResult& k = variable(r, "k");
  EXPECT_EQ(k.state, State::kOutput);
  EXPECT_DOUBLE_EQ(*k.number, 293.15);
  EXPECT_EQ(k.comment, "kelvin");
  // A guess set on the command line becomes an input: the rule then checks it.
  // Here f = 5 makes f * 2 = k inconsistent.
  SolveReport guess_input = run_solve({"temp", {"c"}, {{"f", "5"}}});
  EXPECT_EQ(variable(guess_input, "f").state, State::kInput);
  EXPECT_EQ(guess_input.outcome, Outcome::kStopped);
  // t keeps its stored 300 K, so k = 300 while f * 2 = 10: row 2 cannot hold.
  EXPECT_EQ(guess_input.unsettled_rules(), std::vector<int>{2});

  ASSERT_EQ(r.rules.size(), 3u);
  // Rows count from 1 and the vector from 0, so rules[1] is row 2.
  EXPECT_EQ(r.rules[1].row, 2);
  EXPECT_EQ(r.rules[1].status_text, "  Satisfied");
  EXPECT_EQ(r.rules[2].status_text, "  Comment");
}

TEST(SolveRun, WithoutTheUnitFileTheDisplayUnitHasNoConversion) {
  WorkDir dir;
  write_model();
  SolveReport r = run_solve({"temp.qv", {}, {}});
  const VariableResult& t = variable(r, "t");
  // With no way from K to C, the stored number is shown behind a question mark and value_unit
  // stays K.
  EXPECT_EQ(t.text, "?300");
  EXPECT_EQ(t.number, 300.0);
  EXPECT_EQ(t.value_unit, "K");
  // The guess gives f; the iteration solves f * 2 = k.
  EXPECT_EQ(variable(r, "f").state, State::kOutput);
  EXPECT_DOUBLE_EQ(*variable(r, "f").number, 150.0);
}

TEST(SolveRun, FailuresSayWhy) {
  WorkDir dir;
  write_model();
  write_file("junk.qv", "hello\r\n");
  write_file("parse.qv", crlf({"QV!2", "=v", "#1", ":n", "x", ":v", "1", ":s", "i", "#2", ":n", "y",
                               "=r", "#1", ":r", "x = (1"}));
  struct Case {
    SolveRequest request;
    Outcome outcome;
    std::string error;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {{"none.qv", {}, {}},
       Outcome::kUnreadable,
       "none.qv: File Does Not Exist",
       {"none.qv: File Does Not Exist"}},
      {{"temp", {"junk.qv"}, {}},
       Outcome::kUnreadable,
       "junk.qv:1: Not a valid storage file",
       {"junk.qv:1: Not a valid storage file"}},
      {{"temp", {}, {{"q", "1"}}}, Outcome::kBadSetting, "--set q=1: no variable named 'q'", {}},
      {{"temp", {}, {{"t", "2*"}}}, Outcome::kBadSetting, "--set t=2*: Missing operand", {}},
      {{"parse.qv", {}, {}},
       Outcome::kNotSolved,
       "",
       {"parse.qv:16: RULE SHEET row 1: 'x = (1' kept as text: it does not compile",
        "parse.qv: Warning: parser errors detected during loading"}},
      {{"temp", {}, {}, 200},
       Outcome::kUnreadable,
       "temp.qv:29: Incomplete load: VARIABLE SHEET",
       {"temp.qv:29: Incomplete load: VARIABLE SHEET"}},
      {{"temp", {}, {}, 10},
       Outcome::kNoInstance,
       "the memory budget of 10 bytes is too small even for an empty model (--memory or "
       "CALVOX_MEMORY; the default is 65536)",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.model);
    const SolveReport r = run_solve(c.request);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.messages, c.messages);
  }
  const SolveReport unparsed = run_solve({"parse.qv", {}, {}});
  EXPECT_EQ(unparsed.rules.at(0).status_text, "% Unparsed");
  // The rule that stayed text computes nothing: x is an input, and y is left without a value.
  EXPECT_EQ(unparsed.unknowns(), std::vector<std::string>{"y"});
  EXPECT_EQ(unparsed.exit_status(), 1);
}

// Instances share nothing: solves on several threads give what they give
// one after another.
TEST(SolveRun, InstancesRunSideBySide) {
  WorkDir dir;
  write_model();
  auto request = [](int i) { return SolveRequest{"temp", {"c"}, {{"t", std::to_string(i * 7)}}}; };
  std::vector<double> alone;
  for (int i = 0; i < 8; ++i) alone.push_back(*variable(run_solve(request(i)), "f").number);
  // Sized before the threads start, so each one writes an element of its own and no lock is
  // needed.
  std::vector<double> together(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      // Five rounds make the solves overlap more; the last round's number is the one compared.
      for (int round = 0; round < 5; ++round)
        together[static_cast<std::size_t>(i)] = *variable(run_solve(request(i)), "f").number;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(together, alone);
  // Request 2 sets t to 14 C, so k = 287.15 and f = 143.575.
  EXPECT_DOUBLE_EQ(alone[2], (14 + 273.15) / 2);
}

}  // namespace
}  // namespace calvox
