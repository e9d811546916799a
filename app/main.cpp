// calvox: the equation-solving worksheet, the key-script player, or a solve
// or a table without a terminal.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "app/options.h"
#include "app/plot.h"
#include "app/plot_svg.h"
#include "app/plot_text.h"
#include "app/program.h"
#include "app/solve_output.h"
#include "app/solve_run.h"
#include "app/table_output.h"
#include "app/table_run.h"
#include "app/unit_library.h"
#include "console/cp437.h"
#include "console/data_files.h"
#include "console/headless_backend.h"
#include "console/key_script.h"
#include "console/signals.h"
#include "console/terminal_backend.h"

namespace {

using calvox::Options;

// Returns the exit status 2 so that callers can write "return fail(...)". The batch modes print
// their own errors, without the hint about --help.
int fail(const std::string& what) {
  std::fprintf(stderr, "calvox: %s\nTry 'calvox --help' for more information.\n", what.c_str());
  return 2;
}

// The messages of a solve on standard error; false (after its error) when
// the solve could not even start (status 2 or 3).
bool print_messages(const calvox::SolveReport& report) {
  const int status = report.exit_status();
  for (const std::string& m : report.messages)
    if (status < 2 || m != report.error) std::fprintf(stderr, "calvox: %s\n", m.c_str());
  if (status < 2) return true;
  std::fprintf(stderr, "calvox: %s\n", report.error.c_str());
  return false;
}

// --solve: the report on standard output, the errors the program showed on
// standard error; a failure that leaves nothing to report has one line there.
int solve(const Options& options) {
  calvox::SolveRequest request{*options.model, options.unit_files, options.settings, options.memory,
                               options.iteration};
  const calvox::SolveReport report = calvox::run_solve(request);
  const int status = report.exit_status();
  if (!print_messages(report)) return status;
  const std::string out = options.json ? calvox::format_json(report) : calvox::format_plain(report);
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "calvox: cannot write the result: %s\n", std::strerror(errno));
    return 2;
  }
  if (status != 0) std::fprintf(stderr, "calvox: %s\n", calvox::outcome_text(report).c_str());
  return status;
}

// --describe: the model's variables and rules on standard output, unsolved.
int describe(const Options& options) {
  calvox::SolveRequest request{*options.model, options.unit_files, {}, options.memory};
  request.solve = false;
  const calvox::SolveReport report = calvox::run_solve(request);
  const int status = report.exit_status();
  if (!print_messages(report)) return status;
  const std::string out = options.json ? calvox::format_description_json(report)
                                       : calvox::format_description_plain(report);
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "calvox: cannot write the description: %s\n", std::strerror(errno));
    return 2;
  }
  return 0;
}

bool write_all(std::FILE* f, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), f);
  return std::fflush(f) == 0 && !std::ferror(f);
}

// Buffered writes to a file descriptor that go on through signals (the
// break key's handler interrupts a write). `error` is the errno of a failure.
class FdWriter {
 public:
  explicit FdWriter(int fd) : fd_(fd) { buffer_.reserve(kSize); }
  bool write(std::string_view text) {
    if (buffer_.size() + text.size() > kSize && !flush()) return false;
    if (text.size() >= kSize) return put(text);
    buffer_ += text;
    return true;
  }
  bool flush() {
    const bool ok = put(buffer_);
    buffer_.clear();
    return ok;
  }
  int error = 0;

 private:
  static constexpr std::size_t kSize = std::size_t{1} << 16;
  bool put(std::string_view text) {
    while (!text.empty() && error == 0) {
      const ssize_t n = ::write(fd_, text.data(), text.size());
      if (n >= 0)
        text.remove_prefix(static_cast<std::size_t>(n));
      else if (errno != EINTR)
        error = errno;
    }
    return error == 0;
  }
  int fd_;
  std::string buffer_;
};

// The table's writer that also shows, before the first row, the errors
// shown while loading, and sets up the progress line.
class TableOut : public calvox::TableWriter {
 public:
  using TableWriter::TableWriter;
  bool begin(const calvox::TableReport& report) override {
    for (const std::string& m : report.messages) std::fprintf(stderr, "calvox: %s\n", m.c_str());
    messages_shown = report.messages.size();
    if (show_progress)
      progress_ = std::make_unique<calvox::TableProgress>(stderr, report.shard_rows);
    progress = progress_.get();
    return TableWriter::begin(report);
  }
  bool show_progress = false;
  // The report's messages written when the table began.
  std::size_t messages_shown = 0;

