/*
 * Turns the argument list into one Options value, and reads the key script that --play names. The
 * whole list is first searched for a batch option, then walked once from left to right, with small
 * helpers that convert a value and answer true or false while the caller words the message. The
 * first refused argument ends the walk with the error text set. Checks that involve several
 * options wait until the walk is over, because options may come in any order.
 */
#include "app/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/memory.h"

namespace calvox {

// The paragraph from "Keys:" to the next blank line is compared with kMainKeys by a test: each
// name in the table must stand there as a word, and each function key named there must be in the
// table. The numbers in this text are plain literals that do not follow the constants, so a
// changed limit or default has to be changed here too.
const char kUsage[] =
    "Usage: calvox [OPTIONS] [MODEL]\n"
    "       calvox --solve MODEL [--set NAME=VALUE]... [--units FILE]... [--json]\n"
    "       calvox --table MODEL --vary NAME=RANGE... [--set NAME=VALUE]... [...]\n"
    "       calvox --describe MODEL [--units FILE]... [--json]\n"
    "An equation-solving worksheet for the text terminal.\n"
    "\n"
    "  MODEL               the model file to load at start-up (\".QV\" is added\n"
    "                      when the name has no extension)\n"
    "  --units FILE        merge the unit file FILE after the model, as F3 on it\n"
    "                      would (may be given more than once); a name without\n"
    "                      \"/\" that is not in the working directory is taken\n"
    "                      from the unit library (--units length)\n"
    "  --solve MODEL       load MODEL, solve it without a terminal and print the\n"
    "                      variables, the rules and the outcome (MODEL \"-\": standard\n"
    "                      input; a name without extension is NAME.QV when that\n"
    "                      exists, else NAME)\n"
    "  --set NAME=VALUE    with --solve or --table: type VALUE (an expression, in\n"
    "                      the display unit) into the Input field of variable NAME\n"
    "  --guess NAME=VALUE  the same, then G: NAME is a guess starting at VALUE\n"
    "                      (--vary NAME then varies the guess's start)\n"
    "  --unit NAME=UNIT    with --solve or --table: type UNIT into the Unit field\n"
    "                      of NAME: its values are shown in UNIT\n"
    "  --describe MODEL    print the variables and the rules of MODEL without\n"
    "                      solving it\n"
    "  --json              with --solve or --describe: print one JSON document\n"
    "                      instead\n"
    "  --play FILE         type the keys of the key script FILE (\"-\": standard\n"
    "                      input, at most 4 MiB) without a terminal and print\n"
    "                      the screen\n"
    "  --keys TEXT         the same with the key script given as TEXT\n"
    "  --attrs             with --play or --keys, also print the attribute bytes\n"
    "  --memory BYTES      the memory budget for model data (default 65536, at\n"
    "                      most 1073741824; a suffix K means kilobytes); also\n"
    "                      CALVOX_MEMORY\n"
    "  --iteration MODE    extended (the default: Newton, then polishing and\n"
    "                      globally convergent methods where Newton stops) or\n"
    "                      plain (Newton alone, at most 10 iterations); wins\n"
    "                      over the I line of CALVOX.CFG\n"
    "  --help              show this text\n"
    "  --version           show the version\n"
    "\n"
    "Tables: --table MODEL solves MODEL once per row and prints one line per row:\n"
    "its number (rows count from 1), the shown values and the outcome. Each row\n"
    "starts from the model as loaded with the --set values, types its values of\n"
    "the varied variables in (in the display unit, as --set does) and solves.\n"
    "  --vary NAME=RANGE   vary NAME over RANGE: a list V1,V2,... of values,\n"
    "                      FROM:TO:STEP or FROM:TO/COUNT (COUNT evenly spaced\n"
    "                      values, both ends included); FROM, TO and STEP may\n"
    "                      be expressions. Value i is FROM + i*STEP, and TO is\n"
    "                      the last value when a step lands within 1e-9 steps\n"
    "                      of it. Several --vary give every combination, the\n"
    "                      first varying slowest\n"
    "  --show NAME,...     the columns (default: every variable)\n"
    "  --chain             start each row's guesses from the previous row's\n"
    "                      solution (rows are then solved in order)\n"
    "  --jobs N            solve the rows on N threads (the same output); 0: one\n"
    "                      per core the process may run on\n"
    "  --shard K/N         solve only the rows whose number modulo N is K\n"
    "  --format FORMAT     text (the default on a terminal), csv (the default\n"
    "                      otherwise) or json; values at full precision\n"
    "  --plot Y,...:X      after the table, chart the variables Y,... against X\n"
    "                      (on standard error with csv and json)\n"
    "  --plot-log AXES     logarithmic axes: x, y or xy (values that are not\n"
    "                      positive are left out)\n"
    "  --plot-file FILE    also write the chart as SVG to FILE\n"
    "A row not solved shows its varied values and why in its outcome (\"not\n"
    "solved: rule 4: SQRT: Argument error\"). Ctrl-C or Ctrl-\\ stops a table; the\n"
    "rows not solved by then are printed as interrupted, with their varied\n"
    "values, and the exit status is 128 plus the signal's number.\n"
    "\n"
    "Exit status of --solve: 0 solved, every rule satisfied; 1 a rule not\n"
    "satisfied or failed, or an unknown left; 2 the model cannot be read;\n"
    "3 a bad command line. Of --table: 0 every row solved, 1 a row not solved,\n"
    "2 and 3 as --solve. Of --describe: 0, or 2 and 3 as --solve.\n"
    "\n"
    "Keys: F1 or ? Help, F2 Cancel, F3 Load, F4 Save, F5 or Ctrl-E Edit, F6 one\n"
    "window, F9 or ! Solve, / Commands, = Sheets, ; switch windows, > and < open\n"
    "and leave a variable's subsheet, Ins insert a row, Ctrl-L redraw. Ctrl-\\ is\n"
    "the break key (Cancel; it also stops a long computation).\n"
    "\n"
    "Key scripts: every character is a key press; <Enter>, <Esc>, <Tab>,\n"
    "<BackTab>, <Bksp>, <Del>, <Ins>, <Up>, <Down>, <Left>, <Right>, <Home>,\n"
    "<End>, <PgUp>, <PgDn>, <F1>..<F10>, <Break>, <Ctrl-A>..<Ctrl-Z>, <Ctrl-2>,\n"
    "<Alt-X> and <lt> are named keys; <dump> prints the screen. Line breaks are\n"
    "ignored.\n"
    "\n"
    "Environment: CALVOX_MEMORY (memory budget), CALVOX_PRINTER (the print\n"
    "file, default LPT1.PRN), NO_COLOR (monochrome), CALVOX_KEY_LOG (a file that\n"
    "receives the code of every key event).\n"
    "\n"
    "See calvox(1) for the whole manual.\n";

// CALVOX_VERSION must be defined as a string literal, because the next constant joins it with its
// neighbours at compile time.
const char kVersion[] = CALVOX_VERSION;
const char kVersionText[] = "calvox " CALVOX_VERSION "\n";

namespace {

// What a refused memory size should have been.
constexpr const char* kMemorySizeRule =
    "not a memory size (bytes, or K for kilobytes, at most 1073741824 or 1048576K)";
// The message above spells the limit out, so changing the constant stops the build until the
// wording is changed as well. Both figures in it are the same size: 1048576 * 1024 = 1073741824.
static_assert(kMaxMemoryBudget == 1073741824);

// Reads decimal digits with an optional k or K at the end: "64K" gives 64 * 1024 = 65536. `out` is
// written only on success, so a refused text leaves the caller's earlier budget in place. Signs,
// blanks and a lone "K" are refused, while "0" is accepted.
bool parse_memory(const std::string& text, std::size_t& out) {
  if (text.empty()) return false;
  std::size_t value = 0, i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<std::size_t>(text[i] - '0');
    // Testing after each digit keeps the value small however long the text is. If the test came
    // only after the loop, a long row of digits could wrap around to a small number and be
    // accepted.
    if (value > kMaxMemoryBudget) return false;
  }
  if (i == 0) return false;
  if (i + 1 == text.size() && (text[i] == 'k' || text[i] == 'K')) {
    value *= 1024;
    ++i;
  }
  // The limit is tested again because the suffix multiplies: "2097152K" passes the digit loop but
  // comes to 2147483648. The position test refuses anything left over, such as the B of "64KB".
  if (i != text.size() || value > kMaxMemoryBudget) return false;
  out = value;
  return true;
}

// Splits at the first '=', so the value may hold further ones: "x=a=b" gives the name "x" and the
// value "a=b". An empty name is refused, an empty value is not. --vary uses this as well, with its
// range as the value.
bool parse_setting(const std::string& text, Setting& out) {
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  out.name = text.substr(0, eq);
  out.value = text.substr(eq + 1);
  return true;
}

// A whole number from `low` to `high`, digits only.
bool parse_count(const std::string& text, std::int64_t low, std::int64_t high, std::int64_t& out) {
  // At most 18 digits are taken, and the largest such number, 999999999999999999, fits in 64 bits,
  // so the loop below needs no overflow test. Leading zeros count towards the 18.
  if (text.empty() || text.size() > 18) return false;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < low || value > high) return false;
  out = value;
  return true;
}

