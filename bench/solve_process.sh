#!/usr/bin/env bash
# solve_process.sh [REPETITIONS]
# Times whole `calvox --solve examples/loan.qv` processes (the median of
# REPETITIONS runs, default 500, table and JSON output) and measures their
# peak resident set size with /usr/bin/time. Build first (cmake --build
# --preset default); the targets are a median under 1.5 ms and 6 MB.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$root/build/default}"
calvox="$build/app/calvox"
bench="$build/bench/solve_process_bench"
for f in "$calvox" "$bench"; do
  [ -x "$f" ] || { echo "solve_process.sh: build the program first ($f is missing)" >&2; exit 2; }
done
reps="${1:-500}"

"$bench" --benchmark_repetitions="$reps" --benchmark_format=csv 2>/dev/null |
  awk -F, '/_median"|_min"/ { gsub(/"/, "", $1); sub(/\/iterations.*manual_time_/, " ", $1);
                              printf "%-40s %8.3f ms\n", $1, $3 }'

peak=0
for mode in "" "--json"; do
  for _ in $(seq 20); do
    kb=$( { /usr/bin/time -f %M "$calvox" --solve "$root/examples/loan.qv" $mode >/dev/null; } 2>&1 )
    [ "$kb" -gt "$peak" ] && peak=$kb
  done
done
printf "%-40s %8d kB\n" "peak resident set size" "$peak"
