#!/usr/bin/env bash
# Two stations on one data set of a PostgreSQL server, each the built program in its own
# tmux pane. A renames a category while B shows the category list: B shows
# the new name within a second without a key. A then changes a company that
# B has open: B's status line says so, B's Ok is refused with the message,
# and B, opening the company again, sees A's values.
#   usage: server_two_stations.sh path/to/kembatin   (KEM_PG_DIR: the test server)
set -euo pipefail
. "$(dirname "$0")/lib/common.bash"
kem_init "$1"

cat >"$work/one.vcf" <<'VCF'
BEGIN:VCARD
VERSION:4.0
FN:Ann Smith
N:Smith;Ann;;;
ORG:Acme Bolt
CATEGORIES:Plumbing
END:VCARD
VCF
uri=$(cat "${KEM_PG_DIR:?the test server}/uri")
export KEMBATIN_SCHEMA="e2e_$$"
trap 'psql -q "$uri" -c "DROP SCHEMA IF EXISTS $KEMBATIN_SCHEMA CASCADE" >/dev/null 2>&1; kem_cleanup' EXIT
(cd "$data" && "$bin" -d "$uri" import "$work/one.vcf" 2>/dev/null) || fail "the import failed"

# Station A in the pane "a", station B in the pane "kem" (the one a failure shows).
tmx -f /dev/null new-session -d -s a -x 80 -y 25 -c "$data" \
    "env TERM=tmux-256color KEMBATIN_SCHEMA=$KEMBATIN_SCHEMA $(printf '%q' "$bin") -d $(printf '%q' "$uri"); sleep 30"
tmx set-option -t a window-size manual >/dev/null 2>&1 || true
kem_start 25 "KEMBATIN_DATA=$uri" "KEMBATIN_SCHEMA=$KEMBATIN_SCHEMA"
a_screen() { tmx capture-pane -p -t a; }
a_wait() {
    for _ in $(seq 100); do
        a_screen | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    echo "--- station A ---" >&2
    a_screen >&2
    fail "station A never showed: $1"
}
a_keys() {
    tmx send-keys -t a "$@"
    sleep 0.15
}
a_wait "The Intelligent choice!"

# Both open Acme Bolt and its category list (Enter on the category field).
for s in a kem; do
    tmx send-keys -t "$s" C-n
    sleep 0.5
    tmx send-keys -t "$s" Down
    sleep 0.2
    tmx send-keys -t "$s" Enter
    sleep 0.5
    tmx send-keys -t "$s" Enter
    sleep 0.5
done
a_wait "F2 changes the highlighted category"
wait_for "F2 changes the highlighted category"
wait_for "Plumbing"

# A renames Plumbing to Pipes (F2, the category form, Ok).
a_keys F2
a_wait "Record will be changed"
tmx send-keys -t a -N 30 DC
a_keys -l "Pipes"
a_keys M-o
a_wait "Pipes"
# B shows it within a second, without a key.
for _ in $(seq 10); do
    screen | grep -qF "Pipes" && break
    sleep 0.1
done
screen | grep -qF "Pipes" || fail "station B does not show the renamed category within a second"

# Both go back to their company form; A changes the contact and saves.
a_keys Escape
keys Escape
a_wait "Change this information"
wait_for "Change this information"
a_keys Tab Tab
tmx send-keys -t a -N 30 DC
a_keys -l "Bea"
a_keys M-o
a_wait "C o m p a n y   N a m e s"
wait_for "Another station has changed this record" 3

# B changes the same field: refused, with the message.
keys Tab Tab
clear_field
type_text "Cid"
keys M-o
wait_for "changed by another station"
keys Enter
keys Escape
wait_for "C o m p a n y   N a m e s"
keys Enter
wait_for "Change this information"
screen | grep -q "Contact: Bea" || fail "B does not see A's contact when it opens the company again"
screen | grep -q "Category Type: Pipes" || fail "B does not see the renamed category"
echo "ok: two stations on a server see each other's commits and no change is lost"
