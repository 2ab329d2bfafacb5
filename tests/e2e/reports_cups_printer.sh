#!/usr/bin/env bash
# A real printer: a private CUPS server (cupsd -f) with a PDF queue as its
# default destination takes the company list of 20 companies and one card
# printed to LPT1 from the built program in tmux; the PDFs it makes have the
# report's 3 pages and the card's 1. Where CUPS is missing or cannot start,
# the test says SKIP and exits with 77.
#   usage: reports_cups_printer.sh path/to/kembatin
set -euo pipefail
bin=$(realpath "$1")
skip() { echo "SKIP: $*"; exit 77; }
for tool in tmux sqlite3 cupsd lpadmin lpstat pdfinfo; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ -x /usr/lib/cups/backend/cups-pdf ] || skip "the cups-pdf backend is not installed"
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
[ -f "$ppd" ] || skip "the CUPS-PDF driver is not installed"

work=$(mktemp -d)
sock="$work/tmux.sock"
data="$work/data"
cups="$work/cups"
mkdir -p "$data" "$cups"/{root,spool/tmp,cache,state,log}
# The filters run as the spooler's own user: they must reach the spool.
chmod 755 "$work" "$cups"
chmod 1777 "$cups/spool/tmp"
cupsd_pid=""
tmx() { tmux -S "$sock" "$@"; }
cleanup() {
  tmx kill-server 2>/dev/null || true
  if [ -n "$cupsd_pid" ]; then
    kill "$cupsd_pid" 2>/dev/null || true
    timeout 5 tail --pid="$cupsd_pid" -f /dev/null 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  tmx capture-pane -p -t kem >&2 2>/dev/null || true
  tail -5 "$cups/log/error_log" >&2 2>/dev/null || true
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

# The private server: its own socket, spool and logs; nothing of the
# machine's own CUPS is touched.
cat > "$cups/root/cups-files.conf" <<CONF
ServerRoot $cups/root
RequestRoot $cups/spool
TempDir $cups/spool/tmp
CacheDir $cups/cache
StateDir $cups/state
ServerBin /usr/lib/cups
DataDir /usr/share/cups
AccessLog $cups/log/access_log
ErrorLog $cups/log/error_log
PageLog $cups/log/page_log
CONF
cat > "$cups/root/cupsd.conf" <<CONF
Listen $cups/cups.sock
LogLevel warn
WebInterface No
Browsing No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
export CUPS_SERVER="$cups/cups.sock"
cupsd -f -c "$cups/root/cupsd.conf" -s "$cups/root/cups-files.conf" >"$cups/log/out" 2>&1 &
cupsd_pid=$!
for _ in $(seq 50); do
  timeout 2 lpstat -r 2>/dev/null | grep -q "is running" && break
  kill -0 "$cupsd_pid" 2>/dev/null || skip "cupsd cannot start here: $(tail -1 "$cups/log/out")"
  sleep 0.1
done
timeout 5 lpstat -r 2>/dev/null | grep -q "is running" || skip "cupsd did not answer within 5 s"
# 12 characters to the inch and 8 lines: the 80 columns and 59 lines of a
# report page fit on one sheet.
timeout 10 lpadmin -p PDF -E -v cups-pdf:/ -P "$ppd" -o cpi-default=12 -o lpi-default=8 \
  2>/dev/null || fail "lpadmin could not add the PDF queue"
timeout 10 lpadmin -d PDF || fail "lpadmin could not make PDF the default"

# Where cups-pdf puts the PDFs of our user.
home=$(getent passwd "$(id -un)" | cut -d: -f6)
outdirs=("$home/PDF" /var/spool/cups-pdf/ANONYMOUS "/var/spool/cups-pdf/$(id -un)")
marker="$work/marker"
touch "$marker"
sleep 1
new_pdfs() {
  { find "${outdirs[@]}" -maxdepth 1 -name '*.pdf' -newer "$marker" 2>/dev/null || true; } | sort
}
# Waits until the queue is empty and a new PDF is there, at most 30 s.
wait_pdf() {
  for _ in $(seq 300); do
    if [ -z "$(timeout 2 lpstat -o 2>/dev/null)" ] && [ -n "$(new_pdfs)" ]; then return 0; fi
    sleep 0.1
  done
  fail "CUPS made no PDF within 30 s"
}

start() {
  tmx -f /dev/null new-session -d -s kem -x 80 -y 25 -c "$data" \
    "env -u KEMBATIN_LPT1 TERM=tmux-256color CUPS_SERVER='$CUPS_SERVER' '$bin'; echo \$? > '$work/exit_code'"
}
# The program makes the company file and ends; 20 companies go in with
# sqlite3, which cannot form the collation's sort keys: dropping the file's
# record of its collation has the program key it again on the next start.
start
wait_for "The Intelligent choice!"
tmx send-keys -t kem F10
sleep 0.2
tmx send-keys -t kem Left Enter
for _ in $(seq 50); do [ -f "$work/exit_code" ] && break; sleep 0.1; done
[ -f "$work/exit_code" ] || fail "the program did not end on Exit"
rm -f "$work/exit_code"
for i in $(seq -w 1 20); do
  echo "INSERT INTO records(COMPANYNAME, CONTACT, CITY, STATE, ZIPCODE, VENDORTYPE)
        VALUES ('Company $i', 'Contact $i', 'Springfield', 'IL', '62701', 'Hardware');"
done | sqlite3 "$data/KEMBATIN.db"
sqlite3 "$data/KEMBATIN.db" "DROP TABLE collation;"
start
wait_for "KEMBATIN.db Key file is invalid"
tmx send-keys -t kem Enter
wait_for "The Intelligent choice!"

# The company list to LPT1: Reports, Print Reports; Space takes LPT1.
tmx send-keys -t kem F10
sleep 0.2
tmx send-keys -t kem Right Down Enter
wait_for "Destination:"
tmx send-keys -t kem Space
sleep 0.2
tmx send-keys -t kem M-o
wait_for "The Intelligent choice!"
wait_pdf
list_pdf=$(new_pdfs | head -1)
sleep 1
touch "$marker"

# One card: Reports, the cards' submenu, Print One Card; Print takes the first.
tmx send-keys -t kem F10
sleep 0.2
tmx send-keys -t kem Right Enter
sleep 0.2
tmx send-keys -t kem Enter
wait_for "Print One Card"
tmx send-keys -t kem M-p
wait_for "Destination:"
tmx send-keys -t kem Space
sleep 0.2
tmx send-keys -t kem M-o
wait_for "The Intelligent choice!"
wait_pdf
card_pdf=$(new_pdfs | grep -vxF "$list_pdf" | head -1)

pages() { pdfinfo "$1" 2>/dev/null | awk '/^Pages:/ {print $2}'; }
[ "$(pages "$list_pdf")" = 3 ] || fail "the company list PDF has $(pages "$list_pdf") pages, not 3"
[ "$(pages "$card_pdf")" = 1 ] || fail "the card PDF has $(pages "$card_pdf") pages, not 1"
rm -f "$list_pdf" "$card_pdf"

tmx send-keys -t kem F10
sleep 0.2
tmx send-keys -t kem Left Enter
for _ in $(seq 50); do [ -f "$work/exit_code" ] && break; sleep 0.1; done
[ "$(cat "$work/exit_code" 2>/dev/null)" = 0 ] || fail "the program did not end with code 0"
echo "ok: the company list (3 pages) and a card (1 page) printed through CUPS to PDF"
