#!/usr/bin/env bash
# run_script.sh [--record] CALVOX SCRIPT.keys
# Plays SCRIPT.keys into the program in a fresh temporary directory and
# compares what it prints with the files beside the script:
#   NAME.screen   expected standard output (required)
#   NAME.args     extra command-line words after the script (optional, one line)
#   NAME.stderr   expected standard error, the beep lines (optional)
#   NAME.status   expected exit status (optional, default 0)
#   NAME.files/   files copied into the working directory first (optional)
#   NAME.after    files the run must leave behind, compared byte for byte (optional dir)
#   NAME.ulimit   a file-size limit for the program, in blocks of `ulimit -f` (optional);
#                 its screens then go through a pipe, which the limit does not cover
# The program runs in the C locale, so a print file is in code page 437.
# With --record the run's output replaces the expected files instead: the
# screen always; standard error when there is any or NAME.stderr exists; the
# status when it is not 0 or NAME.status exists; every file in NAME.after.
set -u
record=0
if [ "${1:-}" = "--record" ]; then record=1; shift; fi
calvox="$1"; script="$2"
dir="$(dirname "$script")"; name="$(basename "$script" .keys)"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
[ -d "$dir/$name.files" ] && cp -r "$dir/$name.files/." "$work/"
args=()
[ -f "$dir/$name.args" ] && read -r -a args < "$dir/$name.args"
cd "$work"
play() {
  env -u CALVOX_PRINTER -u CALVOX_MEMORY -u CALVOX_KEY_LOG -u NO_COLOR -u LC_ALL -u LC_CTYPE -u LANG TERM=dumb timeout 60 "$calvox" --play "$script" "${args[@]}"
}
if [ -f "$dir/$name.ulimit" ]; then
  ( ulimit -f "$(cat "$dir/$name.ulimit")" && play ) 2>"$work/.err" | cat >"$work/.out"
  status=${PIPESTATUS[0]}
else
  play >"$work/.out" 2>"$work/.err"
  status=$?
fi

if [ $record -eq 1 ]; then
  cp "$work/.out" "$dir/$name.screen"
  if [ -s "$work/.err" ] || [ -f "$dir/$name.stderr" ]; then cp "$work/.err" "$dir/$name.stderr"; fi
  if [ "$status" != 0 ] || [ -f "$dir/$name.status" ]; then echo "$status" >"$dir/$name.status"; fi
  if [ -d "$dir/$name.after" ]; then
    for f in "$dir/$name.after"/*; do
      cp "$work/$(basename "$f")" "$f" 2>/dev/null || echo "$name: $(basename "$f") was not left behind"
    done
  fi
  exit 0
fi

want_status=0
[ -f "$dir/$name.status" ] && want_status="$(cat "$dir/$name.status")"
fail=0
if [ "$status" != "$want_status" ]; then echo "exit status $status, expected $want_status"; fail=1; fi
if ! diff -u "$dir/$name.screen" "$work/.out"; then fail=1; fi
if [ -f "$dir/$name.stderr" ] && ! diff -u "$dir/$name.stderr" "$work/.err"; then fail=1; fi
if [ -d "$dir/$name.after" ]; then
  for f in "$dir/$name.after"/*; do
    cmp "$f" "$work/$(basename "$f")" || fail=1
  done
fi
[ $fail -eq 0 ] || { echo "--- stderr:"; cat "$work/.err"; }
exit $fail