 private:
  std::unique_ptr<calvox::TableProgress> progress_;
};

// --table: the table on standard output, then the chart (on standard error
// when the table is CSV or JSON, so that the data stays clean); the errors
// shown while loading and a line on the failed rows on standard error.
int table(const Options& options) {
  calvox::TableRequest request;
  request.model = *options.model;
  request.unit_files = options.unit_files;
  request.settings = options.settings;
  request.variations = options.variations;
  request.show = options.show;
  request.chain = options.chain;
  request.jobs = options.jobs == 0 ? calvox::usable_cores() : options.jobs;
  request.shard_index = options.shard_index;
  request.shard_count = options.shard_count;
  request.memory_budget = options.memory;
  request.iteration = options.iteration;
  if (options.plot) {
    request.plotted = options.plot->y;
    request.plotted.push_back(options.plot->x);
    // The varied inputs name the chart's groups.
    for (const calvox::Variation& v : options.variations) request.plotted.push_back(v.name);
  }
  calvox::TableFormat format =
      isatty(STDOUT_FILENO) ? calvox::TableFormat::kText : calvox::TableFormat::kCsv;
  if (options.format == "text") format = calvox::TableFormat::kText;
  if (options.format == "csv") format = calvox::TableFormat::kCsv;
  if (options.format == "json") format = calvox::TableFormat::kJson;

  // Ctrl-C, Ctrl-\ and the end signals stop the rows; what was solved is
  // printed, and the status is 128 plus the signal's number.
  calvox::install_batch_signal_handlers();
  // The rows are written as they are solved; a chart needs them all kept.
  // A closed output ends the table at once (SIGPIPE, or EPIPE where it is
  // ignored).
  FdWriter data(STDOUT_FILENO);
  TableOut out(format, [&data](std::string_view text) { return data.write(text); });
  // Progress only where it cannot mix with the data.
  out.show_progress = isatty(STDERR_FILENO) && !isatty(STDOUT_FILENO);
  calvox::TableReport report = calvox::run_table(request, &out, options.plot.has_value());
  calvox::restore_signal_handlers();
  const int status = report.exit_status();
  if (status >= 2) {
    for (const std::string& m : report.messages) std::fprintf(stderr, "calvox: %s\n", m.c_str());
    std::fprintf(stderr, "calvox: %s\n", report.error.c_str());
    return status;
  }
  // Notes made while the rows were solved (threads that could not be started).
  for (std::size_t i = out.messages_shown; i < report.messages.size(); ++i)
    std::fprintf(stderr, "calvox: %s\n", report.messages[i].c_str());
  if (!out.finish(report) || !data.flush()) {
    std::fprintf(stderr, "calvox: cannot write the table: %s\n", std::strerror(data.error));
    return 2;
  }
  if (options.plot) {
    calvox::Plot plot;
    if (std::string why = calvox::make_plot(report, *options.plot, plot); !why.empty()) {
      std::fprintf(stderr, "calvox: %s\n", why.c_str());
      return 3;
    }
    const bool on_stdout = format == calvox::TableFormat::kText;
    std::FILE* chart_out = on_stdout ? stdout : stderr;
    const calvox::ChartStyle style =
        calvox::chart_style_for(on_stdout ? STDOUT_FILENO : STDERR_FILENO);
    if (!write_all(chart_out, calvox::draw_chart(plot, style))) {
      std::fprintf(stderr, "calvox: cannot write the chart: %s\n", std::strerror(errno));
      return 2;
    }
    if (!options.plot_file.empty()) {
      if (std::string why = calvox::write_svg_file(plot, options.plot_file); !why.empty()) {
        std::fprintf(stderr, "calvox: %s\n", why.c_str());
        return 2;
      }
    }
  }
  if (const std::size_t failed = report.failed_rows(); failed > 0)
    std::fprintf(stderr, "calvox: %zu of %lld rows not solved%s\n", failed,
                 static_cast<long long>(report.row_count()),
                 report.interrupted ? " (interrupted)" : "");
  if (const int sig = calvox::g_end_signal.load(); sig != 0) return 128 + sig;
  return status;
}

// Writes the code of every key event to the file named by CALVOX_KEY_LOG.
void attach_key_log(calvox::Program& program) {
  // The log is optional: an unset or empty variable, or a file that cannot be opened, leaves it
  // off without a message.
  const char* path = std::getenv("CALVOX_KEY_LOG");
  if (!path || !*path) return;
  std::FILE* log = std::fopen(path, "a");
  if (!log) return;
  program.keyboard.on_event = [log](int code) {
    std::fprintf(log, "%d\n", code);
    // Flushed after every key, so the log is complete up to the last event even if the program
    // then ends abruptly.
    std::fflush(log);
  };
}