// NAME,NAME,...: false when a name is empty.
bool parse_names(const std::string& text, std::vector<std::string>& out) {
  std::size_t start = 0;
  for (;;) {
    // Clamping "not found" to the length lets the last name go through the same steps as the
    // others. A comma at the end, as in "a,", leads to one more round with an empty name, which is
    // refused.
    const std::size_t comma = std::min(text.find(',', start), text.size());
    std::string name = text.substr(start, comma - start);
    if (name.find_first_not_of(' ') == std::string::npos) return false;
    // Names keep the blanks around them. They are appended as they are found, so `out` may already
    // hold the first names when a later one is refused.
    out.push_back(std::move(name));
    if (comma == text.size()) return true;
    start = comma + 1;
  }
}

// Splits at the last colon: "a,b:t" charts a and b against t. Neither side may be blank.
bool parse_plot(const std::string& text, PlotRequest& out) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  out.x = text.substr(colon + 1);
  if (out.x.find_first_not_of(' ') == std::string::npos) return false;
  return parse_names(text.substr(0, colon), out.y);
}

// --solve or --table anywhere among the options makes the whole command
// line a solve or a table, so that its errors are reported as theirs.
Options::Mode batch_mode(const std::vector<std::string>& args) {
  // The first batch option found decides the mode. The longer form is compared with its '='
  // included, so that a longer option name with the same beginning does not match.
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "--solve" || arg.rfind("--solve=", 0) == 0) return Options::Mode::kSolve;
    if (arg == "--table" || arg.rfind("--table=", 0) == 0) return Options::Mode::kTable;
    if (arg == "--describe" || arg.rfind("--describe=", 0) == 0) return Options::Mode::kDescribe;
  }
  return Options::Mode::kRun;
}

}  // namespace

