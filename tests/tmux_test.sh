#!/usr/bin/env bash
# tmux_test.sh CALVOX
# Drives the terminal back end: starts calvox in an 80 x 25 tmux pane,
# dismisses the banner, presses keys, and checks
#   - the banner shows the version --version prints;
#   - the pane shows what the key-script player prints for the same keys;
#   - the terminal's key sequences arrive as the right key codes (through
#     the CALVOX_KEY_LOG file), Ctrl-\ and F2 as Cancel;
#   - Ctrl-C is an ordinary character and does not end the program;
#   - "?" and F1 open the help window (with a small help file);
#   - a key pressed before start-up is thrown away whole;
#   - SIGTERM ends it with the terminal cleared;
#   - terminal types: colours with TERM=xterm and TERM=linux (8 colours, 64
#     pairs), the keys of TERM=vt100 (whose entry lacks most of them), one
#     line and status 2 for an unknown, missing or unusable TERM;
#   - a terminal smaller than 80 x 25: the notice, its quit key, and the
#     screen as it was after a resize in a menu, help, the editor and the
#     Disk Index;
#   - the recovery file written when SIGHUP or SIGTERM ends the program with
#     changes not saved, and none without such changes.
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
# The pane's text as one line: rows joined by blanks, runs of blanks as one.
# Lines the terminal wrapped are joined first; lines scrolled off the top
# (the terminal restored leaves its cursor on the last row) come first.
screen_text() {
  T capture-pane -p -J -S - -t "$S" | grep -v '^Pane is dead' | tr '\n' ' ' | tr -s ' ' |
    sed 's/^ //; s/ $//'
}
text_has() { screen_text | grep -qF -- "$1"; }
# The terminal reads the program's last output on its own time.
text_is() { [ "$(screen_text)" = "$1" ]; }
# wait_for COMMAND...: retries for up to 10 seconds.
wait_for() {
  local i
  for i in $(seq 100); do "$@" && return 0; sleep 0.1; done
  return 1
}
screen_has() { capture | grep -qF -- "$1"; }
log_lines() { [ -f "$work/keys.log" ] && [ "$(wc -l <"$work/keys.log")" -ge "$1" ]; }
pane() { T display -p -t "$S" "$1"; }

# start NAME [PREFIX] [ARGS]: a session NAME running the program in a
# directory NAME of its own (with the help file), PREFIX (variable settings,
# or a command and ";") before it and ARGS after it on its command line. The
# shell around it writes the exit status to NAME.status (tmux does not
# always reap a pane's process, so its own record of the status is not
# relied on); it ignores Ctrl-\'s SIGQUIT, which the program handles itself.
start() {
  S="$1"
  mkdir -p "$work/$1" && cp "$work/CALVOX.HLP" "$work/$1/" || return 1
  T new-session -d -x 80 -y 25 -s "$1" \
    "trap '' QUIT; cd '$work/$1' && ${2:-} '$calvox' ${3:-}; echo \$? >'$work/$1.status'"
}
# begin NAME [PREFIX] [ARGS]: start, then dismiss the banner.
begin() {
  start "$@" || return 1
  wait_for screen_has "Press any key to begin." || return 1
  T send-keys -t "$S" x
}
# The program's own process, the child of the pane's shell.
program_pid() { pgrep -P "$(pane '#{pane_pid}')" | head -1; }
exited() { [ -s "$work/$S.status" ]; }
exit_status() { cat "$work/$S.status" 2>/dev/null; }

export LANG=C.UTF-8 LC_ALL=C.UTF-8
cp "$(dirname "$0")/e2e/help_error_topic.files/CALVOX.HLP" "$work/"
start t "CALVOX_KEY_LOG='$work/keys.log'" || exit 1

check "banner shown" wait_for screen_has "Press any key to begin."
# The banner names the version --version prints, the build's.
version="$("$calvox" --version | cut -d' ' -f2)"
check "banner version is --version's" screen_has "Calvox $version - an equation-solving"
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
# The model is empty ("a" is no rule): there is nothing to recover.
no_recovery() { [ -z "$(ls "$work/$S" | grep -i '\.rec')" ]; }
check "no recovery file for an empty model" no_recovery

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
  wait_for exited && [ "$(exit_status)" = "$2" ] && wait_for cleared && no_recovery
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

# ---- Terminal types ----

# colours TYPE: under TERM=TYPE the message line is white on blue and the
# key names of the hint line bold yellow on blue (8 colours: bright is bold).
coloured() {
  begin "colour$1" "TERM=$1" || return 1
  wait_for screen_has "For Help, type ? or press F1" || return 1
  local seen
  seen="$(T capture-pane -e -p -t "$S")"
  grep -qF $'\e[37m\e[44mFor Help' <<<"$seen" && grep -qF $'\e[1m\e[33m\e[44mF1' <<<"$seen"
}
check "colours with TERM=xterm" coloured xterm
check "colours with TERM=linux" coloured linux

