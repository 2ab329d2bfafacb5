#!/usr/bin/env bash
# The built program where it cannot run: TERM unset, unknown or dumb (no
# cursor addressing), standard input not a terminal (/dev/null, closed). Each
# is one line on standard error and exit code 1, with no data file made;
# before, the program aborted with an uncaught exception (134) or ran blind.
# A terminal narrower than 80 columns shows the whole "needs" message,
# wrapped to its width.
#   usage: frame_terminal_refused.sh path/to/kembatin
set -euo pipefail
. "$(dirname "$0")/lib/common.bash"
kem_init "$1"

bin_q=$(printf '%q' "$bin")
cases=(
    "env -u TERM $bin_q|kembatin: TERM is not set; set it to the terminal's type"
    "env TERM=foo $bin_q|kembatin: unknown terminal type 'foo'; set TERM"
    "env TERM=dumb $bin_q|kembatin: terminal type 'dumb' cannot move the cursor; set TERM"
    "env TERM=tmux-256color $bin_q </dev/null|kembatin: standard input is not a terminal"
    "env TERM=tmux-256color $bin_q <&-|kembatin: standard input is not a terminal"
)
n=0
for c in "${cases[@]}"; do
    n=$((n + 1))
    cmd=${c%%|*} want=${c#*|}
    dir="$work/case$n"
    mkdir "$dir"
    # Inside a tmux pane, so that only what the case changes is missing.
    tmx -f /dev/null new-session -d -s "c$n" -x 80 -y 25 -c "$dir" \
        "$cmd 2>$(printf '%q' "$work/err$n"); echo \$? > $(printf '%q' "$work/code$n")"
    for _ in $(seq 100); do
        [ -s "$work/code$n" ] && break
        sleep 0.1
    done
    code=$(cat "$work/code$n" 2>/dev/null || echo none)
    err=$(cat "$work/err$n" 2>/dev/null || true)
    [ "$code" = 1 ] || fail "case $n ($cmd): exit code $code, standard error: $err"
    [ "$err" = "$want" ] || fail "case $n ($cmd): standard error is '$err', not '$want'"
    [ -z "$(ls -A "$dir")" ] || fail "case $n ($cmd) left files: $(ls -A "$dir")"
done

# 40 columns: the message wrapped at blanks, nothing of it lost.
tmx -f /dev/null new-session -d -s kem -x 40 -y 25 -c "$data" "env TERM=tmux-256color $bin_q"
tmx set-option -t kem window-size manual >/dev/null 2>&1 || true
wait_for "Kembatin needs a terminal of at least 80"
wait_for "columns and 25 rows"
echo "ok: unusable terminals are refused in one line with exit code 1"
