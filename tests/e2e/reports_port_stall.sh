#!/usr/bin/env bash
# The built program in tmux, printing the company list to LPT1 pointed at a
# command that reads nothing: the progress window says that the report waits
# and that Esc stops it, and Esc does so at once, back to the main screen
# with no message; before, the screen froze for the 30 s of the print
# timeout, and the Esc pressed meanwhile was read by the next wait.
#   usage: reports_port_stall.sh path/to/kembatin
set -euo pipefail
. "$(dirname "$0")/lib/common.bash"
kem_init "$1"

kem_start 25 "KEMBATIN_LPT1=|sleep 60"
keys C-n
fill_company Hardware "Acme Tools" "Ann Archer"
keys Escape
wait_for "The Intelligent choice!"

# Reports, "Print Reports"; in the dialog the first arrow chooses LPT1.
keys F10
wait_for "View/Edit by Name"
keys Right Down Enter
wait_for "Destination:"
keys Right Space M-o
wait_for "Waiting: Esc stops" 5
start=$(date +%s%N)
keys Escape
wait_for "The Intelligent choice!" 3
elapsed=$((($(date +%s%N) - start) / 1000000))
[ "$elapsed" -lt 2500 ] || fail "Esc took $elapsed ms to stop the printing"
sleep 0.3
screen | grep -qF "could not be Printed" && fail "a stopped report says it failed"
screen | grep -qF "Generating Report" && fail "the progress window stayed"
kem_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code"
echo "ok: a port that takes nothing says so, and Esc stops the printing at once"