# refused_with PREFIX TEXT: the program started with PREFIX says TEXT on one
# line of standard error and ends with status 2.
refused_with() {
  start refused "$1" "2>'$work/refused.err'" || return 1
  wait_for exited || return 1
  local err status
  err="$(cat "$work/refused.err")"
  status="$(exit_status)"
  T kill-session -t refused
  rm -f "$work/refused.status"
  [ "$status" = 2 ] && [ "$(wc -l <"$work/refused.err")" = 1 ] && [ "$err" = "$2" ] || {
    echo "  status $status, said: $err"
    return 1
  }
}
check "unknown TERM: one line and status 2" refused_with "TERM=no-such-terminal" \
  "calvox: terminal type 'no-such-terminal' is unknown here (no terminfo entry): set TERM to a known type (e.g. TERM=xterm-256color), or install its entry"
check "missing TERM: one line and status 2" refused_with "env -u TERM" \
  "calvox: TERM is not set: set it to this terminal's type (e.g. TERM=xterm-256color)"
check "TERM=dumb: one line and status 2" refused_with "TERM=dumb" \
  "calvox: terminal type 'dumb' cannot move the cursor: set TERM to this terminal's real type (e.g. TERM=xterm-256color)"

# TERM=vt100 lists F1 to F4, the cursor keys and the keypad only: the
# others, as the outer terminal sends them, still arrive as their keys, and
# F9 after a typed rule solves instead of typing " 20~" into it. Then the
# keypad's lower left corner (End) and Enter as the entry lists them, and
# the VT220 and rxvt forms of Home and End.
vt100_keys() {
  local log="$work/vt100.log"
  begin vt100 "TERM=vt100 CALVOX_KEY_LOG='$log'" || return 1
  wait_for screen_has "For Help, type ? or press F1" || return 1
  local key n=0
  for key in a F9 F5 Escape F6 F7 F8 F10 IC DC Home End PPage NPage; do
    T send-keys -t "$S" "$key"
    n=$((n + 1))
    wait_for log_lines_of "$log" "$n" || return 1
  done
  for key in "1b 4f 70" "1b 4f 4d" "1b 5b 31 7e" "1b 5b 34 7e" "1b 5b 38 7e"; do
    T send-keys -t "$S" -H $key
    n=$((n + 1))
    wait_for log_lines_of "$log" "$n" || return 1
  done
  local want="97 305 270 279 302 303 304 306 278 277 268 269 273 274 269 258 268 269 269" got
  got="$(tr '\n' ' ' <"$log" | sed 's/ $//')"
  [ "$got" = "$want" ] || { echo "  want: $want"; echo "  got:  $got"; return 1; }
  ! screen_has "20~" && screen_has "  a"
}
log_lines_of() { [ -f "$1" ] && [ "$(wc -l <"$1")" -ge "$2" ]; }
check "keys with TERM=vt100, F9 among them" vt100_keys

# ---- A terminal smaller than 80 x 25 ----

# The notice names the size needed and Q; other keys are thrown away, Q
# quits with status 0 and keeps the change not saved.
small_quit() {
  begin small || return 1
  wait_for screen_has "For Help, type ? or press F1" || return 1
  T send-keys -t "$S" "q = 1" Enter
  wait_for screen_has "q = 1" || return 1
  T resize-window -t "$S" -x 60 -y 20
  wait_for text_has "Calvox needs a terminal of at least 80 columns and 25 rows; this one has 60 columns and 20 rows. Enlarge it, or press Q to quit" || return 1
  T send-keys -t "$S" z Enter
  sleep 0.3
  exited && return 1
  T send-keys -t "$S" Q
  wait_for exited && [ "$(exit_status)" = 0 ] &&
    wait_for text_is "calvox: the changes not saved are in CALVOX.rec.QV (load it with: calvox CALVOX.rec.QV)" &&
    grep -q '^q = 1' "$work/small/CALVOX.rec.QV" && ! grep -q '^z' "$work/small/CALVOX.rec.QV"
}
check "notice on a small terminal names Q, which quits keeping the change" small_quit

