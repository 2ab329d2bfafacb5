#!/usr/bin/env bash
# The built program in tmux: a five-digit zip code saves as typed, a phone
# number typed in part stops Ok with a word on the status line and the
# cursor kept in it, and a zip code another tool wrote without its hyphen
# shows as its five digits.
#   usage: forms_zip_code.sh path/to/kembatin
set -euo pipefail
. "$(dirname "$0")/lib/common.bash"
kem_init "$1"
command -v sqlite3 >/dev/null || { echo "sqlite3 is not installed" >&2; exit 77; }

kem_start 25

# Ctrl+N on an empty file opens the insert form: a name and a zip code of five.
keys C-n
wait_for "Adding NEW .."
keys Tab
type_text "Ohio Widgets"
# Contact, address, 2nd address, city, state, zip code.
keys Tab Tab Tab Tab Tab Tab
type_text "44308"
screen | grep -qF "Zipcode:  44308-" || fail "the zip code does not show as typed"
keys M-o
wait_gone "Adding NEW .."
wait_for "Ohio Widgets"

# A voice number of six digits: Ok stops there and says what it needs; the
# rest typed goes on in the same field.
keys M-i
wait_for "Adding NEW .."
keys Tab
type_text "Half Phone"
# Contact, address, 2nd address, city, state, zip code, comments, voice.
keys Tab Tab Tab Tab Tab Tab Tab Tab
type_text "330555"
keys M-o
wait_for "Enter all 10 digits of the phone number, or leave it empty"
screen | grep -qF "Adding NEW .." || fail "the form did not stay open"
type_text "1234"
keys M-o
wait_gone "Adding NEW .."
wait_for "Half Phone"
tmx send-keys -t kem Escape
wait_for "The Intelligent choice!"
kem_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code"

db="$data/KEMBATIN.db"
zip=$(sqlite3 "$db" "SELECT ZIPCODE FROM records WHERE COMPANYNAME = 'Ohio Widgets'")
[ "$zip" = "44308-" ] || fail "stored zip code: '$zip'"
phone=$(sqlite3 "$db" "SELECT VPHONE FROM records WHERE COMPANYNAME = 'Half Phone'")
[ "$phone" = "(330) 555-1234" ] || fail "stored voice number: '$phone'"

# Another tool writes the zip code without its hyphen: the form shows the
# five digits and Ok keeps them.
sqlite3 "$db" "UPDATE records SET ZIPCODE = '44309' WHERE COMPANYNAME = 'Ohio Widgets'"
kem_start 25
keys C-n
wait_for "Ohio Widgets"
# The locator finds it, the Change button opens it.
type_text "Ohio"
sleep 0.3
keys M-c
wait_for "Change this information"
screen | grep -qF "Zipcode:  44309-" || fail "the zip code another tool wrote does not show as its five digits"
screen | grep -qF "00004" && fail "the zip code shows made-up zeros"
keys M-o
wait_gone "Change this information"
tmx send-keys -t kem Escape
wait_for "The Intelligent choice!"
kem_exit
zip=$(sqlite3 "$db" "SELECT ZIPCODE FROM records WHERE COMPANYNAME = 'Ohio Widgets'")
case "$zip" in 44309 | 44309-) ;; *) fail "the zip code another tool wrote became '$zip'" ;; esac
echo "ok: a five-digit zip code saves, a half-typed phone says what it needs"