// Returns at the first error with what was read so far, so a caller has to look at `error` before
// using the other fields. --help and --version also return at once: a mistake before them is
// reported, one after them is not noticed.
Options parse_options(const std::vector<std::string>& args, const char* env_memory) {
  Options o;
  o.memory = Memory::kDefaultBudget;
  const Options::Mode batch = batch_mode(args);
  const bool solving = batch == Options::Mode::kSolve;
  const bool tabling = batch == Options::Mode::kTable;
  const bool describing = batch == Options::Mode::kDescribe;
  // The mode is set before any error can be returned, because main() reads it even then: a bad
  // command line ends with status 3 in a batch mode and 2 otherwise.
  if (batch != Options::Mode::kRun) o.mode = batch;
  const char* batch_option = solving ? "--solve" : tabling ? "--table" : "--describe";
  // An unset or empty variable keeps the default budget. A --memory option is read later into the
  // same field and so wins over the environment.
  if (env_memory && *env_memory && !parse_memory(env_memory, o.memory)) {
    o.error =
        "CALVOX_MEMORY: " + std::string(kMemorySizeRule) + ": '" + std::string(env_memory) + "'";
    return o;
  }
  bool options_done = false;
  bool have_model = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A copy, because the part from '=' on is cut off below.
    std::string arg = args[i];
    // A lone "-" and an empty argument count as plain arguments, as does everything after "--".
    // The batch modes refuse them here, since their model is the value of the batch option itself.
    if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
      if (solving || tabling || describing) {
        o.error = "unexpected argument '" + arg + "' (" + batch_option + " names the model)";
        return o;
      }
      if (!o.model) o.model = arg;  // further arguments are ignored
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    std::string value;
    bool inline_value = false;
    // Only arguments starting with "--" are split, and only at the first '='. "--set=a=2" becomes
    // the option "--set" with the value "a=2", which parse_setting later splits into a and 2.
    if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      inline_value = true;
    }
    // Gives the value after '=' or else consumes the next argument by moving `i` on. That argument
    // is taken whatever it looks like, which is how "--solve -" gets its "-". An inline value may
    // be empty ("--units="), so branches that need a name test for that themselves.
    auto take_value = [&](std::string& into) {
      if (inline_value) {
        into = value;
        return true;
      }
      if (i + 1 >= args.size()) {
        o.error = "option " + arg + " needs a value";
        return false;
      }
      into = args[++i];
      return true;
    };
    // The second test also refuses the same option given twice, because the first one has already
    // changed the mode.
    auto set_mode = [&](Options::Mode m) {
      if (solving || tabling || describing) {
        o.error = std::string(batch_option) + " cannot be combined with --play or --keys";
        return false;
      }
      if (o.mode == Options::Mode::kPlay || o.mode == Options::Mode::kKeys) {
        o.error = "only one of --play and --keys may be given";
        return false;
      }
      o.mode = m;
      return true;
    };
    // Sets the error as well as answering, so callers only have to return. They ask this before
    // take_value, so that a misplaced option is reported as misplaced and not as lacking a value.
    auto needs_table = [&] {
      if (!tabling) o.error = "option " + arg + " needs --table";
      return tabling;
    };
    auto needs_either = [&] {
      if (!solving && !tabling) o.error = "option " + arg + " needs --solve or --table";
      return solving || tabling;
    };
    if (arg == "--help" || arg == "-h") {
      // Replaces a batch mode set earlier and skips the checks after the loop, so "--table m
      // --help" shows the help although --vary is not given.
      o.mode = Options::Mode::kHelp;
      return o;
    }
    if (arg == "--version") {
      o.mode = Options::Mode::kVersion;
      return o;
    }
    if (arg == "--play" || arg == "--keys") {
      if (!set_mode(arg == "--play" ? Options::Mode::kPlay : Options::Mode::kKeys) ||
          !take_value(o.script))
        return o;
      // Only --play needs a text here: an empty script is accepted from --keys.
      if (o.mode == Options::Mode::kPlay && o.script.empty()) {
        o.error = "option --play needs a file name";
        return o;
      }
    } else if (arg == "--solve" || arg == "--table" || arg == "--describe") {
      // batch_option is the one found first by the search, so a different one here is a second
      // batch option.
      if (arg != batch_option) {
        o.error = "only one of --solve, --table and --describe may be given";
        return o;
      }
      std::string model;
      if (!take_value(model)) return o;
      if (model.empty() || have_model) {
        o.error = model.empty() ? "option " + arg + " needs a file name"
                                : "option " + arg + " may be given only once";
        return o;
      }
      have_model = true;
      o.model = model;
    } else if (arg == "--set" || arg == "--guess" || arg == "--unit") {
      std::string text;
      Setting setting;
      setting.kind = arg == "--set"     ? Setting::Kind::kInput
                     : arg == "--guess" ? Setting::Kind::kGuess
                                        : Setting::Kind::kUnit;
      if (!needs_either() || !take_value(text)) return o;
      if (!parse_setting(text, setting)) {
        o.error =
            arg + ": not " + (arg == "--unit" ? "NAME=UNIT" : "NAME=VALUE") + ": '" + text + "'";
        return o;
      }
      // Inputs, guesses and units share one list, which keeps them in the order of the command
      // line.
      o.settings.push_back(std::move(setting));
    } else if (arg == "--json" && !inline_value) {
      if (tabling) {
        o.error = "option --json needs --solve or --describe (a table takes --format json)";
        return o;
      }
      if (!solving && !describing) {
        o.error = "option --json needs --solve or --describe";
        return o;
      }
      o.json = true;
    } else if (arg == "--vary") {
      std::string text;
      Setting setting;
      if (!needs_table() || !take_value(text)) return o;
      if (!parse_setting(text, setting)) {
        o.error = "--vary: not NAME=RANGE: '" + text + "'";
        return o;
      }
      // Only the form NAME=RANGE has been checked at this point; the range is passed on as text.
      o.variations.push_back({std::move(setting.name), std::move(setting.value)});
    } else if (arg == "--show") {
      std::string text;
      if (!needs_table() || !take_value(text)) return o;
      // Names are added to those of an earlier --show, so "--show a --show b" asks for both
      // columns.
      if (!parse_names(text, o.show)) {
        o.error = "--show: not NAME,...: '" + text + "'";
        return o;
      }
    } else if (arg == "--chain" && !inline_value) {
      if (!needs_table()) return o;
      o.chain = true;
    } else if (arg == "--jobs") {
      std::string text;
      std::int64_t jobs = 0;
      if (!needs_table() || !take_value(text)) return o;
      if (!parse_count(text, 0, kMaxJobs, jobs)) {
        o.error = "--jobs: not a number of threads from 0 (one per core) to " +
                  std::to_string(kMaxJobs) + ": '" + text + "'";
        return o;
      }
      // Zero is stored as it is; table() in main.cpp replaces it with the number of usable cores.
      o.jobs = static_cast<int>(jobs);
    } else if (arg == "--shard") {
      std::string text;
      if (!needs_table() || !take_value(text)) return o;
      const std::size_t slash = text.find('/');
      std::int64_t k = 0, n = 0;
      // N is read first because it bounds K: with "3/4" n is 4 and k may be 0 to 3, so "4/4" is
      // refused. When N is refused, K is not looked at.
      if (slash == std::string::npos || !parse_count(text.substr(slash + 1), 1, kMaxTableRows, n) ||
          !parse_count(text.substr(0, slash), 0, n - 1, k)) {
        o.error = "--shard: not K/N with 0 <= K < N: '" + text + "'";
        return o;
      }
      o.shard_index = k;
      o.shard_count = n;
    } else if (arg == "--format") {
      std::string text;
      if (!needs_table() || !take_value(text)) return o;
      if (text != "text" && text != "csv" && text != "json") {
        o.error = "--format: not text, csv or json: '" + text + "'";
        return o;
      }
      o.format = text;
    } else if (arg == "--plot") {
      std::string text;
      PlotRequest plot;
      if (!needs_table() || !take_value(text)) return o;
      if (o.plot) {
        o.error = "option --plot may be given only once";
        return o;
      }
      if (!parse_plot(text, plot)) {
        o.error = "--plot: not Y[,Y2...]:X: '" + text + "'";
        return o;
      }
      // The axes are filled in after the loop, as --plot-log may stand on either side of --plot.
      o.plot = std::move(plot);
    } else if (arg == "--plot-log") {
      std::string axes;
      if (!needs_table() || !take_value(axes)) return o;
      if (axes != "x" && axes != "y" && axes != "xy") {
        o.error = "--plot-log: not x, y or xy: '" + axes + "'";
        return o;
      }
      o.plot_log = axes;
    } else if (arg == "--plot-file") {
      if (!needs_table() || !take_value(o.plot_file)) return o;
      if (o.plot_file.empty()) {
        o.error = "option --plot-file needs a file name";
        return o;
      }
    } else if (arg == "--units") {
      std::string file;
      if (!take_value(file)) return o;
      if (file.empty()) {
        o.error = "option --units needs a file name";
        return o;
      }
      // Each --units adds a file, in the order given.
      o.unit_files.push_back(std::move(file));
    } else if (arg == "--attrs" && !inline_value) {
      o.attrs = true;
    } else if (arg == "--iteration") {
      std::string text;
      if (!take_value(text)) return o;
      if (text == "extended")
        o.iteration = IterationMode::kExtended;
      else if (text == "plain")
        o.iteration = IterationMode::kPlain;
      else {
        o.error = "--iteration: not plain or extended: '" + text + "'";
        return o;
      }
    } else if (arg == "--memory") {
      std::string text;
      if (!take_value(text)) return o;
      if (!parse_memory(text, o.memory)) {
        o.error = "--memory: " + std::string(kMemorySizeRule) + ": '" + text + "'";
        return o;
      }
    } else {
      // Flags given with a value, such as "--json=1", also end up here, because their branches ask
      // for no inline value. args[i] shows the argument in full, while `arg` has lost its '='
      // part.
      o.error = "unknown option '" + args[i] + "'";
      return o;
    }
  }
  // "--solve" or "--table" read as the value of another option ("--units
  // --solve") names no model, yet the command line is theirs.
  if ((solving || tabling || describing) && !have_model) {
    o.error = "option " + std::string(batch_option) + " needs a file name";
    return o;
  }
  // One chain, so the first rule broken is the one reported, and a later one does not overwrite
  // its message.
  if (o.attrs && (o.mode == Options::Mode::kRun || solving || tabling || describing))
    o.error = "--attrs needs --play or --keys";
  else if (tabling && o.variations.empty())
    o.error = "option --table needs --vary NAME=RANGE";
  else if (tabling && o.chain && (o.jobs > 1 || o.shard_count > 1))
    o.error =
        "--chain solves the rows in order, one after the other: it cannot be combined "
        "with --jobs above 1 or with --shard";
  else if (!o.plot_file.empty() && !o.plot)
    o.error = "option --plot-file needs --plot";
  else if (!o.plot_log.empty() && !o.plot)
    o.error = "option --plot-log needs --plot";
  if (o.plot) {
    // "xy" sets both flags; without --plot-log the text is empty and both are false.
    o.plot->log_x = o.plot_log.find('x') != std::string::npos;
    o.plot->log_y = o.plot_log.find('y') != std::string::npos;
  }
  return o;
}

