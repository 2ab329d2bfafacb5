#!/usr/bin/env bash
# The built program in tmux: the company list of an empty directory opens the
# insert form by itself; two companies are added there and found again in
# name order (by name and through the locator) and in contact order.
#   usage: lists_two_companies.sh path/to/kembatin
set -euo pipefail
. "$(dirname "$0")/lib/common.bash"
kem_init "$1"

kem_start 25

# Ctrl+N: the list of an empty file opens the insert form at once.
tmx send-keys -t kem C-n
wait_for "Adding NEW .."
# Category first, then Tab to the company name and the contact.
tmx send-keys -t kem Tab
tmx send-keys -t kem -l "Zephyr Tools"
tmx send-keys -t kem Tab
tmx send-keys -t kem -l "Adams"
tmx send-keys -t kem M-o
wait_gone "Adding NEW .."
wait_for "Zephyr Tools"
wait_for "C o m p a n y   N a m e s"

# The Insert button adds the second.
tmx send-keys -t kem M-i
wait_for "Adding NEW .."
tmx send-keys -t kem Tab
tmx send-keys -t kem -l "Acorn Bakery"
tmx send-keys -t kem Tab
tmx send-keys -t kem -l "Young"
tmx send-keys -t kem M-o
# The list's title shows behind the form: the form gone is the list back.
wait_gone "Adding NEW .."
wait_for "Acorn Bakery"
wait_for "C o m p a n y   N a m e s"
[ "$(row_of 'Acorn Bakery')" -lt "$(row_of 'Zephyr Tools')" ] ||
  fail "name order: Acorn Bakery is not above Zephyr Tools"

# Alt+F and a name: the locator finds it.
tmx send-keys -t kem M-f
sleep 0.2
tmx send-keys -t kem -l "Zep"
sleep 0.3
screen=$(tmx capture-pane -p -t kem)
grep -q "Find Company Name:  Zep" <<<"$screen" || fail "the locator does not show Zep"

tmx send-keys -t kem Escape
wait_for "The Intelligent choice!"

# Ctrl+T: contact order puts Zephyr (Adams) above Acorn (Young).
tmx send-keys -t kem C-t
wait_for "N a m e s   S c r e e n"
wait_for "Acorn Bakery"
[ "$(row_of 'Zephyr Tools')" -lt "$(row_of 'Acorn Bakery')" ] ||
  fail "contact order: Zephyr Tools (Adams) is not above Acorn Bakery (Young)"
tmx send-keys -t kem Escape
wait_for "The Intelligent choice!"
echo "ok: two companies added and found by name and by contact"
