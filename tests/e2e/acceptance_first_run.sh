#!/usr/bin/env bash
# Acceptance: the first run and the first data entered, as a new user does
# it in an 80 x 25 terminal. An empty directory shows the main screen; the
# company list of an empty file opens the insert form by itself; a company
# goes in with phones typed through their patterns, an extension, comments,
# and a category and a city that are added in their (empty) lookups and then
# picked; a second company follows. The file on disk holds both as typed.
# Then the DOS shell runs and gives the screen back, and Exit ends with 0.
#   usage: acceptance_first_run.sh path/to/kembatin
set -euo pipefail
. "$(dirname "$0")/lib/common.bash"
kem_init "$1"
command -v sqlite3 >/dev/null || fail "sqlite3 is not installed"

# The user's shell for F12: it leaves a mark naming the directory it ran in
# (its own $(pwd), hence the single quotes) and ends at once.
# shellcheck disable=SC2016
printf '#!/bin/sh\necho "shell ran in $(pwd)" > %q\n' "$work/shell_ran" >"$work/shell"
chmod +x "$work/shell"

# First start in an empty directory: the main screen, and the company file.
kem_start 25 "SHELL=$work/shell"
wait_for "K E M B A T I N"
wait_for "Main Menu  Reports  About?  Exit"
wait_for "$(date +%m/%d/%y)"
[ -f "$data/KEMBATIN.db" ] || fail "KEMBATIN.db was not made on the first run"

# Ctrl+N on an empty file: the form opens for an insert without being asked.
keys C-n
wait_for "Adding NEW .."
wait_for "I n f o r m a t i o n     S c r e e n"
wait_for "Press the ENTER key for choices"

# Enter in "Category Type:": the category list is empty, so the category
# form opens at once; the user adds "Hardware" (Enter moves to Ok, Enter
# presses it) and picks it from the list with Enter.
keys Enter
wait_for "Record will be added"
wait_for "Category:"
type_text "Hardware"
keys Enter
keys Enter
wait_for "Choose a CATEGORY From:"
wait_for "F2 changes the highlighted category"
wait_for "       Hardware"
keys Enter
wait_for "Category Type: Hardware"
wait_gone "Choose a CATEGORY From:"

# Company, contact and address.
keys Tab
type_text "Zephyr Tools"
keys Tab
type_text "Adams"
keys Tab
type_text "12 Main St"
keys Tab Tab

# Enter in "CitY:": the empty city list opens the city form; "Springfield"
# is added and picked.
keys Enter
wait_for "C I T I E S   S C R E E N"
wait_for "Record will be added"
type_text "Springfield"
keys Enter
keys Enter
wait_for "F2 changes the highlighted city"
wait_for "       Springfield"
keys Enter
wait_for "CitY: Springfield"
wait_gone "C I T I E S   S C R E E N"

# State, zip code (digits only: the pattern puts the dash), comments, and
# the phones typed as bare digits.
keys Tab
type_text "IL"
keys Tab
type_text "627011234"
keys Tab
type_text "Pays on time, asks for Bob"
keys Tab
type_text "5551234567"
keys Tab
type_text "42"
keys Tab
type_text "5559876543"
keys Tab
wait_for "Zipcode:  62701-1234"
wait_for "Voice #: (555) 123-4567  42"
wait_for "Fax #: (555) 987-6543"
wait_for "Pays on time,"

# Ok (Alt+O): back in the company list, the row shows the voice number laid
# out through its pattern.
keys M-o
wait_for "C o m p a n y   N a m e s   S c r e e n"
wait_for "Zephyr Tools"
row=$(row_text "$(row_of 'Zephyr Tools')")
grep -qE "Zephyr Tools +│ Adams +│ \(555\) 123-4567" <<<"$row" ||
    fail "the list row is not name, contact, voice: $row"

# A second company by the Insert button: a new category "Bakery" added in
# the lookup beside "Hardware", and a typed city left as typed.
keys M-i
wait_for "Adding NEW .."
keys Enter
wait_for "Choose a CATEGORY From:"
keys M-i
wait_for "Record will be added"
type_text "Bakery"
keys Enter
keys Enter
wait_for "       Bakery"
wait_for "       Hardware"
[ "$(row_of '       Bakery')" -lt "$(row_of '       Hardware')" ] ||
    fail "the category list is not in name order"
# The highlight is on the new one (Bakery sorts first); Enter picks it.
keys Home Enter
wait_for "Category Type: Bakery"
keys Tab
type_text "Acorn Bakery"
keys Tab
type_text "Young"
keys Tab Tab Tab
type_text "Dayton"
keys Tab
type_text "OH"
keys Tab Tab
type_text "Bread daily"
keys Tab
type_text "5552223333"
keys M-o
wait_for "Acorn Bakery"
wait_for "(555) 222-3333"
[ "$(row_of 'Acorn Bakery')" -lt "$(row_of 'Zephyr Tools')" ] ||
    fail "the company list is not in name order"
keys Escape
wait_for "The Intelligent choice!"

# On disk: both companies, the phones as shown, the comments in the memo.
got=$(sqlite3 -separator '|' "$data/KEMBATIN.db" \
    "SELECT COMPANYNAME, CONTACT, CITY, STATE, ZIPCODE, VPHONE, EXTENSION, FPHONE,
            VENDORTYPE, COMMENTS FROM records ORDER BY COMPANYNAME")
want="Acorn Bakery|Young|Dayton|OH||(555) 222-3333|||Bakery|Bread daily
Zephyr Tools|Adams|Springfield|IL|62701-1234|(555) 123-4567|42|(555) 987-6543|Hardware|Pays on time, asks for Bob"
[ "$got" = "$want" ] || fail "KEMBATIN.db holds:
$got
instead of:
$want"
[ "$(sqlite3 "$data/CATAGORY.db" "SELECT group_concat(CATAGORY, ',') FROM
        (SELECT CATAGORY FROM records ORDER BY CATAGORY)")" = "Bakery,Hardware" ] ||
    fail "CATAGORY.db does not hold Bakery and Hardware"
[ "$(sqlite3 "$data/CITYPOP.db" "SELECT group_concat(CITY, ',') FROM records")" = "Springfield" ] ||
    fail "CITYPOP.db does not hold Springfield alone"

# F12: the user's shell runs in the data directory; the main screen returns.
keys F12
wait_file "$work/shell_ran"
grep -qF "shell ran in $data" "$work/shell_ran" || fail "the shell ran elsewhere: $(cat "$work/shell_ran")"
wait_for "The Intelligent choice!"
wait_for "Main Menu  Reports  About?  Exit"

# Exit on the bar ends the program with code 0 and leaves the files.
kem_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code, not 0"
for f in KEMBATIN CATAGORY CITYPOP; do
    [ -s "$data/$f.db" ] || fail "$f.db is gone after Exit"
done
echo "ok: first run, two companies with phones, comments and lookups, the shell, Exit"
