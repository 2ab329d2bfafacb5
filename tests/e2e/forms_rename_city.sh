#!/usr/bin/env bash
# A city renamed from the company form, in an 80 x 25 terminal: two companies
# of the same city (one picked from the empty city list, which opens its form
# by itself, one picked from the list), then the city renamed with F2 in the
# city list while the second company is edited with an unsaved change. Both
# companies carry the new name, on the screen and on disk, and Ok on the
# company being edited keeps the new name and its change.
#   usage: forms_rename_city.sh path/to/kembatin
set -euo pipefail
. "$(dirname "$0")/lib/common.bash"
kem_init "$1"
command -v sqlite3 >/dev/null || fail "sqlite3 is not installed"

kem_start 25

# The first company: the empty company list opens the insert form, the
# empty city list the city form.
keys C-n
wait_for "Adding NEW .."
type_text "Hardware"
keys Tab
type_text "Zephyr Tools"
keys Tab
type_text "Adams"
keys Tab Tab Tab Enter
wait_for "C I T I E S   S C R E E N"
wait_for "Record will be added"
type_text "Springfield"
keys Enter Enter
wait_gone "Record will be added"
wait_for "       Springfield"
keys Enter
wait_for "CitY: Springfield"
keys M-o
wait_gone "Adding NEW .."
wait_for "Zephyr Tools"

# The second company picks the same city from the list.
keys M-i
wait_for "Adding NEW .."
type_text "Tools"
keys Tab
type_text "Miller Supply"
keys Tab
type_text "Baker"
keys Tab Tab Tab Enter
wait_for "C I T I E S   S C R E E N"
keys Tab
wait_for "Enter chooses  F2 changes the highlighted city"
keys Enter
wait_gone "C I T I E S   S C R E E N"
wait_for "CitY: Springfield"
keys M-o
wait_gone "Adding NEW .."
wait_for "Miller Supply"

# Miller Supply opened for a change; its contact changed but not saved.
keys M-f
clear_field
type_text "Miller"
keys Tab Enter
wait_for "Change this information"
wait_for "Company Name: Miller Supply"
keys Tab Tab
clear_field
type_text "Carter"
wait_for "Contact: Carter"

# F2 in the city list renames Springfield.
keys Tab Tab Tab Enter
wait_for "C I T I E S   S C R E E N"
keys Tab
wait_for "Enter chooses  F2 changes the highlighted city"
keys F2
wait_for "Record will be changed"
clear_field
type_text "Springfield East"
keys Enter Enter
wait_gone "Record will be changed"
wait_for "       Springfield East"

# Esc leaves the list without a choice; the form already shows the new name,
# and Ok keeps it with the changed contact.
keys Escape
wait_gone "C I T I E S   S C R E E N"
wait_for "CitY: Springfield East"
wait_for "Contact: Carter"
keys M-o
wait_gone "Change this information"
wait_for "C o m p a n y   N a m e s   S c r e e n"

# Both forms show the new city.
for name in Zephyr Miller; do
    keys M-f
    clear_field
    type_text "$name"
    keys Tab Enter
    wait_for "Change this information"
    wait_for "Company Name: $name"
    wait_for "CitY: Springfield East"
    keys Escape
    wait_gone "Change this information"
done
keys Escape
wait_for "The Intelligent choice!"
kem_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code, not 0"

# On disk: both companies in the new city, the contact kept, one city.
got=$(sqlite3 -separator '|' "$data/KEMBATIN.db" \
    "SELECT COMPANYNAME, CONTACT, CITY FROM records ORDER BY COMPANYNAME")
want="Miller Supply|Carter|Springfield East
Zephyr Tools|Adams|Springfield East"
[ "$got" = "$want" ] || fail "KEMBATIN.db holds:
$got
instead of:
$want"
cities=$(sqlite3 "$data/CITYPOP.db" "SELECT group_concat(CITY, ',') FROM records")
[ "$cities" = "Springfield East" ] || fail "CITYPOP.db holds: $cities"
echo "ok: a city renamed from the company form reaches both companies"