# Resizing below 80 x 25 and then past it and back, while a menu, help, the
# editor or the Disk Index is open, brings back the screen as it was, the
# cursor too when it is shown.
snapshot() { capture; T display -p -t "$S" '#{?cursor_flag,#{cursor_x}/#{cursor_y},hidden}'; }
# survives_resize MARK KEYS...: presses KEYS, waits for MARK on the screen.
survives_resize() {
  local mark="$1" before
  shift
  T send-keys -t "$S" "$@"
  wait_for screen_has "$mark" || { echo "  no '$mark' after the keys"; capture | head -5; return 1; }
  sleep 0.2
  before="$(snapshot)"
  T resize-window -t "$S" -x 60 -y 20
  wait_for screen_has "Calvox needs a terminal" || { echo "  no notice"; return 1; }
  T resize-window -t "$S" -x 100 -y 30
  wait_for screen_has "$mark" || { echo "  no '$mark' at 100 x 30"; return 1; }
  T resize-window -t "$S" -x 80 -y 25
  same_as_before() { [ "$(snapshot)" = "$before" ]; }
  wait_for same_as_before || { diff <(echo "$before") <(snapshot) | head -10; return 1; }
}
# Keys go one at a time, each waited for in the key log (help's Q has no
# key event: the help window's going is waited for), so that Escape stays alone.
resize_log="$work/resize.log"
after_key() {  # after_key KEY: presses KEY and waits for its key event
  local n=0
  [ -f "$resize_log" ] && n="$(wc -l <"$resize_log")"
  T send-keys -t resize "$1"
  wait_for log_lines_of "$resize_log" $((n + 1))
}
begin resize "CALVOX_KEY_LOG='$resize_log'" || exit 1
touch "$work/resize/a.QV" "$work/resize/b.QV"
wait_for screen_has "For Help, type ? or press F1"
check "resize in the command menu" survives_resize "/ Command options" /
after_key Escape
check "resize in help" survives_resize "Last topic" '?'
T send-keys -t resize Q
wait_for screen_has "F1 Help  F2 Cancel  F5 Edit  F9 Solve"
check "resize in the field editor" survives_resize "  ab" a b
after_key F2
check "resize in the Disk Index" survives_resize "STORAGE: Load" F3 '*' Enter
check "the Disk Index closed after the resizes" survives_resize "VARIABLE SHEET" F2

# ---- The recovery file ----

# recovered SIGNAL STATUS: a model loaded from m.QV and changed, ended by
# SIGNAL: status STATUS, the terminal restored but for the note, the model
# in m.rec2.QV beside the m.rec.QV there already (which stays), and that
# file loads back with the change.
recovered() {
  local d="$work/rec$1"
  mkdir -p "$d"
  printf 'QV!2\r\n=r\r\n#1\r\n:r\r\nx = 2*y\r\n' >"$d/m.QV"
  echo keep >"$d/m.rec.QV"
  begin "rec$1" "" m.QV || return 1
  wait_for screen_has "x = 2*y" || return 1
  T send-keys -t "$S" Down "z = y + 1" Enter
  wait_for screen_has "z = y + 1" || return 1
  kill "-$1" "$(program_pid)"
  wait_for exited && [ "$(exit_status)" = "$2" ] || return 1
  wait_for text_is "calvox: the changes not saved are in m.rec2.QV (load it with: calvox m.rec2.QV)" || {
    echo "  pane: $(screen_text)"
    return 1
  }
  [ "$(cat "$d/m.rec.QV")" = keep ] || return 1
  local back
  back="$(cd "$d" && "$calvox" --keys '' m.rec2.QV 2>&1)"
  grep -q 'x = 2\*y' <<<"$back" && grep -q 'z = y + 1' <<<"$back"
}
check "SIGHUP with changes not saved writes a recovery file" recovered HUP 129
check "SIGTERM with changes not saved writes a recovery file" recovered TERM 143

# A model changed and then saved (F4, Enter for its name, Y to overwrite)
# has nothing to recover.
saved_then_ended() {
  local d="$work/saved"
  mkdir -p "$d"
  printf 'QV!2\r\n=r\r\n#1\r\n:r\r\nx = 2*y\r\n' >"$d/m.QV"
  begin saved "" m.QV || return 1
  wait_for screen_has "x = 2*y" || return 1
  T send-keys -t "$S" Down "z = y + 1" Enter
  wait_for screen_has "z = y + 1" || return 1
  T send-keys -t "$S" F4 Enter
  wait_for screen_has "Overwrite" || return 1
  T send-keys -t "$S" Y
  saved_change() { grep -q '^z = y + 1' "$d/m.QV"; }
  wait_for saved_change || return 1
  kill -TERM "$(program_pid)"
  wait_for exited && [ "$(exit_status)" = 143 ] && wait_for cleared && no_recovery
}
check "SIGTERM after a save leaves no recovery file" saved_then_ended
exit $fail
