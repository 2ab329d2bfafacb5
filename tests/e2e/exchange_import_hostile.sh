#!/usr/bin/env bash
# Input no real contact file holds, given to the import command: a line of
# hundreds of megabytes under a memory limit far below it, and a FIFO that
# no program writes yet. The import stays within its bound and tells what
# is wrong, and a waiting input holds nothing of the data set.
#   usage: exchange_import_hostile.sh path/to/kembatin
set -euo pipefail
bin=$(realpath "$1")
work=$(mktemp -d)
writer=
trap 'if [ -n "$writer" ]; then kill "$writer" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
cd "$work"
mkdir data

# A card line of 300 MB, read from a pipe, under a limit of 200 MB of
# address space: the card is bad at its line, the report stays short, and
# the folder is left as it was.
# (A sanitizer's build maps far more than that at start: it runs unlimited.)
limit=200000
(ulimit -v "$limit"; "$bin" --version) >/dev/null 2>&1 || limit=unlimited
code=0
(
  ulimit -v "$limit"
  { printf 'BEGIN:VCARD\r\nFN:Huge\r\nNOTE:'; head -c 300000000 /dev/zero | tr '\0' x
    printf '\r\nEND:VCARD\r\n'; } | "$bin" -d data import - 2>err
) || code=$?
[ "$code" = 1 ] || fail "a 300 MB line ended with $code: $(head -c 300 err)"
grep -q "^(standard input):3: a line of more than 1 MiB$" err || fail "$(head -c 300 err)"
[ "$(wc -c <err)" -lt 1000 ] || fail "$(wc -c <err) bytes of report"
[ -z "$(ls -A data)" ] || fail "left in the data folder: $(ls -A data)"

# An import waiting for a FIFO's writer holds no data file: another import
# runs meanwhile; then the writer comes and the first one ends too.
mkfifo cards.fifo
"$bin" -d data import --format vcard cards.fifo 2>first.err &
waiting=$!
sleep 0.3
printf '%s\r\n' BEGIN:VCARD VERSION:3.0 "ORG:Second Ltd" END:VCARD >second.vcf
"$bin" -d data import second.vcf 2>second.err || fail "while one waits: $(cat second.err)"
printf '%s\r\n' BEGIN:VCARD VERSION:3.0 "ORG:First Ltd" END:VCARD >cards.fifo &
writer=$!
wait "$waiting" || fail "from the FIFO: $(cat first.err)"
grep -q "1 company added" first.err || fail "from the FIFO: $(cat first.err)"
echo "ok: hostile input stays within its bounds and holds nothing while it waits"
