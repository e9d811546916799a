#!/usr/bin/env bash
# record_screens.sh [NAME...]
# Re-records the expected output of the key-script tests (all of them, or the
# ones named) from the built program, so that a change to what the program
# shows is reviewed as a diff of tests/e2e. Build first (cmake --build
# --preset default); check the diff by eye before committing it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
calvox="${CALVOX:-$root/build/default/app/calvox}"
[ -x "$calvox" ] || { echo "record_screens.sh: build the program first ($calvox is missing)" >&2; exit 2; }
if [ $# -eq 0 ]; then
  set -- "$root"/tests/e2e/*.keys
else
  names=("$@"); set --
  for n in "${names[@]}"; do set -- "$@" "$root/tests/e2e/${n%.keys}.keys"; done
fi
for script in "$@"; do
  [ -f "$script" ] || { echo "record_screens.sh: no key script $script" >&2; exit 2; }
  bash "$root/tests/run_script.sh" --record "$calvox" "$script"
done
git -C "$root" status --short -- tests/e2e
