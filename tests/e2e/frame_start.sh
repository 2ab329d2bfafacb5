#!/usr/bin/env bash
# The built program in a real terminal: started inside tmux at 80 x 25 in an
# empty directory it shows the main screen (having made the company file),
# opens the About box from the menu bar, hands the terminal to the user's
# shell on F12 and takes it back, and ends by "Exit" with code 0.
#   usage: frame_start.sh path/to/kembatin
set -euo pipefail
. "$(dirname "$0")/lib/common.bash"
kem_init "$1"

# The user's shell for F12: it leaves a mark and ends at once.
printf '#!/bin/sh\necho shell ran > "%s"\n' "$work/shell_ran" > "$work/shell"
chmod +x "$work/shell"

kem_start 25 "SHELL=$work/shell"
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
wait_file "$work/shell_ran"
wait_for "The Intelligent choice!"
wait_for "Main Menu  Reports  About?  Exit"

# Exit by a mouse click on the bar (row 2, column 31; SGR report).
tmx send-keys -t kem -l $'\e[<0;31;2M\e[<0;31;2m'
wait_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code, not 0"
[ -f "$data/KEMBATIN.db" ] || fail "KEMBATIN.db is gone"
echo "ok: main screen, About, the shell, Exit with code 0"
