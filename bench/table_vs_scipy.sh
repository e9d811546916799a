#!/usr/bin/env bash
# table_vs_scipy.sh [REPETITIONS]
# Times tables of Kepler's equation (examples/kepler.qv), the median of
# REPETITIONS runs (default 5) of each:
#  - one `calvox --table` process solving 10,000 rows (t from 0 to 1), CSV
#    output, against the same loop of scipy.optimize.fsolve in one Python
#    process (E from the same first guess, nu and r from E, the rows
#    written as CSV); the Python figure is the loop alone, without starting
#    the interpreter and importing SciPy. Skipped when no python3 has SciPy
#    (it is not a dependency of Calvox: apt-get install python3-scipy).
#  - the 2 x 2 nonlinear system from a guess: BM_IterativeNonlinear2x2
#    (bench/solver_iterative_bench) against fsolve on the same system;
#  - 100,000 rows with --jobs 8 against --jobs 1.
# Build first (cmake --build --preset default). The targets: the table 20
# times as fast as the fsolve loop; 8 threads at least 5 times as fast as one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$root/build/default}"
calvox="$build/app/calvox"
[ -x "$calvox" ] || { echo "table_vs_scipy.sh: build the program first ($calvox is missing)" >&2; exit 2; }
reps="${1:-5}"
model="$root/examples/kepler.qv"

# The median wall time in seconds of running the command REPS times.
median() {
  local times=()
  for _ in $(seq "$reps"); do
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }

table() { "$calvox" --table "$model" --format csv "$@"; }

table_10k=$(median table --vary t=0:1/10000)
printf '%-48s %8.3f s\n' "calvox --table, 10,000 rows" "$table_10k"

python=""
for p in python3 /usr/bin/python3; do
  if command -v "$p" > /dev/null && "$p" -c "import scipy.optimize" 2> /dev/null; then
    python="$p"
    break
  fi
done
if [ -z "$python" ]; then
  echo "scipy.optimize.fsolve loop: skipped (no python3 with SciPy; apt-get install python3-scipy)"
else
  loop=$("$python" - "$reps" << 'EOF'
import io, math, statistics, sys, time, warnings
from scipy.optimize import fsolve

warnings.simplefilter("ignore")  # fsolve's "not making good progress" on a few rows
e, T, a, rows = 0.5, 1.0, 1.0, 10000

def table():
    out = io.StringIO()
    out.write("row,E,M,e,t,T,nu,a,r\n")
    for i in range(rows):
        t = i / (rows - 1)
        M = 2 * math.pi * t / T
        E = fsolve(lambda E: E - e * math.sin(E) - M, 1.5)[0]
        nu = 2 * math.atan(math.sqrt((1 + e) / (1 - e)) * math.tan(E / 2))
        r = a * (1 - e * math.cos(E))
        out.write(f"{i + 1},{math.degrees(E)!r},{math.degrees(M)!r},{e!r},{t!r},{T!r},"
                  f"{math.degrees(nu)!r},{a!r},{r!r}\n")
    return out.getvalue()

times = []
for _ in range(int(sys.argv[1])):
    start = time.perf_counter()
    table()
    times.append(time.perf_counter() - start)
print(statistics.median(times))
EOF
)
  printf '%-48s %8.3f s\n' "scipy.optimize.fsolve loop, 10,000 rows" "$loop"
  printf '%-48s %8sx (target 20x)\n' "calvox faster by" "$(ratio "$loop" "$table_10k")"
fi

# The 2 x 2 system from a guess: the Iterative Solver's benchmark against
# fsolve on the same equations from the same guess, each the median time of
# one solve.
bench_2x2="$build/bench/solver_iterative_bench"
if [ -n "$python" ] && [ -x "$bench_2x2" ]; then
  ours=$("$bench_2x2" --benchmark_filter='BM_IterativeNonlinear2x2$' \
    --benchmark_repetitions="$reps" --benchmark_format=json 2> /dev/null |
    "$python" -c 'import json, sys
runs = [b for b in json.load(sys.stdin)["benchmarks"] if b.get("aggregate_name") == "median"]
print(runs[0]["real_time"] / 1e3)')
  theirs=$("$python" - "$reps" << 'EOF'
import statistics, sys, time
from scipy.optimize import fsolve

def f(v):
    x, y = v
    return [x * x + y * y - 25, x * y - 12]

times = []
for _ in range(int(sys.argv[1])):
    n = 2000
    start = time.perf_counter()
    for _ in range(n):
        fsolve(f, [5.0, 2.0])
    times.append((time.perf_counter() - start) / n * 1e6)
print(statistics.median(times))
EOF
)
  printf '%-48s %8.2f us\n' "calvox 2 x 2 from a guess (benchmark)" "$ours"
  printf '%-48s %8.2f us\n' "scipy.optimize.fsolve, 2 x 2 from a guess" "$theirs"
  printf '%-48s %8sx (target 20x)\n' "calvox faster by" "$(ratio "$theirs" "$ours")"
fi

one=$(median table --vary t=0:1/100000 --jobs 1)
eight=$(median table --vary t=0:1/100000 --jobs 8)
printf '%-48s %8.3f s\n' "calvox --table, 100,000 rows, --jobs 1" "$one"
printf '%-48s %8.3f s\n' "calvox --table, 100,000 rows, --jobs 8" "$eight"
printf '%-48s %8sx (target 5x)\n' "--jobs 8 faster by" "$(ratio "$one" "$eight")"
