/*
 * Pins down how parse_options turns argument lists into an Options value and how read_key_script
 * loads a file. Most tests walk a table of cases: each row's arguments go through the parser, and
 * the resulting fields or the exact error text are compared with the row. A bad command line is
 * reported through the error field, so a case can check the mode next to the message. The last
 * test works on real files in a temporary directory and removes them at the end. The tests share
 * no state.
 */
#include "app/options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace calvox {
namespace {

using Mode = Options::Mode;

// Good command lines for the worksheet, the player, help and version: each row lists the expected
// fields, and the error must stay empty.
TEST(Options, CommandLines) {
  struct Case {
    std::vector<std::string> args;
    // Stands in for the CALVOX_MEMORY value and goes straight to the parser, so the test neither
    // reads nor changes the real environment; nullptr means unset.
    const char* env;
    Mode mode;
    // An empty script is expected both when no script option is given and for --keys with an empty
    // text, so it is the mode that tells the two apart.
    std::string script;
    bool attrs;
    std::optional<std::string> model;
    std::size_t memory;
  };
  // 65536 is the budget expected when neither the option nor the environment sets one. "2k" gives
  // 2 * 1024 = 2048, and --memory 4096 wins over an environment value of 99. Of two plain
  // arguments the first becomes the model. After "--" an argument that starts with dashes is a
  // model too, and --help hides the unknown option behind it.
  const Case cases[] = {
      {{}, nullptr, Mode::kRun, "", false, std::nullopt, 65536},
      {{"loan"}, nullptr, Mode::kRun, "", false, "loan", 65536},
      {{"a.qv", "b.qv"}, nullptr, Mode::kRun, "", false, "a.qv", 65536},
      {{"--play", "s.keys", "--attrs", "m"}, nullptr, Mode::kPlay, "s.keys", true, "m", 65536},
      {{"--play", "-"}, nullptr, Mode::kPlay, "-", false, std::nullopt, 65536},
      {{"--keys", ""}, nullptr, Mode::kKeys, "", false, std::nullopt, 65536},
      {{"--keys=<F9>"}, nullptr, Mode::kKeys, "<F9>", false, std::nullopt, 65536},
      {{"--memory", "4096", "--keys", "x"}, "99", Mode::kKeys, "x", false, std::nullopt, 4096},
      {{"--memory=2k"}, nullptr, Mode::kRun, "", false, std::nullopt, 2048},
      {{}, "1000", Mode::kRun, "", false, std::nullopt, 1000},
      {{"--", "--odd-name"}, nullptr, Mode::kRun, "", false, "--odd-name", 65536},
      {{"--help", "--bogus"}, nullptr, Mode::kHelp, "", false, std::nullopt, 65536},
      {{"--version"}, nullptr, Mode::kVersion, "", false, std::nullopt, 65536},
  };
  for (const Case& c : cases) {
    Options o = parse_options(c.args, c.env);
    // The checks below share their source lines between the rows, so the trace adds the arguments
    // to a failure message to tell which row failed.
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.mode, c.mode);
    EXPECT_EQ(o.script, c.script);
    EXPECT_EQ(o.attrs, c.attrs);
    EXPECT_EQ(o.model, c.model);
    EXPECT_EQ(o.memory, c.memory);
  }
}

