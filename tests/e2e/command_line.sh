#!/usr/bin/env bash
# The command line: --help and --version answer on standard output with exit
# code 0, a bad option, a stray argument or a data folder that cannot be used
# is one line on standard error with exit code 2, and none of them opens the
# terminal or leaves a file anywhere. Then, in tmux, -d and KEMBATIN_DATA
# put the data files in the folder they name, not where the program started.
#   usage: command_line.sh path/to/kembatin
set -euo pipefail
. "$(dirname "$0")/lib/common.bash"
kem_init "$1"
version=$(sed -n 's/^project(Kembatin VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"

here="$work/here"
mkdir "$here" "$work/other"
touch "$work/plain-file"

# Runs the program in $here without a terminal; sets $out, $err and $rc.
run() {
    set +e
    out=$(cd "$here" && env -u KEMBATIN_DATA "$@" </dev/null 2>"$work/stderr")
    rc=$?
    set -e
    err=$(cat "$work/stderr")
}
lines() { [ -z "$1" ] && echo 0 || printf '%s\n' "$1" | wc -l; }

run "$bin" --help
[ "$rc" = 0 ] || fail "--help: exit code $rc"
[ -z "$err" ] || fail "--help wrote to standard error: $err"
grep -q '^Usage: kembatin \[OPTION\]\.\.\.' <<<"$out" || fail "--help: no usage line in: $out"
grep -q -- '-d, --data-dir DIR' <<<"$out" || fail "--help does not list --data-dir: $out"

# An answer that cannot be written is said, not taken for one given.
for v in --help --version; do
    rc=0
    "$bin" "$v" </dev/null >/dev/full 2>"$work/stderr" || rc=$?
    [ "$rc" = 1 ] && grep -q "standard output cannot be written" "$work/stderr" ||
        fail "$v onto a full disk ended with $rc: $(cat "$work/stderr")"
done

for v in --version -V; do
    run "$bin" "$v"
    [ "$rc" = 0 ] || fail "$v: exit code $rc"
    # GNU style: the version, the copyright and the licence, a line each.
    want="kembatin $version
Copyright (c) 2026 The Kembatin developers
License MIT <https://opensource.org/license/mit>: free to use, change and pass on, without warranty."
    [ "$out" = "$want" ] || fail "$v printed '$out', not '$want'"
done

# Usage errors: the exit code, one line naming what is wrong, nothing on
# standard output.
check_usage_error() {
    local want=$1
    shift
    run "$@"
    [ "$rc" = 2 ] || fail "$*: exit code $rc, not 2"
    [ -z "$out" ] || fail "$*: wrote to standard output: $out"
    [ "$(lines "$err")" = 1 ] || fail "$*: not one line on standard error: $err"
    grep -qF -- "$want" <<<"$err" || fail "$*: '$err' does not say '$want'"
}
check_usage_error "unknown option '--frobnicate'" "$bin" --frobnicate
check_usage_error "unknown option '-x'" "$bin" -x
check_usage_error "'stray'" "$bin" stray
check_usage_error "option '--data-dir' needs a value" "$bin" --data-dir
check_usage_error "data folder '$work/missing': No such file or directory" "$bin" -d "$work/missing"
check_usage_error "data folder '$work/plain-file': not a folder" "$bin" --data-dir="$work/plain-file"
check_usage_error "data folder '$work/missing'" env KEMBATIN_DATA="$work/missing" "$bin"
if [ "$(id -u)" != 0 ]; then
    mkdir "$work/locked" && chmod 500 "$work/locked"
    check_usage_error "data folder '$work/locked': Permission denied" "$bin" -d "$work/locked"
fi

[ ! -e "$work/missing" ] || fail "the missing data folder was made"
[ -z "$(ls -A "$here")" ] || fail "files were left in the current folder: $(ls -A "$here")"

# The data folder in use: started in $here, the files go to the folder named.
start_in_here() {
    rm -f "$work/exit_code"
    tmx -f /dev/null new-session -d -s kem -x 80 -y 25 -c "$here" \
        "env TERM=tmux-256color $*; echo \$? > $(printf '%q' "$work/exit_code")"
    tmx set-option -t kem window-size manual >/dev/null 2>&1 || true
    wait_for "The Intelligent choice!"
}
start_in_here "$(printf '%q' "$bin")" -d "$(printf '%q' "$data")"
kem_exit
[ "$exit_code" = 0 ] || fail "-d: exit code $exit_code"
[ -f "$data/KEMBATIN.db" ] || fail "-d: KEMBATIN.db is not in the data folder"

# KEMBATIN_DATA names the folder; -d wins over it.
start_in_here KEMBATIN_DATA="$(printf '%q' "$work/other")" "$(printf '%q' "$bin")"
kem_exit
[ -f "$work/other/KEMBATIN.db" ] || fail "KEMBATIN_DATA: KEMBATIN.db is not in its folder"
rm -rf "$work/other" && mkdir "$work/other"
rm -f "$data"/*
start_in_here KEMBATIN_DATA="$(printf '%q' "$work/other")" "$(printf '%q' "$bin")" -d "$(printf '%q' "$data")"
kem_exit
[ -f "$data/KEMBATIN.db" ] || fail "-d with KEMBATIN_DATA: KEMBATIN.db is not in the -d folder"
[ -z "$(ls -A "$work/other")" ] || fail "-d with KEMBATIN_DATA: files in KEMBATIN_DATA's folder"
[ -z "$(ls -A "$here")" ] || fail "files were left where the program started: $(ls -A "$here")"
echo "ok: --help, --version, usage errors with exit code 2, -d and KEMBATIN_DATA"
