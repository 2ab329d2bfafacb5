#!/usr/bin/env bash
# Acceptance: the three company lists in an 80 x 25 terminal. Four companies
# are entered (one without a category); the list by name (Ctrl+N) shows them
# in name order, the list by contact (Ctrl+T) in contact order, and the list
# by category one category at a time: Ctrl+C from the company list on a
# company opens it on that company's category (in any mix of capitals), a
# category typed into its locator shows that category's companies, and
# Ctrl+C from the main screen right after a start shows those without one.
#   usage: acceptance_lists.sh path/to/kembatin
set -euo pipefail
. "$(dirname "$0")/lib/common.bash"
kem_init "$1"

# The company names the screen shows, top to bottom (no other text on these
# screens holds them).
list_names() {
    screen | sed -n '3,23p' | grep -oE '(Acorn Bakery|Miller Supply|Quiet Co|Zephyr Tools)' |
        tr '\n' ',' || true
}

kem_start 25

# The empty file's list opens the insert form; three more by Insert.
keys C-n
fill_company "Hardware" "Zephyr Tools" "Adams" "5551234567"
keys M-i
fill_company "Bakery" "Acorn Bakery" "Young" "5552223333"
keys M-i
fill_company "hardware" "Miller Supply" "Baker"
keys M-i
fill_company "" "Quiet Co" "Cole"

# By name: the headings and the companies in name order.
wait_for "C o m p a n y   N a m e s   S c r e e n"
wait_for "   Company Name                  │  Contact             │ Voice #"
[ "$(list_names)" = "Acorn Bakery,Miller Supply,Quiet Co,Zephyr Tools," ] ||
    fail "name order: $(list_names)"

# Ctrl+C on Miller Supply (category "hardware"): the category list holds the
# two hardware companies whatever their capitals, and not the bakery.
keys Home
keys Down
keys C-c
wait_for "C a t e g o r y   S c r e e n"
wait_for "Find Category Type: hardware"
wait_for " Company Name                     Category            Voice #"
names=$(list_names)
case "$names" in
    *"Miller Supply"*"Zephyr Tools"* | *"Zephyr Tools"*"Miller Supply"*) ;;
    *) fail "the hardware list shows: $names" ;;
esac
[[ "$names" != *Acorn* && "$names" != *Quiet* ]] || fail "the hardware list shows others: $names"
wait_for "Zephyr Tools                   Hardware              (555) 123-4567"

# A category typed into the locator (where the cursor stands) in small
# letters, then Tab: the list of that category.
clear_field
type_text "bakery"
keys Tab
wait_for "Acorn Bakery                   Bakery"
[ "$(list_names)" = "Acorn Bakery," ] || fail "the bakery list shows: $(list_names)"

# Esc back to the company list, which is as it was, then to the main screen.
keys Escape
wait_for "C o m p a n y   N a m e s   S c r e e n"
keys Escape
wait_for "The Intelligent choice!"

# By contact: Adams, Baker, Cole, Young.
keys C-t
wait_for "N a m e s   S c r e e n"
wait_for " Company Name                    Contact               Voice #"
wait_for "Zephyr Tools"
[ "$(list_names)" = "Zephyr Tools,Miller Supply,Quiet Co,Acorn Bakery," ] ||
    fail "contact order: $(list_names)"
keys Escape
wait_for "The Intelligent choice!"

# A new start: Ctrl+C from the main screen shows the companies without a
# category, as no company has been handled yet.
kem_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code, not 0"
kem_start 25
keys C-c
wait_for "C a t e g o r y   S c r e e n"
wait_for "Quiet Co"
[ "$(list_names)" = "Quiet Co," ] || fail "the blank category list shows: $(list_names)"
keys Escape
wait_for "The Intelligent choice!"
kem_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code, not 0"
echo "ok: the lists by name, by contact and by category, from the menu and by Ctrl+C"