// Compares the messages alone; the mode left behind by a bad command line is checked in the solve,
// describe and table tests.
TEST(Options, BadCommandLines) {
  struct Case {
    std::vector<std::string> args;
    const char* env;
    const char* error;
  };
  // A missing value and an empty one get different messages: --play at the end "needs a value",
  // --play with "" "needs a file name". The memory rows sit just past the limit of 1 << 30 =
  // 1073741824: one byte more, and 1048577K, which is 1024 bytes more. The twenty-digit number
  // does not fit in 64 bits and must be refused, not wrapped round. The message names its source,
  // --memory or CALVOX_MEMORY, and quotes the text as typed.
  const Case cases[] = {
      {{"--bogus"}, nullptr, "unknown option '--bogus'"},
      {{"-x"}, nullptr, "unknown option '-x'"},
      {{"--play"}, nullptr, "option --play needs a value"},
      {{"--play", ""}, nullptr, "option --play needs a file name"},
      {{"--keys", "a", "--play", "f"}, nullptr, "only one of --play and --keys may be given"},
      {{"--attrs"}, nullptr, "--attrs needs --play or --keys"},
      {{"--memory", "lots"},
       nullptr,
       "--memory: not a memory size (bytes, or K for kilobytes, at most 1073741824 or 1048576K): "
       "'lots'"},
      {{"--memory", "99999999999999999999"},
       nullptr,
       "--memory: not a memory size (bytes, or K for kilobytes, at most 1073741824 or 1048576K): "
       "'99999999999999999999'"},
      {{"--memory", "1073741825"},
       nullptr,
       "--memory: not a memory size (bytes, or K for kilobytes, at most 1073741824 or 1048576K): "
       "'1073741825'"},
      {{"--memory", "1048577K"},
       nullptr,
       "--memory: not a memory size (bytes, or K for kilobytes, at most 1073741824 or 1048576K): "
       "'1048577K'"},
      {{"--memory"}, nullptr, "option --memory needs a value"},
      {{"--iteration", "newton"}, nullptr, "--iteration: not plain or extended: 'newton'"},
      {{"--iteration"}, nullptr, "option --iteration needs a value"},
      {{},
       "12x",
       "CALVOX_MEMORY: not a memory size (bytes, or K for kilobytes, at most 1073741824 or "
       "1048576K): '12x'"},
  };
  // The whole message is compared, so a change of wording in the parser has to be made in these
  // rows too.
  for (const Case& c : cases)
    EXPECT_EQ(parse_options(c.args, c.env).error, c.error) << testing::PrintToString(c.args);
}

TEST(Options, IterationModeInEveryMode) {
  const struct {
    std::vector<std::string> args;
    Mode mode;
    // nullopt means the option was not given, which has to stay distinct from an explicit plain:
    // only a given value may override the configuration file.
    std::optional<IterationMode> iteration;
  } cases[] = {
      {{"m"}, Mode::kRun, std::nullopt},
      {{"--iteration", "plain", "m"}, Mode::kRun, IterationMode::kPlain},
      {{"--keys", "x", "--iteration=extended"}, Mode::kKeys, IterationMode::kExtended},
      {{"--solve", "m", "--iteration", "plain"}, Mode::kSolve, IterationMode::kPlain},
      {{"--iteration", "extended", "--iteration", "plain", "--table", "m", "--vary", "a=1,2"},
       Mode::kTable,
       IterationMode::kPlain},  // the last one counts
  };
  for (const auto& c : cases) {
    const Options o = parse_options(c.args, nullptr);
    EXPECT_EQ(o.error, "") << testing::PrintToString(c.args);
    EXPECT_EQ(o.mode, c.mode);
    EXPECT_EQ(o.iteration, c.iteration) << testing::PrintToString(c.args);
  }
}

TEST(Options, SolveCommandLines) {
  // "--set=b=" is split twice: the first '=' ends the option name, the next one ends the setting's
  // name and leaves an empty value.
  Options o = parse_options({"--units", "u1", "--solve", "loan", "--set", "a=1+b=2", "--json",
                             "--set=b=", "--units=u2", "--memory", "2k"},
                            nullptr);
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.mode, Mode::kSolve);
  EXPECT_EQ(o.model, "loan");
  EXPECT_TRUE(o.json);
  // A setting is split at its first '=', so "a=1+b=2" is the name a with the value "1+b=2". The
  // kind is left out here, so its default has to equal the kind --set stores.
  EXPECT_EQ(o.settings, (std::vector<Setting>{{"a", "1+b=2"}, {"b", ""}}));
  EXPECT_EQ(o.unit_files, (std::vector<std::string>{"u1", "u2"}));
  EXPECT_EQ(o.memory, 2048u);

  // --units works for the worksheet and the player too.
  o = parse_options({"--units", "u.qv", "m"}, nullptr);
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.mode, Mode::kRun);
  // The unit file does not use up the model: the plain argument after it is still taken as the
  // model, checked next.
  EXPECT_EQ(o.unit_files, std::vector<std::string>{"u.qv"});
  EXPECT_EQ(o.model, "m");

  // An error anywhere on a solve's command line is a solve's error.
  struct Case {
    std::vector<std::string> args;
    // The mode expected although the parse failed.
    Mode mode;
    const char* error;
  };
  // In the first row the unknown option comes before --solve, yet the mode must be kSolve, so an
  // early error may not stop the parser from noticing --solve. The same holds where --solve
  // directly follows a --units that lacks its file name. The last rows name no mode option and
  // stay at kRun.
  const Case cases[] = {
      {{"--bogus", "--solve", "m"}, Mode::kSolve, "unknown option '--bogus'"},
      {{"--solve", "m", "extra"},
       Mode::kSolve,
       "unexpected argument 'extra' (--solve names the model)"},
      {{"--solve"}, Mode::kSolve, "option --solve needs a value"},
      {{"--solve="}, Mode::kSolve, "option --solve needs a file name"},
      {{"--solve", "a", "--solve", "b"}, Mode::kSolve, "option --solve may be given only once"},
      {{"--solve", "m", "--set", "x"}, Mode::kSolve, "--set: not NAME=VALUE: 'x'"},
      {{"--solve", "m", "--set", "=1"}, Mode::kSolve, "--set: not NAME=VALUE: '=1'"},
      {{"--solve", "m", "--keys", "x"},
       Mode::kSolve,
       "--solve cannot be combined with --play or --keys"},
      {{"--solve", "m", "--attrs"}, Mode::kSolve, "--attrs needs --play or --keys"},
      {{"--solve", "m", "--units"}, Mode::kSolve, "option --units needs a value"},
      {{"--units", "--solve"}, Mode::kSolve, "option --solve needs a file name"},
      {{"--units", "--solve=m"}, Mode::kSolve, "option --solve needs a file name"},
      {{"--json"}, Mode::kRun, "option --json needs --solve or --describe"},
      {{"--set", "x=1", "m"}, Mode::kRun, "option --set needs --solve or --table"},
      {{"--units="}, Mode::kRun, "option --units needs a file name"},
  };
  // The assignment replaces the whole Options, so nothing from an earlier row carries over into
  // the next.
  for (const Case& c : cases) {
    o = parse_options(c.args, nullptr);
    EXPECT_EQ(o.error, c.error) << testing::PrintToString(c.args);
    EXPECT_EQ(o.mode, c.mode) << testing::PrintToString(c.args);
  }
}

