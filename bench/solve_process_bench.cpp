// A whole `calvox --solve` process: start, load examples/loan.qv, solve,
// print the table (or the JSON document) to /dev/null and exit. Each
// repetition is one process, so the median aggregate is the median run.
// bench/solve_process.sh runs it and adds the peak resident set size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace {

// One run of the program with the arguments; false when it did not exit 0.
bool run_once(const std::vector<std::string>& args, double& seconds) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  int status = 0;
  const bool ok = spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                  WEXITSTATUS(status) == 0;
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  return ok;
}

void BM_SolveProcess(benchmark::State& state, std::vector<std::string> extra) {
  std::vector<std::string> args = {CALVOX_PROGRAM, "--solve", CALVOX_EXAMPLES "/loan.qv"};
  args.insert(args.end(), extra.begin(), extra.end());
  for (auto _ : state) {
    double seconds = 0;
    if (!run_once(args, seconds)) {
      state.SkipWithError("calvox --solve did not exit 0");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

double smallest(const std::vector<double>& v) {
  double m = v.empty() ? 0 : v.front();
  for (const double x : v) m = x < m ? x : m;
  return m;
}

void configure(benchmark::internal::Benchmark* b) {
  b->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(500)
      ->ReportAggregatesOnly(true)
      ->ComputeStatistics("min", smallest);
}

BENCHMARK_CAPTURE(BM_SolveProcess, loan_table, std::vector<std::string>{})->Apply(configure);
BENCHMARK_CAPTURE(BM_SolveProcess, loan_json, std::vector<std::string>{"--json"})->Apply(configure);

}  // namespace