// Returns an empty string on success and otherwise the message to show. `text` is replaced, so it
// must not be the same string as `file`, which the later messages still use.
std::string read_key_script(const std::string& file, std::string& text) {
  std::FILE* in = file == "-" ? stdin : std::fopen(file.c_str(), "rb");
  if (!in) return "cannot read key script '" + file + "': " + std::strerror(errno);
  text.clear();
  char chunk[4096];
  std::size_t n;
  // The size is tested before each read, so an endless input stops at most one chunk past the
  // limit. A script of exactly the limit is still accepted: one more read finds the end.
  while (text.size() <= kMaxKeyScriptBytes && (n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
    text.append(chunk, n);
  const bool failed = std::ferror(in);
  // Both the error flag and errno are taken before fclose, which ends the stream and may change
  // errno.
  const int err = errno;
  // Standard input was not opened here and stays open.
  if (in != stdin) std::fclose(in);
  if (failed) return "cannot read key script '" + file + "': " + std::strerror(err);
  if (text.size() > kMaxKeyScriptBytes) {
    // Emptied so that the caller is not left with a script cut off in the middle.
    text.clear();
    return "key script '" + file + "' is longer than " + std::to_string(kMaxKeyScriptBytes) +
           " bytes (4 MiB), the most a key script may have";
  }
  return {};
}

}  // namespace calvox
