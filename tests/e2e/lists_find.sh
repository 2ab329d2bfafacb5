#!/usr/bin/env bash
# The built program in tmux: Ctrl+F in the company list opens the Find
# prompt; words typed there narrow the list to the companies holding them
# all, the status line counting them, and Esc shows every company again with
# the highlight where it was.
#   usage: lists_find.sh path/to/kembatin
set -euo pipefail
. "$(dirname "$0")/lib/common.bash"
kem_init "$1"

printf '%s\r\n' "BEGIN:VCARD" "VERSION:3.0" "FN:John Smith" "ORG:Bolt & Nut Co" \
  "ADR;TYPE=WORK:;;1 Main St;Shelbyville;OH;44308;" "END:VCARD" \
  "BEGIN:VCARD" "VERSION:3.0" "FN:Anna Schmidt" "ORG:Müller GmbH" "END:VCARD" \
  "BEGIN:VCARD" "VERSION:3.0" "FN:Wile Coyote" "ORG:Acme Supply" "NOTE:ships nuts" "END:VCARD" \
  >"$work/cards.vcf"
"$bin" -d "$data" import "$work/cards.vcf" 2>/dev/null || fail "import"

kem_start 25
keys C-n
wait_for "Müller GmbH"
wait_for "Ctrl+F finds a company by any word"
keys C-f
wait_for "Find:"
type_text "nut"
keys Enter
wait_for "2 companies hold every word: Esc shows every company"
wait_gone "Müller GmbH"
wait_for "Bolt & Nut Co"
wait_for "Acme Supply"
[ "$(row_of 'Acme Supply')" -lt "$(row_of 'Bolt & Nut Co')" ] || fail "the matches keep name order"
keys Down
keys C-f
wait_for "Find:"
clear_field
type_text "zebra"
keys Enter
wait_for 'No company holds "zebra"'
wait_for "Acme Supply"
# Esc: every company again, the highlight still on Bolt & Nut Co.
keys Escape
sleep 0.3
wait_for "Müller GmbH"
wait_for "Ctrl+F finds a company by any word"
keys Enter
wait_for "Bolt & Nut Co"
wait_for "Change this information"; screen | grep -q "Bolt & Nut Co" || fail "Enter did not open the highlighted company"
keys Escape
sleep 0.3
keys Escape
wait_for "The Intelligent choice!"
echo "ok: the Find prompt narrows the list and Esc shows every company again"
