#include "app/options.h"

#include <cerrno>
#include <cstdio>

#include "console/memory.h"

namespace calvox {

const char kUsage[] =
    "Usage: calvox [OPTIONS] [MODEL]\n"
    "An equation-solving worksheet for the text terminal.\n"
    "\n"
    "  MODEL               the model file to load at start-up (\".QV\" is added\n"
    "                      when the name has no extension)\n"
    "  --play FILE         type the keys of the key script FILE (\"-\": standard\n"
    "                      input) without a terminal and print the screen\n"
    "  --keys TEXT         the same with the key script given as TEXT\n"
    "  --attrs             with --play or --keys, also print the attribute bytes\n"
    "  --memory BYTES      the memory budget for model data (default 65536;\n"
    "                      a suffix K means kilobytes); also CALVOX_MEMORY\n"
    "  --help              show this text\n"
    "  --version           show the version\n"
    "\n"
    "Key scripts: every character is a key press; <Enter>, <Esc>, <Tab>,\n"
    "<BackTab>, <Bksp>, <Del>, <Ins>, <Up>, <Down>, <Left>, <Right>, <Home>,\n"
    "<End>, <PgUp>, <PgDn>, <F1>..<F10>, <Break>, <Ctrl-A>..<Ctrl-Z>, <Ctrl-2>,\n"
    "<Alt-X> and <lt> are named keys; <dump> prints the screen. Line breaks are\n"
    "ignored.\n"
    "\n"
    "Keys: Ctrl-\\ is the break key (Cancel; it also stops a long computation).\n"
    "Environment: CALVOX_MEMORY (memory budget), NO_COLOR (monochrome),\n"
    "CALVOX_KEY_LOG (a file that receives the code of every key event).\n";

const char kVersionText[] = "calvox 0.1.0\n";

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

}  // namespace

Options parse_options(const std::vector<std::string>& args, const char* env_memory) {
  Options o;
  o.memory = Memory::kDefaultBudget;
  if (env_memory && *env_memory && !parse_memory(env_memory, o.memory)) {
    o.error = "CALVOX_MEMORY: not a memory size: '" + std::string(env_memory) + "'";
    return o;
  }
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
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
      if (o.mode == Options::Mode::kPlay || o.mode == Options::Mode::kKeys) {
        o.error = "only one of --play and --keys may be given";
        return false;
      }
      o.mode = m;
      return true;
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
  if (o.attrs && o.mode == Options::Mode::kRun) o.error = "--attrs needs --play or --keys";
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
