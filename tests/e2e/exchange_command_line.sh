#!/usr/bin/env bash
# The import and export commands as a shell user gives them: standard input
# and standard output, an abook file found by its content, file names taken
# from the folder the command started in while -d or KEMBATIN_DATA names
# the data folder,
# and the exit codes: 0, 1 with a message for a file that cannot be read,
# 2 for a command line that cannot be read. No terminal is ever needed.
#   usage: exchange_command_line.sh path/to/kembatin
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
  [ "$code" = "$want" ] || fail "$* ended with $code, not $want: $(cat err)"
}

printf '%s\n' "# abook addressbook file" "" "[format]" "program=abook" "version=0.6.1" "" \
  "[0]" "name=Carol King" "workphone=937-555-0100" "city=Dayton" >addressbook
expect_code 0 "$bin" -d data import addressbook
grep -q "1 company added" err || fail "abook import: $(cat err)"

printf '%s\r\n' "BEGIN:VCARD" "VERSION:3.0" "FN:Ann Lee" "ORG:Birch Bakery" "END:VCARD" |
  "$bin" -d data import - 2>err || fail "import from standard input: $(cat err)"
grep -q "1 company added" err || fail "import from standard input: $(cat err)"

# Standard output in company-name order; nothing but the export on it.
expect_code 0 env -u TERM "$bin" -d data export --format csv
[ "$(sed -n 2p out | cut -d, -f2)" = '"Birch Bakery"' ] || fail "csv export: $(cat out)"
[ "$(sed -n 3p out | cut -d, -f2)" = '"Carol King"' ] || fail "csv export: $(cat out)"
grep -q "2 companies exported" err || fail "export report: $(cat err)"
[ -f data/out.vcf ] && fail "a relative -o went into the data folder"
expect_code 0 env KEMBATIN_DATA=data "$bin" export --format vcard -o out.vcf
[ "$(grep -c "BEGIN:VCARD" out.vcf)" = 2 ] || fail "-o out.vcf was not written here"

# "-o -" is standard output, not a file of that name.
expect_code 0 "$bin" -d data export --format vcard -o -
[ "$(grep -c "BEGIN:VCARD" out)" = 2 ] || fail "-o - did not write standard output: $(cat err)"
[ -e ./- ] || [ -e data/- ] && fail "-o - made a file named -"

# A data folder whose name holds what a URI reads as a fragment, a query or
# an escape keeps its files, and nothing lands beside it.
for folder in 'C#cards' 'what?cards' '100%' 'a%41b'; do
  mkdir -p "$work/sep/$folder" && cd "$work/sep"
  expect_code 0 "$bin" -d "$folder" import ../addressbook
  [ -f "$folder/KEMBATIN.db" ] || fail "-d '$folder': no KEMBATIN.db in it"
  [ "$(ls -A | grep -vx -e out -e err)" = "$folder" ] || fail "-d '$folder' left beside it: $(ls -A)"
  expect_code 0 "$bin" -d "$folder" export --format csv
  grep -q '"Carol King"' out || fail "-d '$folder' export: $(cat out) $(cat err)"
  cd "$work" && rm -rf "$work/sep"
done

expect_code 1 "$bin" -d data import no-such-file.vcf
grep -q "no-such-file.vcf: the file cannot be read" err || fail "missing file: $(cat err)"
expect_code 2 "$bin" -d data import --format xml addressbook
grep -q "unknown format 'xml'" err || fail "bad format: $(cat err)"
# What the command line gives is quoted with its control bytes escaped.
for command in "import addressbook" export "find Carol"; do
  # shellcheck disable=SC2086 # the command and its operand
  expect_code 2 "$bin" -d data $command --format $'\e[2J\xe9'
  grep -qF "unknown format '\x1b[2J\xe9'" err || fail "$command: $(cat -v err)"
  ! grep -q $'\e' err || fail "$command let an escape through: $(cat -v err)"
done
expect_code 2 "$bin" -d data export
grep -q -- "--format vcard or --format csv" err || fail "export without a format: $(cat err)"
expect_code 2 "$bin" -d data import
echo "ok: import and export from the shell"
