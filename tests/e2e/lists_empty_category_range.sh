#!/usr/bin/env bash
# The built program in tmux: the category list on a range no company has.
# Right after start-up the range is blank, and the only company has a
# category: the list is empty and the cursor is on the locator. Insert opens
# the insert form with the range as its category, a click on the empty list
# does nothing, Exit leaves, by its hot key and by a click; each of them
# once froze the program, which read no more input.
#   usage: lists_empty_category_range.sh path/to/kembatin
set -euo pipefail
. "$(dirname "$0")/lib/common.bash"
kem_init "$1"

# A click (X10 report, press then release) at a 0-based screen cell.
click() {
    local row=$1 col=$2 c r
    c=$(printf "\\$(printf %03o $((33 + col)))")
    r=$(printf "\\$(printf %03o $((33 + row)))")
    tmx send-keys -t kem -l "$(printf '\033[M ')$c$r$(printf '\033[M#')$c$r"
    sleep 0.15
}
cursor_row() { tmx display -p -t kem '#{cursor_y}'; }

kem_start 25
keys C-n
fill_company Retail "Acme Tools" "Jo Smith"
keys Escape
wait_for "The Intelligent choice!"
kem_exit

kem_start 25
keys C-c
wait_for "C a t e g o r y   S c r e e n"
screen | grep -qF "Acme Tools" && fail "the blank range shows a company of Retail"
[ "$(cursor_row)" = 4 ] || fail "the cursor is not on the locator"

keys M-i
wait_for "Adding NEW .."
keys Escape
wait_gone "Adding NEW .."
wait_for "C a t e g o r y   S c r e e n"

# The empty list's rows, then the Insert button.
click 9 10
sleep 0.3
screen | grep -qF "Adding NEW .." && fail "a click on the empty list opened the form"
[ "$(cursor_row)" = 4 ] || fail "a click on the empty list moved the cursor"
click 19 14
wait_for "Adding NEW .."
keys Escape
wait_gone "Adding NEW .."

keys M-x
wait_for "The Intelligent choice!"

# A category typed into the locator that no company has, then the Exit button.
keys C-c
wait_for "C a t e g o r y   S c r e e n"
type_text "Nobody"
keys Tab
sleep 0.3
click 19 66
wait_for "The Intelligent choice!"
kem_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code"
echo "ok: the category list on an empty range takes Insert, Exit and clicks"
