#!/usr/bin/env bash
# table_vs_scipy.sh [ROUNDS]
# Times Calvox against scipy.optimize.fsolve and GSL's hybrid method
# (gsl_multiroot_fsolver_hybrids, bench/table_gsl.cpp) side by side. Each of
# ROUNDS rounds (default 7) runs every measurement once, one after the
# other, so that a machine whose speed drifts (a shared virtual machine)
# slows every side alike; each ratio printed is the median of the rounds'
# ratios, with the median times beside it, all from this one run.
#  - Kepler's equation (examples/kepler.qv), 10,000 rows (t from 0 to 1):
#    one whole `calvox --table` process writing CSV, against the same loop
#    of fsolve in this Python process (E from the same first guess, nu and r
#    from E, the rows written as CSV; the loop alone, without starting the
#    interpreter and importing SciPy) and against one whole table_gsl
#    process writing the same CSV.
#  - The 2 x 2 nonlinear system from a guess: one solve of
#    BM_IterativeNonlinear2x2 (bench/solver_iterative_bench) against one
#    fsolve and one GSL solve on the same system from the same guess.
#  - 100,000 rows of the Kepler table with --jobs 8 against --jobs 1 (and
#    whether their bytes are the same).
# The Calvox table runs in each iteration mode, extended (the default, with
# its polish) and plain, where the program has `--iteration`; a program
# without it runs the model as it is. CALVOX_MODES="NAME=ARGS;NAME=ARGS..."
# names the runs instead, with ARGS added to the command line.
# Run bench/setup first: it installs SciPy and GSL and
# builds what runs here. Without SciPy or GSL their comparisons are skipped.
# The targets: the table 20 times as fast as the fsolve loop and faster than
# GSL; the 2 x 2 system faster than GSL; 8 threads at least 6 times as fast
# as one.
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
exec "$python" - "$calvox" "$build/bench/solver_iterative_bench" "$build/bench/table_gsl" \
  "$root/examples/kepler.qv" "${1:-7}" "${CALVOX_MODES:-}" << 'EOF_PYTHON'
import hashlib, io, json, math, os, shlex, statistics, subprocess, sys, time, warnings

calvox, bench, gsl, model, rounds, modes = sys.argv[1:7]
rounds = int(rounds)
if not modes:
    probe = subprocess.run([calvox, "--table", model, "--vary", "t=0.5", "--format", "csv",
                            "--iteration", "plain"], capture_output=True)
    modes = ("extended=--iteration extended;plain=--iteration plain"
             if probe.returncode == 0 else "default=")
modes = [(m.split("=", 1)[0], shlex.split(m.split("=", 1)[1] if "=" in m else ""))
         for m in modes.split(";") if m]
try:
    from scipy.optimize import fsolve
except ImportError:
    fsolve = None
    print("fsolve comparisons: skipped (no SciPy; run bench/setup)")
if not os.access(gsl, os.X_OK):
    gsl = None
    print("GSL comparisons: skipped (no table_gsl; run bench/setup)")
warnings.simplefilter("ignore")  # fsolve's "not making good progress" on a few rows


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def table(*args):
    return [calvox, "--table", model, "--format", "csv", *args]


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


allocations = []


def ours_2x2():
    text = subprocess.run([bench, "--benchmark_filter=BM_IterativeNonlinear2x2$",
                           "--benchmark_min_time=0.2", "--benchmark_format=json"],
                          capture_output=True, text=True, check=True).stdout
    result = json.loads(text)["benchmarks"][0]
    allocations.append(result.get("allocs_per_solve"))
    return result["real_time"] * 1e-9


def fsolve_2x2(n=2000):
    f = lambda v: [v[0] * v[0] + v[1] * v[1] - 25, v[0] * v[1] - 12]
    start = time.perf_counter()
    for _ in range(n):
        fsolve(f, [5.0, 2.0])
    return (time.perf_counter() - start) / n


def gsl_2x2():
    out = subprocess.run([gsl, "system2x2", "200000"], capture_output=True, text=True, check=True)
    return float(out.stdout)


# Every measurement of a round, in the order they run.
measures = []
for name, args in modes:
    measures.append((f"table {name}", lambda args=args: timed(table("--vary", "t=0:1/10000", *args))))
if fsolve:
    measures.append(("table fsolve", kepler_loop))
if gsl:
    measures.append(("table gsl", lambda: timed([gsl, "kepler", "10000"])))
measures.append(("2x2 calvox", ours_2x2))
if fsolve:
    measures.append(("2x2 fsolve", fsolve_2x2))
if gsl:
    measures.append(("2x2 gsl", gsl_2x2))
measures.append(("jobs 8", lambda: timed(table("--vary", "t=0:1/100000", "--jobs", "8"))))
measures.append(("jobs 1", lambda: timed(table("--vary", "t=0:1/100000", "--jobs", "1"))))

times = {name: [] for name, _ in measures}
for _ in range(rounds):
    for name, measure in measures:
        times[name].append(measure())

same = {hashlib.sha256(subprocess.run(table("--vary", "t=0:1/100000", "--jobs", j),
                                      capture_output=True, check=True).stdout).hexdigest()
        for j in ("1", "8")}


def ratio(title, ours, theirs, unit, scale, target):
    if ours not in times or theirs not in times:
        return
    r = statistics.median(b / a for a, b in zip(times[ours], times[theirs]))
    print(f"{title}\n  {statistics.median(times[ours]) * scale:10.3f} {unit}  against"
          f" {statistics.median(times[theirs]) * scale:10.3f} {unit}: {r:6.2f}x (target {target})")


print(f"{rounds} rounds, medians")
for name, _ in modes:
    ratio(f"Kepler table, 10,000 rows, calvox --table ({name}) against the fsolve loop",
          f"table {name}", "table fsolve", "s", 1, ">= 20x")
    ratio(f"Kepler table, 10,000 rows, calvox --table ({name}) against GSL's hybrids",
          f"table {name}", "table gsl", "s", 1, "> 1x")
ratio("2 x 2 system from a guess: BM_IterativeNonlinear2x2 against fsolve",
      "2x2 calvox", "2x2 fsolve", "us", 1e6, ">= 20x")
ratio("2 x 2 system from a guess: BM_IterativeNonlinear2x2 against GSL's hybrids",
      "2x2 calvox", "2x2 gsl", "us", 1e6, "> 1x")
print(f"  allocations per Calvox solve: {max(allocations)} (target 0)")
ratio("Kepler table, 100,000 rows: --jobs 8 against --jobs 1", "jobs 8", "jobs 1", "s", 1,
      ">= 6x")
print("  the same bytes" if len(same) == 1 else "  DIFFERENT BYTES")
EOF_PYTHON