// --guess and --unit are settings of their own kind, kept in order with
// --set; --describe takes a model and --json; "-" names standard input.
TEST(Options, GuessesUnitsDescribeAndStandardInput) {
  using K = Setting::Kind;
  Options o = parse_options(
      {"--solve", "-", "--set", "p=34", "--guess", "w=3", "--unit=d=ft", "--set", "d=13"}, nullptr);
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.model, "-");
  // The name d appears twice, as a unit and as an input. Both entries are kept, in command-line
  // order and not merged by name.
  EXPECT_EQ(o.settings, (std::vector<Setting>{{"p", "34", K::kInput},
                                              {"w", "3", K::kGuess},
                                              {"d", "ft", K::kUnit},
                                              {"d", "13", K::kInput}}));
  // The same name may have both a guess and a --vary range.
  o = parse_options({"--table", "m", "--guess", "w=1", "--vary", "w=1,3", "--jobs", "0"}, nullptr);
  EXPECT_EQ(o.error, "");
  // Zero is stored as given; the parser does not turn it into a number of cores.
  EXPECT_EQ(o.jobs, 0);
  o = parse_options({"--describe", "m", "--json", "--units", "u"}, nullptr);
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.mode, Mode::kDescribe);
  EXPECT_EQ(o.model, "m");
  EXPECT_TRUE(o.json);
  struct Case {
    std::vector<std::string> args;
    Mode mode;
    const char* error;
  };
  // The message for --unit says NAME=UNIT where --guess says NAME=VALUE. When --describe and
  // --solve are both given, the mode stays with the first.
  const Case cases[] = {
      {{"--solve", "m", "--guess", "w"}, Mode::kSolve, "--guess: not NAME=VALUE: 'w'"},
      {{"--solve", "m", "--unit", "=ft"}, Mode::kSolve, "--unit: not NAME=UNIT: '=ft'"},
      {{"--unit", "d=ft", "m"}, Mode::kRun, "option --unit needs --solve or --table"},
      {{"--describe", "m", "--set", "x=1"},
       Mode::kDescribe,
       "option --set needs --solve or --table"},
      {{"--describe"}, Mode::kDescribe, "option --describe needs a value"},
      {{"--describe", "m", "n"},
       Mode::kDescribe,
       "unexpected argument 'n' (--describe names the model)"},
      {{"--describe", "m", "--solve", "m"},
       Mode::kDescribe,
       "only one of --solve, --table and --describe may be given"},
      {{"--describe", "m", "--play", "k"},
       Mode::kDescribe,
       "--describe cannot be combined with --play or --keys"},
  };
  for (const Case& c : cases) {
    o = parse_options(c.args, nullptr);
    EXPECT_EQ(o.error, c.error) << testing::PrintToString(c.args);
    EXPECT_EQ(o.mode, c.mode) << testing::PrintToString(c.args);
  }
}

