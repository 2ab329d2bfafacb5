#!/usr/bin/env bash
# A report to the screen is printed into a temporary file that the viewer
# shows; a program ended while the viewer shows it (SIGTERM, SIGINT or
# SIGQUIT, or SIGHUP when its terminal closes) removes that file on the way
# out, as Exit would.
#   usage: reports_screen_ended.sh path/to/kembatin
set -euo pipefail
. "$(dirname "$0")/lib/common.bash"
kem_init "$1"

kem_start 25 CLATMP=
keys C-n
fill_company Retail "Acme Tools" "Jo Smith"
keys Escape
wait_for "The Intelligent choice!"
kem_exit

for sig in TERM HUP INT QUIT; do
    kem_start 25 CLATMP=
    # Reports, "Print Reports", then SCREEN, the tenth choice.
    keys F10 Right Down Enter
    wait_for "Destination:"
    for _ in $(seq 10); do keys Right; done
    keys Space M-o
    wait_for 'Viewing: RPT00001.$$$'
    [ -f "$data/RPT00001.\$\$\$" ] || fail "no temporary file while viewing"
    pid=$(pgrep -P "$(tmx display -p -t kem '#{pane_pid}')")
    kill -"$sig" "$pid"
    wait_exit
    [ "$exit_code" -eq $((128 + $(kill -l "$sig"))) ] || fail "SIG$sig: exit code $exit_code"
    if ls "$data"/RPT*.'$$$' >/dev/null 2>&1; then
        fail "SIG$sig left the temporary file behind"
    fi
    tmx kill-server 2>/dev/null || true
done
echo "ok: a program ended while it shows a report to the screen removes its temporary file"
