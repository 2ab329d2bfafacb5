#!/usr/bin/env bash
# The built program: `kembatin import` reads a phone's vCard file and a
# Google CSV file into an empty data folder (from another folder, through
# -d), then the card file in tmux lists the companies by name, a Greek name
# with every letter, and the category list shows the category the import
# added with its two companies. While the program runs, import and export
# are refused at once.
#   usage: exchange_import_list.sh path/to/kembatin
set -euo pipefail
. "$(dirname "$0")/lib/common.bash"
kem_init "$1"

printf '%s\r\n' "BEGIN:VCARD" "VERSION:2.1" "N:Smith;John;;;" "FN:John Smith" \
  "ORG:Acme Tools" "TEL;WORK;VOICE:(212) 555-1234" "CATEGORIES:Hardware" "END:VCARD" \
  "BEGIN:VCARD" "VERSION:3.0" "FN:Ann Lee" "ORG:Birch Bakery" \
  "ADR;TYPE=work:;;2 Oak Ave;Dayton;OH;45402;" "END:VCARD" \
  "BEGIN:VCARD" "VERSION:3.0" "FN:최유림" "ORG:Ελληνικά Τρόφιμα ΑΕ" \
  "ADR;TYPE=work:;;ul. Piotrkowska 1;Łódź;;;" "END:VCARD" >"$work/phone.vcf"
printf '%s\r\n' \
  "First Name,Last Name,Organization Name,Labels,Phone 1 - Label,Phone 1 - Value" \
  "Carl,Young,Cedar Freight,* myContacts ::: Hardware,Work,937-555-0100" >"$work/google.csv"

cd "$work"
"$bin" -d "$data" import phone.vcf google.csv 2>"$work/report" || fail "import: $(cat "$work/report")"
grep -q "4 companies added" "$work/report" || fail "report: $(cat "$work/report")"

kem_start 25

# While the program runs, its files are in use: the command says so at once.
start=$(date +%s)
code=0
"$bin" -d "$data" import google.csv 2>"$work/report" || code=$?
[ "$code" = 1 ] || fail "import beside the running program ended with $code"
grep -q "KEMBATIN.db: the file is in use by another station" "$work/report" ||
  fail "import beside the running program: $(cat "$work/report")"
[ $(($(date +%s) - start)) -le 5 ] || fail "import beside the running program waited"
"$bin" -d "$data" export --format csv >/dev/null 2>"$work/report" && fail "export beside the running program"

tmx send-keys -t kem C-n
wait_for "C o m p a n y   N a m e s"
wait_for "Acme Tools"
wait_for "Birch Bakery"
wait_for "Cedar Freight"
wait_for "Ελληνικά Τρόφιμα ΑΕ"
[ "$(row_of 'Acme Tools')" -lt "$(row_of 'Birch Bakery')" ] &&
  [ "$(row_of 'Birch Bakery')" -lt "$(row_of 'Cedar Freight')" ] &&
  [ "$(row_of 'Cedar Freight')" -lt "$(row_of 'Ελληνικά Τρόφιμα ΑΕ')" ] ||
  fail "the imported companies are not in name order"
tmx send-keys -t kem Escape
wait_for "The Intelligent choice!"

# The category both files named lists the two companies that hold it.
tmx send-keys -t kem C-c
wait_for "Find Category Type: Hardware"
wait_for "Cedar Freight"
screen | grep -q "Acme Tools" || fail "Acme Tools is not in its category"
screen | grep -q "Birch Bakery" && fail "Birch Bakery has no category but is listed in one"
tmx send-keys -t kem Escape
wait_for "The Intelligent choice!"
kem_exit
echo "ok: a vCard and a Google CSV file imported and listed"
