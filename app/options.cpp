#include "app/options.h"

#include <cerrno>
#include <cstdio>

#include "console/memory.h"

namespace calvox {

const char kUsage[] =
    "Usage: calvox [OPTIONS] [MODEL]\n"
    "       calvox --solve MODEL [--set NAME=VALUE]... [--units FILE]... [--json]\n"
    "An equation-solving worksheet for the text terminal.\n"
    "\n"
    "  MODEL               the model file to load at start-up (\".QV\" is added\n"
    "                      when the name has no extension)\n"
    "  --units FILE        merge the unit file FILE after the model, as F3 on it\n"
    "                      would (may be given more than once); a name without\n"
    "                      \"/\" that is not in the working directory is taken\n"
    "                      from the unit library (--units length)\n"
    "  --solve MODEL       load MODEL, solve it without a terminal and print the\n"
    "                      variables, the rules and the outcome\n"
    "  --set NAME=VALUE    with --solve: type VALUE (an expression, in the display\n"
    "                      unit) into the Input field of variable NAME first\n"
    "  --json              with --solve: print one JSON document instead\n"
    "  --play FILE         type the keys of the key script FILE (\"-\": standard\n"
    "                      input) without a terminal and print the screen\n"
    "  --keys TEXT         the same with the key script given as TEXT\n"
    "  --attrs             with --play or --keys, also print the attribute bytes\n"
    "  --memory BYTES      the memory budget for model data (default 65536;\n"
    "                      a suffix K means kilobytes); also CALVOX_MEMORY\n"
    "  --help              show this text\n"
    "  --version           show the version\n"
    "\n"
    "Exit status of --solve: 0 solved, every rule satisfied; 1 a rule not\n"
    "satisfied or failed, or an unknown left; 2 the model cannot be read;\n"
    "3 a bad command line.\n"
    "\n"
    "Keys: F1 or ? Help, F2 Cancel, F3 Load, F4 Save, F5 Edit, F6 one window,\n"
    "F9 or ! Solve, / Commands, = Sheets, ; switch windows, > and < open and\n"
    "leave a variable's subsheet, Ctrl-L redraw. Ctrl-\\ is the break key (Cancel;\n"
    "it also stops a long computation).\n"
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

const char kVersionText[] = "calvox " CALVOX_VERSION "\n";

namespace {

bool parse_memory(const std::string& text, std::size_t& out) {
  if (text.empty()) return false;
  std::size_t value = 0, i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<std::size_t>(text[i] - '0');
    if (value > kMaxMemoryBudget) return false;
  }
  if (i == 0) return false;
  if (i + 1 == text.size() && (text[i] == 'k' || text[i] == 'K')) {
    value *= 1024;
    ++i;
  }
  if (i != text.size() || value > kMaxMemoryBudget) return false;
  out = value;
  return true;
}

bool parse_setting(const std::string& text, Setting& out) {
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  out.name = text.substr(0, eq);
  out.value = text.substr(eq + 1);
  return true;
}

// --solve anywhere among the options makes the whole command line a solve,
// so that its errors are reported as a solve's.
bool asks_for_solve(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (arg == "--solve" || arg.rfind("--solve=", 0) == 0) return true;
  }
  return false;
}

}  // namespace

Options parse_options(const std::vector<std::string>& args, const char* env_memory) {
  Options o;
  o.memory = Memory::kDefaultBudget;
  const bool solving = asks_for_solve(args);
  if (solving) o.mode = Options::Mode::kSolve;
  if (env_memory && *env_memory && !parse_memory(env_memory, o.memory)) {
    o.error = "CALVOX_MEMORY: not a memory size: '" + std::string(env_memory) + "'";
    return o;
  }
  bool options_done = false;
  bool have_solve = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
      if (solving) {
        o.error = "unexpected argument '" + arg + "' (--solve names the model)";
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
    if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      inline_value = true;
    }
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
    auto set_mode = [&](Options::Mode m) {
      if (solving) {
        o.error = "--solve cannot be combined with --play or --keys";
        return false;
      }
      if (o.mode == Options::Mode::kPlay || o.mode == Options::Mode::kKeys) {
        o.error = "only one of --play and --keys may be given";
        return false;
      }
      o.mode = m;
      return true;
    };
    auto needs_solve = [&] {
      if (!solving) o.error = "option " + arg + " needs --solve";
      return solving;
    };
    if (arg == "--help" || arg == "-h") {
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
      if (o.mode == Options::Mode::kPlay && o.script.empty()) {
        o.error = "option --play needs a file name";
        return o;
      }
    } else if (arg == "--solve") {
      std::string model;
      if (!take_value(model)) return o;
      if (model.empty() || have_solve) {
        o.error = model.empty() ? "option --solve needs a file name"
                                : "option --solve may be given only once";
        return o;
      }
      have_solve = true;
      o.model = model;
    } else if (arg == "--set") {
      std::string text;
      Setting setting;
      if (!needs_solve() || !take_value(text)) return o;
      if (!parse_setting(text, setting)) {
        o.error = "--set: not NAME=VALUE: '" + text + "'";
        return o;
      }
      o.settings.push_back(std::move(setting));
    } else if (arg == "--json" && !inline_value) {
      if (!needs_solve()) return o;
      o.json = true;
    } else if (arg == "--units") {
      std::string file;
      if (!take_value(file)) return o;
      if (file.empty()) {
        o.error = "option --units needs a file name";
        return o;
      }
      o.unit_files.push_back(std::move(file));
    } else if (arg == "--attrs" && !inline_value) {
      o.attrs = true;
    } else if (arg == "--memory") {
      std::string text;
      if (!take_value(text)) return o;
      if (!parse_memory(text, o.memory)) {
        o.error = "--memory: not a memory size: '" + text + "'";
        return o;
      }
    } else {
      o.error = "unknown option '" + args[i] + "'";
      return o;
    }
  }
  // "--solve" read as the value of another option ("--units --solve") names
  // no model, yet the command line is a solve's.
  if (solving && !have_solve) {
    o.error = "option --solve needs a file name";
    return o;
  }
  if (o.attrs && (o.mode == Options::Mode::kRun || o.mode == Options::Mode::kSolve))
    o.error = "--attrs needs --play or --keys";
  return o;
}

bool read_key_script(const std::string& file, std::string& text) {
  std::FILE* in = file == "-" ? stdin : std::fopen(file.c_str(), "rb");
  if (!in) return false;
  text.clear();
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) text.append(chunk, n);
  const bool ok = !std::ferror(in);
  const int err = errno;
  if (in != stdin) std::fclose(in);
  errno = err;
  return ok;
}

}  // namespace calvox
