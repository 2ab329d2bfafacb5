#!/usr/bin/env bash
# A CSV export with -s while another program changes a company's details:
# the export reads the companies twice (once for the columns of the details,
# once to write them), and a company whose lines no longer fit the columns
# of the first pass ends the export with a message and exit 1, its
# destination left as it was; an export that ends 0 holds every line.
#   usage: exchange_export_changing.sh path/to/kembatin
set -euo pipefail
bin=$(realpath "$1")
command -v sqlite3 >/dev/null || {
  echo "skip: no sqlite3"
  exit 77
}
work=$(mktemp -d)
writer=
trap '[ -z "$writer" ] || kill "$writer" 2>/dev/null; rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
cd "$work"
mkdir data
{
  echo "Company,Name,E-mail Address"
  echo "AAA Target,Ann Target,ann@target.example"
  for i in $(seq 1 3000); do echo "Company $i,Contact $i,c$i@example.com"; done
} >cards.csv
"$bin" -d data import cards.csv 2>err || fail "import: $(cat err)"
target=$(sqlite3 data/KEMBATIN.db "SELECT recno FROM records WHERE COMPANYNAME = 'AAA Target'")
[ -n "$target" ] || fail "no AAA Target"

# The other program gives the line a new label and value, time and again.
(
  n=0
  while n=$((n + 1)); do
    sqlite3 -cmd ".timeout 5000" data/KEMBATIN.db \
      "UPDATE details SET label = 'Tag $n', value = 'v$n' WHERE recno = $target;" || true
    sleep 0.05
  done
) >/dev/null 2>&1 &
writer=$!

ok=0 stopped=0
for i in $(seq 1 25); do
  echo old >out.csv
  code=0
  "$bin" -s -d data export --format csv -o out.csv 2>err || code=$?
  if [ "$code" = 0 ]; then
    ok=$((ok + 1))
    row=$(grep '^"[^"]*","AAA Target"' out.csv) || fail "no row of AAA Target"
    case $row in
    *'"v'[0-9]*) ;;
    *) fail "export $i ended 0 without the line of AAA Target: $(head -1 out.csv | cut -c1-300) / $row" ;;
    esac
  else
    stopped=$((stopped + 1))
    # On a loaded machine one of the other program's writes may hold its
    # lock past the wait: the export then says so, as it should.
    grep -q -e "the details of AAA Target changed while the export ran" \
      -e "locked by another program" err || fail "export $i ended $code: $(cat err)"
    [ "$(cat out.csv)" = old ] || fail "a stopped export wrote its destination"
  fi
done
echo "ok: $ok exports whole, $stopped stopped by a change of the details"
