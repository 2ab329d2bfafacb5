#!/usr/bin/env bash
# Names of any script in a UTF-8 terminal of 80 x 25: three companies typed
# into the company form ("Øster Fisk AS" with the city "Łódź" added through
# the city lookup, "Ελληνικά Τρόφιμα ΑΕ" picking Łódź from the city list,
# and "北京贸易有限公司"), seen in the list in collation order, found with the
# locator and read back with sqlite3. A contact the sqlite3 tool wrote then
# survives an edit of another field of its company.
#   usage: forms_any_script.sh path/to/kembatin
set -euo pipefail
export LANG=C.UTF-8 LC_ALL=
. "$(dirname "$0")/lib/common.bash"
kem_init "$1"
command -v sqlite3 >/dev/null || fail "sqlite3 is not installed"

kem_start 25 LANG=C.UTF-8

# The first company: the empty list opens the insert form, the empty city
# list the city form.
keys C-n
wait_for "Adding NEW .."
keys Tab
type_text "Øster Fisk AS"
keys Tab
type_text "Jens"
keys Tab Tab Tab Enter
wait_for "C I T I E S   S C R E E N"
wait_for "Record will be added"
type_text "Łódź"
keys Enter Enter
wait_gone "Record will be added"
wait_for "       Łódź"
keys Enter
wait_for "CitY: Łódź"
keys M-o
wait_gone "Adding NEW .."
wait_for "Øster Fisk AS"

# The second picks Łódź from the city list.
keys M-i
wait_for "Adding NEW .."
keys Tab
type_text "Ελληνικά Τρόφιμα ΑΕ"
keys Tab
type_text "Νίκος"
keys Tab Tab Tab Enter
wait_for "C I T I E S   S C R E E N"
keys Tab
wait_for "Enter chooses  F2 changes the highlighted city"
keys Enter
wait_gone "C I T I E S   S C R E E N"
wait_for "CitY: Łódź"
keys M-o
wait_gone "Adding NEW .."
wait_for "Ελληνικά Τρόφιμα ΑΕ"

keys M-i
fill_company "" "北京贸易有限公司" "王芳"

# The list: Latin, then Greek, then Han, each name in its 30 cells so that
# the contact column stays in place.
latin=$(row_of "Øster Fisk AS")
greek=$(row_of "Ελληνικά Τρόφιμα ΑΕ")
han=$(row_of "北京贸易有限公司")
[ "$latin" -lt "$greek" ] && [ "$greek" -lt "$han" ] ||
    fail "not in collation order: rows $latin, $greek, $han"
row_text "$han" | grep -qF "北京贸易有限公司               │ 王芳" ||
    fail "the contact column moved: $(row_text "$han")"

# The locator finds the Greek name by its first letters.
keys M-f
clear_field
type_text "Ελλ"
keys Tab Enter
wait_for "Change this information"
wait_for "Company Name: Ελληνικά Τρόφιμα ΑΕ"
keys Escape
wait_gone "Change this information"
keys Escape
wait_for "The Intelligent choice!"
kem_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code"

got=$(sqlite3 -batch "$data/KEMBATIN.db" "SELECT COMPANYNAME, CONTACT, CITY FROM records ORDER BY recno;")
want="Øster Fisk AS|Jens|Łódź
Ελληνικά Τρόφιμα ΑΕ|Νίκος|Łódź
北京贸易有限公司|王芳|"
[ "$got" = "$want" ] || fail "sqlite3 reads: $got"
[ "$(sqlite3 -batch "$data/CITYPOP.db" "SELECT CITY FROM records;")" = "Łódź" ] ||
    fail "the city file holds something else"

# Another tool writes a contact; an edit of the address keeps it.
sqlite3 -batch "$data/KEMBATIN.db" \
    "UPDATE records SET CONTACT = 'Søren Østergaard' WHERE COMPANYNAME = 'Øster Fisk AS';"
tmx kill-server 2>/dev/null || true
kem_start 25 LANG=C.UTF-8
keys C-n
wait_for "Øster Fisk AS"
keys M-f
clear_field
type_text "Øst"
keys Tab Enter
wait_for "Change this information"
wait_for "Contact: Søren Østergaard"
keys Tab Tab Tab
type_text "Havnegade 1"
keys M-o
wait_gone "Change this information"
wait_for "Søren Østergaard"
keys Escape
wait_for "The Intelligent choice!"
kem_exit
got=$(sqlite3 -batch "$data/KEMBATIN.db" \
    "SELECT CONTACT, ADDRESS FROM records WHERE COMPANYNAME = 'Øster Fisk AS';")
[ "$got" = "Søren Østergaard|Havnegade 1" ] || fail "after the edit sqlite3 reads: $got"
echo "ok"
