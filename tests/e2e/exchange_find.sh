#!/usr/bin/env bash
# `kembatin find` as a shell user gives it: the companies holding every word
# on standard output, one a line with tabs between name, contact, voice
# number and city (or as the export writes them), in name order; exit code 0
# when one was found, 1 when none was, 2 for a command line it cannot read;
# -d and KEMBATIN_DATA name the data folder, and no terminal is ever needed.
#   usage: exchange_find.sh path/to/kembatin
set -euo pipefail
bin=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
cd "$work"
mkdir data
expect_code() {
  local want=$1
  shift
  local code=0
  "$@" </dev/null >out 2>err || code=$?
  [ "$code" = "$want" ] || fail "$* ended with $code, not $want: $(cat err) $(cat out)"
}

printf '%s\r\n' "BEGIN:VCARD" "VERSION:3.0" "FN:John Smith" "ORG:Bolt & Nut Co" \
  "TEL;TYPE=WORK,VOICE:(330) 555-1234" "ADR;TYPE=WORK:;;1 Main St;Shelbyville;OH;44308;" \
  "NOTE:Ask for the loading dock" "EMAIL:john@boltnut.example" "END:VCARD" \
  "BEGIN:VCARD" "VERSION:3.0" "FN:Anna Schmidt" "ORG:Müller GmbH" \
  "ADR;TYPE=WORK:;;2 Elm St;Springfield;OH;44301;" "END:VCARD" >cards.vcf
expect_code 0 "$bin" -d data import cards.vcf

expect_code 0 env -u TERM "$bin" -d data find muller
[ "$(cat out)" = "$(printf 'Müller GmbH\tAnna Schmidt\t\tSpringfield')" ] || fail "find muller: $(cat out)"
expect_code 0 env -u TERM KEMBATIN_DATA=data "$bin" find 5551234 shelby
[ "$(cut -f1,3,4 out)" = "$(printf 'Bolt & Nut Co\t(330) 555-1234\tShelbyville')" ] ||
  fail "find by the phone's digits: $(cat out)"
expect_code 0 "$bin" -d data find oh
[ "$(cut -f1 out)" = "$(printf 'Bolt & Nut Co\nMüller GmbH')" ] || fail "name order: $(cat out)"
expect_code 0 "$bin" -d data find --format vcard loading
grep -q "^ORG:Bolt & Nut Co" out || fail "vcard: $(cat out)"
[ "$(grep -c BEGIN:VCARD out)" = 1 ] || fail "one vcard: $(cat out)"
expect_code 0 "$bin" -d data find --format csv nut
[ "$(wc -l <out)" = 2 ] || fail "csv: a header and one row: $(cat out)"
# The details as the export writes them, each under its label.
head -1 out | grep -q '"E-mail"' && tail -1 out | grep -q '"john@boltnut.example"' ||
  fail "csv without the details: $(cat out)"
expect_code 1 "$bin" -d data find zebra
[ ! -s out ] || fail "nothing found prints nothing: $(cat out)"
# Found but not written: said so, not the silence of nothing found.
code=0
"$bin" -d data find muller </dev/null >/dev/full 2>err || code=$?
[ "$code" = 1 ] && grep -q "standard output cannot be written" err ||
  fail "find onto a full disk ended with $code: $(cat err)"
expect_code 2 "$bin" -d data find
expect_code 2 "$bin" -d data find --format ldif nut
echo "ok: find prints the companies holding every word, and answers as grep does"
