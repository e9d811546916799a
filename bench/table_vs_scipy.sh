#!/usr/bin/env bash
# table_vs_scipy.sh [REPETITIONS]
# Times Calvox against scipy.optimize.fsolve side by side, REPETITIONS
# rounds (default 7). Each round runs one side right after the other, so
# that a machine whose speed drifts (a shared virtual machine) slows both
# alike; the figure given is the median of the rounds' ratios, with the
# median times beside it.
#  - Kepler's equation (examples/kepler.qv), 10,000 rows (t from 0 to 1):
#    one whole `calvox --table` process with CSV output against the same
#    loop of fsolve in this Python process (E from the same first guess, nu
#    and r from E, the rows written as CSV; the loop alone, without starting
#    the interpreter and importing SciPy).
#  - The 2 x 2 nonlinear system from a guess: one solve of
#    BM_IterativeNonlinear2x2 (bench/solver_iterative_bench) against one
#    fsolve on the same system from the same guess.
#  - 100,000 rows of the Kepler table with --jobs 8 against --jobs 1.
# Build first (cmake --build --preset default). Needs python3 with SciPy
# (not a dependency of Calvox: apt-get install python3-scipy); without it
# only the --jobs comparison runs. The targets: 20 times as fast as fsolve
# for the table and the 2 x 2 system; 8 threads at least 5 times as fast as
# one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$root/build/default}"
calvox="$build/app/calvox"
[ -x "$calvox" ] || { echo "table_vs_scipy.sh: build the program first ($calvox is missing)" >&2; exit 2; }
# A python3 with SciPy when there is one (the system's may have it when the
# first on the PATH has not).
python=python3
for p in python3 /usr/bin/python3; do
  if command -v "$p" > /dev/null && "$p" -c "import scipy.optimize" 2> /dev/null; then
    python="$p"
    break
  fi
done
exec "$python" - "$calvox" "$build/bench/solver_iterative_bench" "$root/examples/kepler.qv" "${1:-7}" << 'EOF'
import io, json, math, statistics, subprocess, sys, time, warnings

calvox, bench, model, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
try:
    from scipy.optimize import fsolve
except ImportError:
    fsolve = None
    print("fsolve comparisons: skipped (no SciPy; apt-get install python3-scipy)")
warnings.simplefilter("ignore")  # fsolve's "not making good progress" on a few rows


def run(*args):
    start = time.perf_counter()
    subprocess.run([calvox, "--table", model, "--format", "csv", *args],
                   stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def kepler_loop():
    e, T, a, rows = 0.5, 1.0, 1.0, 10000
    start = time.perf_counter()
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
    out.getvalue()
    return time.perf_counter() - start


def ours_2x2():
    text = subprocess.run([bench, "--benchmark_filter=BM_IterativeNonlinear2x2$",
                           "--benchmark_min_time=0.2", "--benchmark_format=json"],
                          capture_output=True, text=True, check=True).stdout
    return json.loads(text)["benchmarks"][0]["real_time"] * 1e-9


def theirs_2x2(n=2000):
    f = lambda v: [v[0] * v[0] + v[1] * v[1] - 25, v[0] * v[1] - 12]
    start = time.perf_counter()
    for _ in range(n):
        fsolve(f, [5.0, 2.0])
    return (time.perf_counter() - start) / n


def compare(title, ours, theirs, unit, scale, target):
    pairs = []
    for _ in range(rounds):
        a = ours()
        b = theirs()
        pairs.append((a, b))
    ratio = statistics.median(b / a for a, b in pairs)
    print(f"{title}")
    print(f"  {statistics.median(a for a, _ in pairs) * scale:10.3f} {unit}  against"
          f" {statistics.median(b for _, b in pairs) * scale:10.3f} {unit}:"
          f" {ratio:5.1f}x (target {target}x)")


if fsolve:
    compare("Kepler table, 10,000 rows: calvox --table against the fsolve loop",
            lambda: run("--vary", "t=0:1/10000"), kepler_loop, "s", 1, 20)
    compare("2 x 2 system from a guess: BM_IterativeNonlinear2x2 against fsolve",
            ours_2x2, theirs_2x2, "us", 1e6, 20)
compare("Kepler table, 100,000 rows: --jobs 8 against --jobs 1",
        lambda: run("--vary", "t=0:1/100000", "--jobs", "8"),
        lambda: run("--vary", "t=0:1/100000", "--jobs", "1"), "s", 1, 5)
EOF