TEST(Options, TableCommandLines) {
  // Mixes the "--option value" and "--option=value" spellings and puts a setting ahead of --table,
  // so the order of the options must not matter.
  Options o = parse_options({"--set", "k=2", "--table=kep", "--vary", "t=0:1/5", "--vary=e=0.1,0.2",
                             "--show", "t,E", "--show=r", "--jobs", "8", "--shard", "3/4",
                             "--format", "json", "--plot", "E,nu:t", "--plot-file", "k.svg"},
                            nullptr);
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.mode, Mode::kTable);
  EXPECT_EQ(o.model, "kep");
  EXPECT_EQ(o.settings, (std::vector<Setting>{{"k", "2"}}));
  // The ranges stay text at this stage: "0:1/5" is neither expanded nor checked by the parser.
  // With "--vary=e=0.1,0.2" the second '=' separates the name from the range.
  EXPECT_EQ(o.variations, (std::vector<Variation>{{"t", "0:1/5"}, {"e", "0.1,0.2"}}));
  // Each --show is split at its commas and added to the names before it: "t,E" and then "r" give
  // three names.
  EXPECT_EQ(o.show, (std::vector<std::string>{"t", "E", "r"}));
  EXPECT_EQ(o.jobs, 8);
  // Shards count from 0, so 3/4 is the last of four.
  EXPECT_EQ(o.shard_index, 3);
  EXPECT_EQ(o.shard_count, 4);
  EXPECT_EQ(o.format, "json");
  // The part before the colon is split at commas into the y names, and the part after it is the x
  // name. The logarithmic flags are left at their defaults, since no --plot-log is given.
  EXPECT_EQ(o.plot, (PlotRequest{{"E", "nu"}, "t"}));
  EXPECT_EQ(o.plot_file, "k.svg");
  EXPECT_FALSE(o.chain);
  o = parse_options({"--table", "k", "--vary", "t=1", "--chain"}, nullptr);
  EXPECT_EQ(o.error, "");
  EXPECT_TRUE(o.chain);
  EXPECT_EQ(o.jobs, 1);
  // Without --format the field stays unset instead of becoming "text", so later code can tell a
  // default from a choice.
  EXPECT_EQ(o.format, std::nullopt);

  struct Case {
    std::vector<std::string> args;
    Mode mode;
    const char* error;
  };
  // Several rows probe the edges: 1025 is one above kMaxJobs, "2x" has trailing text, 1/0 breaks K
  // < N, and "a,,b" has an empty name in the middle. Format names are case-sensitive, so "CSV" is
  // refused. With both --table and --solve, the one given first decides the mode. A --chain with
  // --shard 0/2 is refused even though --jobs is at its default of 1.
  const Case cases[] = {
      {{"--table", "k"}, Mode::kTable, "option --table needs --vary NAME=RANGE"},
      {{"--table", "k", "x", "--vary", "t=1"},
       Mode::kTable,
       "unexpected argument 'x' (--table names the model)"},
      {{"--table", "k", "--table", "j"}, Mode::kTable, "option --table may be given only once"},
      {{"--units", "--table", "--vary", "t=1"}, Mode::kTable, "option --table needs a file name"},
      {{"--table", "k", "--solve", "j"},
       Mode::kTable,
       "only one of --solve, --table and --describe may be given"},
      {{"--solve", "k", "--table", "j"},
       Mode::kSolve,
       "only one of --solve, --table and --describe may be given"},
      {{"--table", "k", "--play", "s"},
       Mode::kTable,
       "--table cannot be combined with --play or --keys"},
      {{"--table", "k", "--vary", "=1"}, Mode::kTable, "--vary: not NAME=RANGE: '=1'"},
      {{"--table", "k", "--vary", "t=1", "--show", "a,,b"},
       Mode::kTable,
       "--show: not NAME,...: 'a,,b'"},
      {{"--table", "k", "--vary", "t=1", "--jobs", "1025"},
       Mode::kTable,
       "--jobs: not a number of threads from 0 (one per core) to 1024: '1025'"},
      {{"--table", "k", "--vary", "t=1", "--jobs", "2x"},
       Mode::kTable,
       "--jobs: not a number of threads from 0 (one per core) to 1024: '2x'"},
      {{"--table", "k", "--vary", "t=1", "--shard", "1/0"},
       Mode::kTable,
       "--shard: not K/N with 0 <= K < N: '1/0'"},
      {{"--table", "k", "--vary", "t=1", "--shard", "-1/2"},
       Mode::kTable,
       "--shard: not K/N with 0 <= K < N: '-1/2'"},
      {{"--table", "k", "--vary", "t=1", "--shard", "2"},
       Mode::kTable,
       "--shard: not K/N with 0 <= K < N: '2'"},
      {{"--table", "k", "--vary", "t=1", "--format", "CSV"},
       Mode::kTable,
       "--format: not text, csv or json: 'CSV'"},
      {{"--table", "k", "--vary", "t=1", "--plot", ":t"},
       Mode::kTable,
       "--plot: not Y[,Y2...]:X: ':t'"},
      {{"--table", "k", "--vary", "t=1", "--plot", "E:"},
       Mode::kTable,
       "--plot: not Y[,Y2...]:X: 'E:'"},
      {{"--table", "k", "--vary", "t=1", "--plot", "E:t", "--plot", "r:t"},
       Mode::kTable,
       "option --plot may be given only once"},
      {{"--table", "k", "--vary", "t=1", "--plot-file="},
       Mode::kTable,
       "option --plot-file needs a file name"},
      {{"--table", "k", "--vary", "t=1", "--plot-file", "a.svg"},
       Mode::kTable,
       "option --plot-file needs --plot"},
      {{"--table", "k", "--vary", "t=1", "--chain", "--shard", "0/2"},
       Mode::kTable,
       "--chain solves the rows in order, one after the other: it cannot be combined with "
       "--jobs above 1 or with --shard"},
      {{"--table", "k", "--vary", "t=1", "--json"},
       Mode::kTable,
       "option --json needs --solve or --describe (a table takes --format json)"},
      {{"--solve", "k", "--vary", "t=1"}, Mode::kSolve, "option --vary needs --table"},
      {{"--chain"}, Mode::kRun, "option --chain needs --table"},
  };
  for (const Case& c : cases) {
    o = parse_options(c.args, nullptr);
    EXPECT_EQ(o.error, c.error) << testing::PrintToString(c.args);
    EXPECT_EQ(o.mode, c.mode) << testing::PrintToString(c.args);
  }
}

