#!/usr/bin/env bash
# Acceptance: keeping the lookups on the way, in an 80 x 25 terminal. While
# editing a company the user renames a category and a city from their lookup
# lists (F2 on a row, as the lists' status line says); every company that
# held the old name carries the new one (a category cut to the 20 characters
# of the company's field), the company being edited is left as it was, and
# deleting a category still in use is refused with its three-line message
# while an unused one goes.
#   usage: acceptance_rename.sh path/to/kembatin
set -euo pipefail
. "$(dirname "$0")/lib/common.bash"
kem_init "$1"
command -v sqlite3 >/dev/null || fail "sqlite3 is not installed"

companies() {
    sqlite3 -separator '|' "$data/KEMBATIN.db" \
        "SELECT COMPANYNAME, VENDORTYPE, CITY, STATE FROM records ORDER BY COMPANYNAME"
}

kem_start 25

# The first company picks its category and city from the empty lookups,
# which open their forms by themselves.
keys C-n
wait_for "Adding NEW .."
keys Enter
wait_for "Record will be added"
type_text "Hardware"
keys Enter Enter
wait_for "       Hardware"
keys Enter
wait_for "Category Type: Hardware"
keys Tab
type_text "Zephyr Tools"
keys Tab
type_text "Adams"
keys Tab Tab Tab Enter
wait_for "C I T I E S   S C R E E N"
type_text "Springfield"
keys Enter Enter
wait_for "       Springfield"
keys Enter
wait_for "CitY: Springfield"
keys Tab
type_text "IL"
keys M-o
wait_for "Zephyr Tools"

# Two more with the names typed: one of the same category and city, one
# whose category and city are in no lookup.
keys M-i
wait_for "Adding NEW .."
type_text "Hardware"
keys Tab
type_text "Miller Supply"
keys Tab
type_text "Baker"
keys Tab Tab Tab
type_text "Springfield"
keys Tab
type_text "MO"
keys M-o
wait_for "Miller Supply"
keys M-i
wait_for "Adding NEW .."
type_text "Bakery"
keys Tab
type_text "Acorn Bakery"
keys Tab
type_text "Young"
keys Tab Tab Tab
type_text "Dayton"
keys M-o
wait_for "Acorn Bakery"

# Acorn Bakery is opened for a change (the locator finds it, Tab goes to
# the list, Enter changes the highlighted company).
keys M-f
type_text "Acorn"
keys Tab
keys Enter
wait_for "Change this information"
wait_for "Company Name: Acorn Bakery"

# Enter in "Category Type:": the list starts at the category after
# "Bakery", which is not in the file; the status line tells of F2.
keys Enter
wait_for "Choose a CATEGORY From:"
wait_for "Enter chooses  F2 changes the highlighted category"
wait_for "       Hardware"
keys F2
wait_for "Record will be changed"
wait_for "Current Category:"
clear_field
type_text "Hardware & Tool Supply"
keys Enter Enter
wait_gone "Record will be changed"
wait_for "       Hardware & Tool Supply"

# A category nobody uses goes; the one in use stays, with the message.
keys M-i
wait_for "Record will be added"
type_text "Spare Parts"
keys Enter Enter
wait_for "       Spare Parts"
keys End
keys DC
wait_for "Select OK to delete"
keys M-o
wait_gone "Select OK to delete"
wait_gone "Spare Parts"
keys Home
keys DC
wait_for "Select OK to delete"
keys M-o
wait_for "This record is referenced from other file(s)"
wait_for "Linking field(s) have been restricted from"
wait_for "change and have been reset to original values"
keys Enter
wait_gone "This record is referenced from other file(s)"
# The form stays open for Cancel; the category stays in the list.
wait_for "Select OK to delete"
keys Escape
wait_gone "Select OK to delete"
wait_for "       Hardware & Tool Supply"

# Esc leaves the lookup without a choice: the company keeps "Bakery".
keys Escape
wait_gone "Choose a CATEGORY From:"
wait_for "Category Type: Bakery"

# Enter in "CitY:": the city list starts after "Dayton", with the cursor in
# its locator; Tab goes to the list, and F2 renames Springfield.
keys Tab Tab Tab Tab Tab
wait_for "CitY: Dayton"
keys Enter
wait_for "C I T I E S   S C R E E N"
wait_for "Enter a Catagory for Search"
keys Tab
wait_for "Enter chooses  F2 changes the highlighted city"
wait_for "       Springfield"
keys F2
wait_for "Record will be changed"
clear_field
type_text "Springfield East"
keys Enter Enter
wait_gone "Record will be changed"
wait_for "       Springfield East"
keys Escape
wait_gone "C I T I E S   S C R E E N"
wait_for "CitY: Dayton"

# Ok writes Acorn Bakery back as the user left it.
keys M-o
wait_gone "Change this information"
wait_for "C o m p a n y   N a m e s   S c r e e n"

# The companies carry the new names, state untouched; Acorn Bakery as it was.
want="Acorn Bakery|Bakery|Dayton|
Miller Supply|Hardware & Tool Supp|Springfield East|MO
Zephyr Tools|Hardware & Tool Supp|Springfield East|IL"
[ "$(companies)" = "$want" ] || fail "KEMBATIN.db holds:
$(companies)
instead of:
$want"
[ "$(sqlite3 "$data/CATAGORY.db" "SELECT group_concat(CATAGORY, ',') FROM records")" = \
    "Hardware & Tool Supply" ] || fail "CATAGORY.db does not hold the new name alone"

# On the screen: Ctrl+C on Miller Supply lists both companies under the
# new category, and the form of Zephyr Tools shows the new city.
keys M-f
clear_field
type_text "Miller"
keys Tab
keys C-c
wait_for "Find Category Type: Hardware & Tool Supp"
wait_for "Miller Supply                  Hardware & Tool Supp"
wait_for "Zephyr Tools                   Hardware & Tool Supp"
keys Escape
wait_for "C o m p a n y   N a m e s   S c r e e n"
keys M-f
clear_field
type_text "Zephyr"
keys Tab Enter
wait_for "Change this information"
wait_for "CitY: Springfield East"
wait_for "Category Type: Hardware & Tool Supp"
keys Escape
wait_gone "Change this information"
keys Escape
wait_for "The Intelligent choice!"
kem_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code, not 0"
echo "ok: a category and a city renamed through the lookups, a refused and a done delete"