// The key-script player's screens go to standard output: when they could
// not all be written, the run ends with status 2 and says why.
int checked_status(const calvox::HeadlessBackend& backend, int status) {
  int err = backend.write_error();
  errno = 0;
  if (!err && (std::fflush(stdout) != 0 || std::ferror(stdout))) err = errno ? errno : EIO;
  if (err == 0) return status;
  std::fprintf(stderr, "calvox: cannot write the screen: %s\n", std::strerror(err));
  return 2;
}

// Writes a text of --help or --version: status 0, or 2 when it could not be written.
int print_text(const char* text, const char* what) {
  errno = 0;
  std::fputs(text, stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "calvox: cannot write the %s: %s\n", what,
               std::strerror(errno ? errno : EIO));
  return 2;
}

// A standard stream that was closed gets a descriptor that refuses its use
// (/dev/null opened the other way round), so that no file the program opens
// takes its number and receives the screen, and writing it fails as it should.
void hold_closed_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

int run(calvox::Backend& backend, const Options& options, bool banner,
        const calvox::HeadlessBackend* headless = nullptr) {
  calvox::Application app(backend, options.memory);
  app.iteration = options.iteration;
  calvox::Program& program = app.program;
  // A print file is written in the character set of the locale.
  app.commands.printer.utf8 = calvox::locale_is_utf8();
  if (headless)
    program.exit = [headless](int status) { std::exit(checked_status(*headless, status)); };
  attach_key_log(program);
  if (!program.start(options.model, banner, options.unit_files)) {
    const std::string why = backend.open_failure();
    if (why.empty())
      return fail(
          "standard input and output must be a terminal (use --play or --keys to run "
          "without one)");
    std::fprintf(stderr, "calvox: %s\n", why.c_str());
    return 2;
  }
  const int status = program.main_loop();
  return headless ? checked_status(*headless, status) : status;
}

}  // namespace

int main(int argc, char** argv) {
  hold_closed_standard_streams();
  calvox::ignore_file_size_signal();
  std::vector<std::string> args(argv + 1, argv + argc);
  Options options = calvox::parse_options(args, std::getenv("CALVOX_MEMORY"));
  // The terminal needs the user's locale; a solve or a table writes its own UTF-8 and
  // reads numbers the same everywhere (and starts faster without it).
  const bool batch = options.mode == Options::Mode::kSolve ||
                     options.mode == Options::Mode::kTable ||
                     options.mode == Options::Mode::kDescribe;
  if (!batch) std::setlocale(LC_ALL, "");
  if (!options.error.empty()) {
    if (!batch) return fail(options.error);
    std::fprintf(stderr, "calvox: %s\n", options.error.c_str());
    return 3;
  }
  if (!options.unit_files.empty()) {
    const std::string program_path = calvox::running_program_path();
    for (std::string& file : options.unit_files) {
      file = calvox::unit_file_path(file, program_path);
      if (const std::string why = calvox::unit_file_refusal(file); !why.empty()) {
        if (!batch) return fail("--units " + why);
        std::fprintf(stderr, "calvox: --units %s\n", why.c_str());
        return 2;
      }
    }
  }
  switch (options.mode) {
    case Options::Mode::kHelp: return print_text(calvox::kUsage, "help text");
    case Options::Mode::kVersion: return print_text(calvox::kVersionText, "version");
    case Options::Mode::kRun: {
      calvox::TerminalBackend backend;
      return run(backend, options, true);
    }
    case Options::Mode::kSolve: return solve(options);
    case Options::Mode::kTable: return table(options);
    case Options::Mode::kDescribe: return describe(options);
    case Options::Mode::kPlay:
    case Options::Mode::kKeys: break;
  }
  std::string text = options.script;
  if (options.mode == Options::Mode::kPlay) {
    if (std::string why = calvox::read_key_script(options.script, text); !why.empty())
      return fail(why);
  }
  calvox::KeyScript script = calvox::parse_key_script(text);
  if (!script.error.empty()) return fail("key script: " + script.error);
  calvox::HeadlessBackend backend(std::move(script.items), stdout, stderr, options.attrs);
  return run(backend, options, false, &backend);
}
