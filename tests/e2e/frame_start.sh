#!/usr/bin/env bash
# The built program in a real terminal: started inside tmux at 80 x 25 in an
# empty directory it shows the main screen (having made the company file),
# opens the About box from the menu bar, hands the terminal to the user's
# shell on F12 and takes it back, and ends by "Exit" with code 0.
#   usage: frame_start.sh path/to/kembatin
set -euo pipefail
bin=$(realpath "$1")
command -v tmux >/dev/null || { echo "tmux is not installed" >&2; exit 1; }

work=$(mktemp -d)
sock="$work/tmux.sock"
data="$work/data"
mkdir "$data"
tmx() { tmux -S "$sock" "$@"; }
cleanup() {
  tmx kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- screen ---" >&2
  tmx capture-pane -p -t kem 2>/dev/null >&2 || echo "(the session has ended)" >&2
  exit 1
}

# Waits until the screen shows `text` (a fixed string), at most 10 seconds.
wait_for() {
  local text=$1
  for _ in $(seq 100); do
    tmx capture-pane -p -t kem 2>/dev/null | grep -qF -- "$text" && return 0
    sleep 0.1
  done
  fail "the screen never showed: $text"
}
wait_gone() {
  local text=$1
  for _ in $(seq 100); do
    tmx capture-pane -p -t kem 2>/dev/null | grep -qF -- "$text" || return 0
    sleep 0.1
  done
  fail "the screen still shows: $text"
}

# The user's shell for F12: it leaves a mark and ends at once.
printf '#!/bin/sh\necho shell ran > "%s"\n' "$work/shell_ran" > "$work/shell"
chmod +x "$work/shell"

tmx -f /dev/null new-session -d -s kem -x 80 -y 25 -c "$data" \
  "env TERM=tmux-256color SHELL='$work/shell' '$bin'; echo \$? > '$work/exit_code'"

wait_for "The Intelligent choice!"
wait_for "K E M B A T I N"
wait_for "$(date +%m/%d/%y)"
screen=$(tmx capture-pane -p -t kem)
grep -q "Main Menu  Reports  About?  Exit" <<<"$screen" || fail "the menu bar is not on row 2"
[ -f "$data/KEMBATIN.db" ] || fail "KEMBATIN.db was not made before the main screen showed"

# About by keys: F10 opens the bar on "Main Menu"; Left twice reaches "About?".
tmx send-keys -t kem F10
wait_for "View/Edit by Name"
tmx send-keys -t kem Left Left Enter
wait_for "K e m b a t i n !"
wait_for "Okay"
tmx send-keys -t kem Enter
wait_gone "K e m b a t i n !"
wait_for "The Intelligent choice!"

# The DOS shell: the shell runs and the main screen is drawn again.
tmx send-keys -t kem F12
for _ in $(seq 100); do
  [ -s "$work/shell_ran" ] && break
  sleep 0.1
done
[ -s "$work/shell_ran" ] || fail "F12 did not run the shell"
wait_for "The Intelligent choice!"
wait_for "Main Menu  Reports  About?  Exit"

# Exit by a mouse click on the bar (row 2, column 31; SGR report).
tmx send-keys -t kem -l $'\e[<0;31;2M\e[<0;31;2m'
for _ in $(seq 100); do
  [ -s "$work/exit_code" ] && break
  sleep 0.1
done
[ -s "$work/exit_code" ] || fail "the program did not end after Exit"
code=$(cat "$work/exit_code")
[ "$code" = 0 ] || fail "exit code $code, not 0"
[ -f "$data/KEMBATIN.db" ] || fail "KEMBATIN.db is gone"
echo "ok: main screen, About, the shell, Exit with code 0"
