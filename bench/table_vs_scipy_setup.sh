#!/usr/bin/env bash
# table_vs_scipy_setup.sh
# Installs what bench/table_vs_scipy.sh compares Calvox against, Debian's
# python3-scipy and libgsl-dev (neither is a dependency of Calvox; run as
# root or through sudo), then configures the default build again, so that it
# finds GSL, and builds the program, the benchmarks and the GSL program the
# comparison runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
missing=()
for p in python3-scipy libgsl-dev; do
  dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
cd "$root"
cmake --preset default > /dev/null
cmake --build --preset default --target calvox solver_iterative_bench table_gsl
