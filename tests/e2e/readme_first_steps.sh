#!/usr/bin/env bash
# The README's first steps, key for key, as a new user follows them in an
# 80 x 25 terminal: a category and a city added through their lookups from
# the company form of an empty file, a company stored, found with the Find
# prompt and with the locator and opened, the company list printed to a
# file, Exit, and the export and find from the shell. What lands on disk is
# checked too.
#   usage: readme_first_steps.sh path/to/kembatin
set -euo pipefail
. "$(dirname "$0")/lib/common.bash"
kem_init "$1"

# 1, 2: an empty card file; Ctrl+N opens the insert form by itself.
kem_start
keys C-n
wait_for "Adding NEW .."

# 3: the category, added in the empty lookup and picked.
keys Enter
wait_for "Record will be added"
type_text "Hardware"
keys Enter Enter
wait_for "Choose a CATEGORY From:"
keys Enter
wait_for "Category Type: Hardware"

# 4: name, contact, address, and the city through its lookup.
keys Tab
type_text "Acme Tools"
keys Tab
type_text "Ann Archer"
keys Tab
type_text "12 Main St"
keys Tab Tab Enter
wait_for "C I T I E S   S C R E E N"
type_text "Springfield"
keys Enter Enter
wait_for "F2 changes the highlighted city"
keys Enter
wait_for "CitY: Springfield"

# 5: Ok stores it; the list shows it.
keys M-o
wait_for "C o m p a n y   N a m e s   S c r e e n"
wait_for "Acme Tools"

# 6: Ctrl+F and a word of its city narrow the list to it; Esc shows every
# company again.
keys C-f
wait_for "Find:"
type_text "springfield"
keys Enter
wait_for "1 company holds every word: Esc shows every company"
wait_for "Acme Tools"
keys Escape
wait_gone "1 company holds every word"
wait_for "Acme Tools"
# Alt+F and "ac" find it; Enter takes the cursor to the list, a second
# Enter opens its card, Esc closes it, Esc leaves.
keys M-f
type_text "ac"
wait_for "Find Company Name:  ac"
keys Enter Enter
wait_for "Change this information"
wait_for "Acme Tools"
keys Escape
wait_gone "Change this information"
wait_for "C o m p a n y   N a m e s   S c r e e n"
keys Escape
wait_for "The Intelligent choice!"

# 7: Reports, Print Reports, File, COMPANY.TXT, Enter, Enter: the viewer.
keys F10 Right Down Enter
wait_for "Destination:"
for _ in $(seq 9); do keys Right; done
keys Space
type_text "COMPANY.TXT"
keys Enter Enter
wait_for "Viewing: COMPANY.TXT"
wait_for "Acme Tools"
keys Escape
wait_for "The Intelligent choice!"
wait_file "$data/COMPANY.TXT"
grep -q "Acme Tools" "$data/COMPANY.TXT" || fail "COMPANY.TXT lacks Acme Tools"

# 8: Exit, then the export from the shell.
kem_exit
[ "$exit_code" = 0 ] || fail "Exit ended with $exit_code"
(cd "$work" && "$bin" -d "$data" export --format csv -o cards.csv) || fail "the export failed"
grep -q "Acme Tools" "$work/cards.csv" || fail "cards.csv lacks Acme Tools: $(cat "$work/cards.csv")"
grep -q "Springfield" "$work/cards.csv" || fail "cards.csv lacks the city"
grep -q "Hardware" "$work/cards.csv" || fail "cards.csv lacks the category"
found=$("$bin" -d "$data" find acme) || fail "kembatin find acme found nothing"
grep -q "^Acme Tools	Ann Archer	" <<<"$found" || fail "kembatin find acme printed: $found"
echo "ok: the README's first steps"