// A key script is read whole; a missing file, a directory and a script
// past the limit are refused with the reason.
TEST(Options, ReadKeyScript) {
  // mkdtemp writes the unique name over the six X's, so this has to be a writable array and not a
  // pointer to a literal.
  char dir[] = "/tmp/calvox_script_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/keys";
  std::FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const std::string big(10000, 'x');  // more than one read
  std::fputs((big + "<Enter>").c_str(), f);
  // Closing flushes the buffered bytes; without it the read below could see a shorter file.
  std::fclose(f);

  // Starts with other content to show that a read replaces the text and does not append to it.
  std::string text = "replaced";
  EXPECT_EQ(read_key_script(file, text), "");
  EXPECT_EQ(text, big + "<Enter>");
  text.clear();
  // A name inside the directory just created, so no such file can exist.
  const std::string missing = std::string(dir) + "/missing";
  EXPECT_EQ(read_key_script(missing, text),
            "cannot read key script '" + missing + "': No such file or directory");
  // On Linux a directory can be opened for reading and fails only when it is read, so the reason
  // has to come from the read as well as from the open.
  EXPECT_EQ(read_key_script(dir, text),
            "cannot read key script '" + std::string(dir) + "': Is a directory");

  // The longest script is read; one byte more is refused.
  f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // Exactly 4 << 20 = 4194304 bytes, the largest size still accepted.
  const std::string longest(kMaxKeyScriptBytes, 'y');
  std::fwrite(longest.data(), 1, longest.size(), f);
  std::fclose(f);
  EXPECT_EQ(read_key_script(file, text), "");
  EXPECT_EQ(text.size(), kMaxKeyScriptBytes);
  // Appending one byte makes 4194305, the smallest size that is refused.
  f = std::fopen(file.c_str(), "ab");
  std::fputc('y', f);
  std::fclose(f);
  EXPECT_EQ(read_key_script(file, text), "key script '" + file +
                                             "' is longer than 4194304 bytes (4 MiB), the most a "
                                             "key script may have");
  // The text still held the 4194304 bytes of the read before, so a refusal must clear it and not
  // leave old or partial content.
  EXPECT_EQ(text, "");

  // The file goes first, because rmdir removes only an empty directory.
  std::remove(file.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace calvox
