#!/usr/bin/env bash
# An import killed in the middle (kill -9, while it is writing) leaves the
# three data files as they were: the companies, categories and cities of
# before, and the next import goes through.
#   usage: exchange_import_killed.sh path/to/kembatin
set -euo pipefail
bin=$(realpath "$1")
command -v sqlite3 >/dev/null || {
  echo "sqlite3 is not installed"
  exit 77
}
work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
cd "$work"
mkdir data
count() { sqlite3 "data/$1.db" "SELECT count(*) FROM records"; }

printf '%s\r\n' "BEGIN:VCARD" "VERSION:3.0" "FN:First" "ORG:Before" "CATEGORIES:Old" \
  "ADR;TYPE=work:;;1 Main St;Dayton;OH;;" "END:VCARD" >small.vcf
"$bin" -d data import small.vcf 2>report || fail "import: $(cat report)"

# Many cards, each with a category and a city of its own, so that every file
# of the three is being written when the kill comes.
awk 'BEGIN { for (i = 1; i <= 60000; i++)
  printf "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person %d\r\nORG:Company %d\r\n" \
         "CATEGORIES:Kind %d\r\nADR;TYPE=work:;;%d Oak St;Town %d;OH;45402;\r\nEND:VCARD\r\n",
         i, i, i % 5000, i, i % 5000 }' >big.vcf
"$bin" -d data import big.vcf 2>big.report &
pid=$!
for _ in $(seq 200); do
  [ -s data/KEMBATIN.db-journal ] && break
  kill -0 "$pid" 2>/dev/null || fail "the import ended before it could be killed: $(cat big.report)"
  sleep 0.05
done
[ -s data/KEMBATIN.db-journal ] || fail "the import never began to write"
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=""

[ "$(count KEMBATIN)" = 1 ] || fail "companies after the kill: $(count KEMBATIN)"
[ "$(count CATAGORY)" = 1 ] || fail "categories after the kill: $(count CATAGORY)"
[ "$(count CITYPOP)" = 1 ] || fail "cities after the kill: $(count CITYPOP)"
"$bin" -d data import small.vcf 2>report || fail "import after the kill: $(cat report)"
grep -q "0 companies added, 1 duplicate" report || fail "import after the kill: $(cat report)"
echo "ok: a killed import left the files as they were"
