#!/usr/bin/env bash
# tmux_test.sh CALVOX
# Drives the terminal back end: starts calvox in an 80 x 25 tmux pane,
# dismisses the banner, presses keys, and checks
#   - the pane shows what the key-script player prints for the same keys;
#   - the terminal's key sequences arrive as the right key codes (through
#     the CALVOX_KEY_LOG file), Ctrl-\ and F2 as Cancel;
#   - Ctrl-C is an ordinary character and does not end the program;
#   - "?" and F1 open the help window (with a small help file);
#   - a key pressed before start-up is thrown away whole;
#   - SIGTERM ends it with the terminal cleared.
# Exits 77 (skipped) when tmux is missing.
set -u
calvox="$1"
# The pane starts in a directory of its own: make the program's path absolute.
case "$calvox" in /*) ;; *) calvox="$PWD/$calvox" ;; esac
command -v tmux >/dev/null 2>&1 || { echo "tmux not installed: skipped"; exit 77; }

work="$(mktemp -d)"
sock="$work/tmux.sock"
T() { tmux -S "$sock" -f "$work/tmux.conf" "$@"; }
trap 'T kill-server >/dev/null 2>&1; rm -rf "$work"' EXIT
cat >"$work/tmux.conf" <<'CONF'
set -g status off
set -g remain-on-exit on
set -g default-terminal "tmux-256color"
set -g escape-time 0
CONF

fail=0
check() {  # check WHAT CONDITION...
  local what="$1"; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; fail=1; fi
}
S=t  # the session the checks look at
capture() { T capture-pane -p -t "$S" | sed 's/[[:space:]]*$//'; }
# wait_for COMMAND...: retries for up to 10 seconds.
wait_for() {
  local i
  for i in $(seq 100); do "$@" && return 0; sleep 0.1; done
  return 1
}
screen_has() { capture | grep -qF -- "$1"; }
log_lines() { [ -f "$work/keys.log" ] && [ "$(wc -l <"$work/keys.log")" -ge "$1" ]; }
pane() { T display -p -t "$S" "$1"; }

# start NAME [PREFIX]: a session NAME running the program, PREFIX (variable
# settings, or a command and ";") before it on its command line. The shell around it
# writes the exit status to NAME.status (tmux does not always reap a pane's
# process, so its own record of the status is not relied on); it ignores
# Ctrl-\'s SIGQUIT, which the program handles itself.
start() {
  S="$1"
  T new-session -d -x 80 -y 25 -s "$1" \
    "trap '' QUIT; cd '$work' && ${2:-} '$calvox'; echo \$? >'$work/$1.status'"
}
# The program's own process, the child of the pane's shell.
program_pid() { pgrep -P "$(pane '#{pane_pid}')" | head -1; }
exited() { [ -s "$work/$S.status" ]; }
exit_status() { cat "$work/$S.status" 2>/dev/null; }

export LANG=C.UTF-8 LC_ALL=C.UTF-8
cp "$(dirname "$0")/e2e/help_error_topic.files/CALVOX.HLP" "$work/"
start t "CALVOX_KEY_LOG='$work/keys.log'" || exit 1

check "banner shown" wait_for screen_has "Press any key to begin."
T send-keys -t t x
check "first screen after the banner" wait_for screen_has "For Help, type ? or press F1"

# The same keys through the player and through the terminal give the same screen.
T send-keys -t t a Down F9
wait_for log_lines 3
expected="$(cd "$work" && "$calvox" --keys 'a<Down><F9>' 2>/dev/null | sed 1d | sed 's/[[:space:]]*$//')"
same_screen() { [ "$(capture)" = "$expected" ]; }
check "terminal screen equals the player's" wait_for same_screen
same_screen || diff <(echo "$expected") <(capture) | head -20
[ -n "${TMUX_TEST_SHOW:-}" ] && capture

# Keys one at a time, each waited for, so that Escape stays alone.
n=3
press() {
  T send-keys -t t "$@"
  n=$((n + 1))
  wait_for log_lines "$n"
}
for key in C-c 'C-\' F2 F3 F4 F5 F6 F7 F8 F10 Up Down Left Right Home End PPage NPage IC DC BTab \
           Enter BSpace Tab Escape C-q C-e C-l C-z C-s; do
  press "$key"
done
# "?" and F1 open help; Q closes it again without a key event of its own.
for key in '?' F1; do
  press "$key"
  check "help window after $key" wait_for screen_has "│  PgDn   PgUp   Last topic   Index   F1   Quit    │"
  T send-keys -t t Q
  check "help closed after $key" wait_for screen_has "F1 Help  F2 Cancel  F5 Edit  F9 Solve"
done
press é
want="97 262 305 3 257 257 299 300 270 302 303 304 306 263 262 260 261 268 269 273 274 278 277 276 258 259 275 279 63 270 272 26 19 271 271 130"
got="$(tr '\n' ' ' <"$work/keys.log" | sed 's/ $//')"
check "key codes from the terminal" [ "$got" = "$want" ]
[ "$got" = "$want" ] || { echo "  want: $want"; echo "  got:  $got"; }
check "Ctrl-C, Ctrl-Z and Ctrl-S do not end the program" [ "$(pane '#{pane_dead}')" = 0 ]

# Sequences of the terminal's normal cursor mode (what it sends for keys typed
# before start-up), which curses does not decode, arrive whole as their keys;
# a modified key as a space.
for seq in "1b 5b 42" "1b 5b 41" "1b 5b 43" "1b 5b 44" "1b 5b 48" "1b 5b 46" "1b 5b 36 7e" \
           "1b 5b 31 39 7e" "1b 5b 31 3b 35 43"; do
  press -H $seq
done
want="262 263 261 260 268 269 274 304 32"
got="$(tr '\n' ' ' <"$work/keys.log" | sed 's/ $//' | cut -d' ' -f37-)"
check "normal-mode key sequences" [ "$got" = "$want" ]
[ "$got" = "$want" ] || { echo "  want: $want"; echo "  got:  $got"; }

# A resize to a smaller terminal shows the notice; back to 80 x 25 redraws.
T resize-window -t t -x 60 -y 20
check "notice on a small terminal" wait_for screen_has "needs a terminal of at least 80 columns"
T resize-window -t t -x 80 -y 25
check "redrawn after the resize" wait_for screen_has "F1 Help  F2 Cancel"

pid="$(program_pid)"
kill -TERM "$pid"
check "SIGTERM ends the program" wait_for exited
check "exit status 143 after SIGTERM" [ "$(exit_status)" = 143 ]
[ "$(exit_status)" = 143 ] || {
  echo "  status '$(exit_status)'"
  [ -d "/proc/$pid" ] && echo "  process $pid: $(grep '^State' "/proc/$pid/status")"
}
cleared() { [ -z "$(capture | grep -v '^Pane is dead' | tr -d '[:space:]')" ]; }
check "screen cleared on the way out" cleared
[ -n "${TMUX_TEST_SHOW:-}" ] && capture

# The other ways out: Quit answered Yes, and SIGHUP (the terminal hung up).
# leave_by HOW STATUS: a fresh session past the banner, then HOW ("quit" or a signal).
leave_by() {
  start "by$1" || return 1
  wait_for screen_has "Press any key to begin." || return 1
  T send-keys -t "$S" x
  wait_for screen_has "For Help, type ? or press F1" || return 1
  if [ "$1" = quit ]; then
    T send-keys -t "$S" / q
    wait_for screen_has "Quit the Calvox program?" || return 1
    T send-keys -t "$S" y
  else
    kill "-$1" "$(program_pid)"
  fi
  wait_for exited && [ "$(exit_status)" = "$2" ] && cleared
}
# Redraw (Ctrl-L) repairs a screen damaged behind the program's back.
repaired() {
  start redraw || return 1
  wait_for screen_has "Press any key to begin." || return 1
  T send-keys -t "$S" x
  wait_for screen_has "For Help, type ? or press F1" || return 1
  printf '\033[5;10HDAMAGE\033[2J\033[12;3Hmore damage' >"/proc/$(program_pid)/fd/1"
  wait_for screen_has "more damage" || return 1
  T send-keys -t "$S" C-l
  local want
  want="$(cd "$work" && "$calvox" --keys '<Ctrl-L>' 2>/dev/null | sed 1d | sed 's/[[:space:]]*$//')"
  same() { [ "$(capture)" = "$want" ]; }
  wait_for same
}
check "Ctrl-L redraws a damaged terminal completely" repaired

# A key pressed before start-up skips the banner and is thrown away whole: a
# cursor key's sequence then is the normal-mode one ("ESC [ B" for Down), and
# none of it may be typed into the rule field. held_key KEY: the program
# started behind a sleep with KEY pressed during it; Ctrl-L then shows that
# it is the first key handled.
held_key() {
  local log="$work/held$1.log"
  start "held$1" "sleep 1; CALVOX_KEY_LOG='$log'" || return 1
  T send-keys -t "$S" "$1"
  wait_for screen_has "For Help, type ? or press F1" || return 1
  T send-keys -t "$S" C-l
  redrawn() { grep -qx 272 "$log" 2>/dev/null; }
  wait_for redrawn || return 1
  local want
  want="$(cd "$work" && "$calvox" --keys '<Ctrl-L>' 2>/dev/null | sed 1d | sed 's/[[:space:]]*$//')"
  same() { [ "$(capture)" = "$want" ]; }
  wait_for same && [ "$(cat "$log")" = 272 ]
}
check "Down pressed before start-up is thrown away whole" held_key Down
check "Up pressed before start-up is thrown away whole" held_key Up
check "Quit ends with status 0 and the terminal cleared" leave_by quit 0
check "SIGHUP ends with status 129 and the terminal cleared" leave_by HUP 129
exit $fail
