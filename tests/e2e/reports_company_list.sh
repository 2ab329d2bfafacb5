#!/usr/bin/env bash
# The built program in tmux: the company list of three companies printed to
# a file and to the screen from "Print Reports", read in the viewer (scrolled
# down and back), the file left with its pages, and no temporary file left
# behind by the report to the screen.
#   usage: reports_company_list.sh path/to/kembatin
set -euo pipefail
bin=$(realpath "$1")
command -v tmux >/dev/null || { echo "tmux is not installed" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 is not installed" >&2; exit 1; }

work=$(mktemp -d)
sock="$work/tmux.sock"
data="$work/data"
mkdir "$data"
tmx() { tmux -S "$sock" "$@"; }
cleanup() {
  tmx kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- screen ---" >&2
  tmx capture-pane -p -t kem >&2 2>/dev/null || echo "(the session has ended)" >&2
  exit 1
}
wait_for() {
  local text=$1
  for _ in $(seq 100); do
    tmx capture-pane -p -t kem 2>/dev/null | grep -qF -- "$text" && return 0
    sleep 0.1
  done
  fail "the screen never showed: $text"
}
# With "rebuild", the company file's keys are rebuilt first, after its message.
start() {
  tmx -f /dev/null new-session -d -s kem -x 80 -y 25 -c "$data" \
    "env TERM=tmux-256color CLATMP= '$bin'; echo \$? > '$work/exit_code'"
  if [ "${1:-}" = rebuild ]; then
    wait_for "KEMBATIN.db Key file is invalid"
    tmx send-keys -t kem Enter
  fi
  wait_for "The Intelligent choice!"
}
# The menu: Reports, then "Print Reports".
print_reports() {
  tmx send-keys -t kem F10
  sleep 0.2
  tmx send-keys -t kem Right Down Enter
  wait_for "Destination:"
}
# In the dialog the cursor starts on LPT1; the first arrow chooses it.
choose_radio() {
  local moves=$1
  for _ in $(seq "$moves"); do tmx send-keys -t kem Right; done
  tmx send-keys -t kem Space
  sleep 0.2
}

# A first start makes the company file; three companies go in with sqlite3,
# which cannot form the collation's sort keys: dropping the file's record of
# its collation has the program key it again.
start
tmx send-keys -t kem F10
sleep 0.2
tmx send-keys -t kem Left Enter
for _ in $(seq 50); do [ -f "$work/exit_code" ] && break; sleep 0.1; done
[ -f "$work/exit_code" ] || fail "the program did not end on Exit"
rm -f "$work/exit_code"
sqlite3 "$data/KEMBATIN.db" <<'SQL'
INSERT INTO records(COMPANYNAME, CONTACT, CITY, STATE, ZIPCODE, VPHONE, VENDORTYPE)
VALUES ('Acme Tools', 'Ann Archer', 'Springfield', 'IL', '62701', '(217) 555-0100', 'Hardware'),
       ('Bolt Brothers', 'Bea Bolt', 'Dayton', 'OH', '45402', '', 'Fasteners'),
       ('Cobalt Inc', 'Cy Cole', 'Austin', 'TX', '73301', '', 'Hardware');
DROP TABLE collation;
SQL

start rebuild

# To a file: FILE is the ninth radio button.
print_reports
choose_radio 9
tmx send-keys -t kem -l "COMPANY.TXT"
tmx send-keys -t kem Enter
sleep 0.2
tmx send-keys -t kem Enter
wait_for "Viewing: COMPANY.TXT"
wait_for "K E M B A T I N  !!"
screen=$(tmx capture-pane -p -t kem)
# Category order: Fasteners (Bolt) before Hardware (Acme, Cobalt).
bolt=$(grep -n "Bolt Brothers" <<<"$screen" | cut -d: -f1)
acme=$(grep -n "Acme Tools" <<<"$screen" | cut -d: -f1)
[ -n "$bolt" ] && [ -n "$acme" ] && [ "$bolt" -lt "$acme" ] ||
  fail "the viewer does not show Bolt Brothers above Acme Tools"
grep -q "(217) 555-0100" <<<"$screen" || fail "the phone number is not shown"
# Scrolling: End goes to the last line, Home back to the heading.
tmx send-keys -t kem End
sleep 0.3
tmx send-keys -t kem Home
wait_for "Company Name                   Contact"
tmx send-keys -t kem Escape
wait_for "The Intelligent choice!"
[ -f "$data/COMPANY.TXT" ] || fail "COMPANY.TXT was not written"
grep -q "Cobalt Inc" "$data/COMPANY.TXT" || fail "COMPANY.TXT lacks Cobalt Inc"
[ "$(tr -cd '\f' < "$data/COMPANY.TXT" | wc -c)" -eq 1 ] || fail "COMPANY.TXT is not one page"

# To the screen: SCREEN is the tenth; the temporary file goes after viewing.
print_reports
choose_radio 10
tmx send-keys -t kem M-o
wait_for "Viewing: RPT00001.\$\$\$"
wait_for "Cobalt Inc"
ls "$data"/RPT*.'$$$' >/dev/null 2>&1 || fail "no temporary file while viewing"
tmx send-keys -t kem Escape
wait_for "The Intelligent choice!"
if ls "$data"/RPT*.'$$$' >/dev/null 2>&1; then fail "the temporary file stayed behind"; fi

tmx send-keys -t kem F10
sleep 0.2
tmx send-keys -t kem Left Enter
for _ in $(seq 50); do [ -f "$work/exit_code" ] && break; sleep 0.1; done
[ "$(cat "$work/exit_code" 2>/dev/null)" = 0 ] || fail "the program did not end with code 0"
echo "ok: the company list printed to a file and to the screen and read in the viewer"
