#!/usr/bin/env bash
# The built program in tmux: a three-line paste into the company form's
# comments (tmux pastes in the terminal's bracketed paste mode) stays in the
# comments box, its line ends the memo's line breaks, and Voice # and the
# extension stay empty;
# a paste holding an escape sequence neither cancels the form nor loses it.
#   usage: forms_paste.sh path/to/kembatin
set -euo pipefail
. "$(dirname "$0")/lib/common.bash"
kem_init "$1"
command -v sqlite3 >/dev/null || fail "sqlite3 is not installed"

kem_start 25

keys C-n
wait_for "Adding NEW .."
keys Tab
type_text "Acme"
# Contact, address, 2nd address, city, state, zip code: then the comments.
keys Tab Tab Tab Tab Tab Tab Tab
tmx set-buffer -b paste "Call Mr Smith
5551230000 after 5
thanks"
tmx paste-buffer -p -b paste -t kem
wait_for "thanks"
row=$(row_of "after 5")
[ "$(row_of "thanks")" = $((row + 1)) ] || fail "the pasted line ends are no line breaks"
row=$(row_of "Voice #:")
grep -q "Voice #:  *Fax #:" <<<"$(row_text "$row")" || fail "Voice # is not empty after the paste"
# The escape sequence is dropped; the rest lands after the cursor.
tmx set-buffer -b paste $' see \e]0;x\anotes'
tmx paste-buffer -p -b paste -t kem
wait_for "thanks see"
grep -qF "Adding NEW .." <<<"$(screen)" || fail "the paste left the form"
keys M-o
wait_gone "Adding NEW .."
wait_for "C o m p a n y   N a m e s"

got=$(sqlite3 -separator '|' "$data/KEMBATIN.db" \
    "SELECT COMPANYNAME, VPHONE, EXTENSION, COMMENTS FROM records")
want=$'Acme|||Call Mr Smith\n5551230000 after 5\nthanks see notes'
[ "$got" = "$want" ] || fail "KEMBATIN.db holds:
$got
instead of:
$want"
echo "ok: pastes stay in the comments"
