#!/usr/bin/env bash
# The built program hands F12's shell no descriptor of its own: the data
# files, their locks and the terminal's wake-up pipe are all close-on-exec.
# The shell given lists the descriptors it got and ends at once.
#   usage: frame_shell_descriptors.sh path/to/kembatin
set -euo pipefail
. "$(dirname "$0")/lib/common.bash"
kem_init "$1"

out="$work/fds"
cat >"$work/shell" <<SH
#!/bin/sh
ls -l /proc/\$\$/fd/ >"$out.tmp"
mv "$out.tmp" "$out"
SH
chmod +x "$work/shell"

kem_start 25 "SHELL=$work/shell"
[ -f "$data/KEMBATIN.db" ] || fail "the company file is not open"
keys F12
wait_file "$out"
wait_for "The Intelligent choice!"
leaked=$(grep -E 'pipe:|socket:|\.db|\.lck|RPT' "$out" || true)
[ -z "$leaked" ] || fail "the shell inherited: $leaked"
kem_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code"
echo "ok: the shell inherits no descriptor of the program"
