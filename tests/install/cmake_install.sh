#!/usr/bin/env bash
# Installing with CMake: `cmake --install` into a temporary DESTDIR puts the
# program, the man page, the bash completion and the user's README where
# GNUInstallDirs says and nothing else; the installed program answers its
# command line as the built one does (command_line.sh, without leaving a
# file); the installed README is the user's part, without the building and
# testing of a checkout; the man page is clean under groff and mandoc; the
# installed completion runs (completion.sh).
#   usage: cmake_install.sh path/to/build
set -euo pipefail
build=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/install.log" ||
    fail "cmake --install failed: $(cat "$work/install.log")"
files="usr/bin/kembatin usr/share/man/man1/kembatin.1 usr/share/doc/kembatin/README.md
    usr/share/bash-completion/completions/kembatin"
for f in $files; do
    [ -f "$root/$f" ] || fail "$f was not installed; installed: $(cd "$root" && find . -type f)"
done
[ -x "$root/usr/bin/kembatin" ] || fail "usr/bin/kembatin is not executable"
# Nothing else lands: a test or a library there would ship in the package.
extra=$(cd "$root" && find . -type f | sed 's|^\./||' | grep -v -x -F "$(printf '%s\n' $files)" || true)
[ -z "$extra" ] || fail "more was installed: $extra"

bash "$here/../e2e/command_line.sh" "$root/usr/bin/kembatin" || fail "the installed program's command line"

readme="$root/usr/share/doc/kembatin/README.md"
for gone in "./run" "./test" "checkout -->" "dpkg-buildpackage" "sanitizer" "test suite"; do
    ! grep -q -F -- "$gone" "$readme" || fail "the installed README speaks of $gone: $(grep -n -F -- "$gone" "$readme")"
done
for kept in "kembatin import" "## Keys" "## First steps" "## Licence"; do
    grep -q -F -- "$kept" "$readme" || fail "the installed README lacks $kept"
done

man="$root/usr/share/man/man1/kembatin.1"
if command -v groff >/dev/null && command -v mandoc >/dev/null; then
    warnings=$(groff -wall -ww -man -z "$man" 2>&1)
    [ -z "$warnings" ] || fail "groff warns about the man page: $warnings"
    warnings=$(mandoc -T lint -W warning "$man" 2>&1) || fail "mandoc warns about the man page: $warnings"
    for section in NAME SYNOPSIS DESCRIPTION KEYS FILES ENVIRONMENT "EXIT STATUS" EXAMPLES; do
        grep -q "^\.SH \"\?$section\"\?$" "$man" || fail "the man page has no $section section"
    done
else
    echo "groff or mandoc is missing: the man page was not linted" >&2
fi

bash "$here/completion.sh" "$root/usr/bin/kembatin" "$root/usr/share/bash-completion/completions/kembatin" "$root" ||
    fail "the installed bash completion"
echo "ok: installed files, the installed command line, the user's README, the man page, the completion"
