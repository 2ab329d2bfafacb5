#!/usr/bin/env bash
# Installing: `cmake --install` into a temporary DESTDIR puts the program,
# the man page and the README where GNUInstallDirs says; the installed
# program answers its command line as the built one does (command_line.sh,
# without leaving a file); the man page is clean under groff and mandoc; and
# `cpack -G DEB` makes a package of those files whose dependencies name the
# libraries the program links.
#   usage: install_layout.sh path/to/build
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
for f in usr/bin/kembatin usr/share/man/man1/kembatin.1 usr/share/doc/kembatin/README.md; do
    [ -f "$root/$f" ] || fail "$f was not installed; installed: $(cd "$root" && find . -type f)"
done
[ -x "$root/usr/bin/kembatin" ] || fail "usr/bin/kembatin is not executable"
# Nothing else lands: a test or a library there would ship in the package.
extra=$(cd "$root" && find . -type f | grep -v -e '^./usr/bin/kembatin$' -e '^./usr/share/man/man1/kembatin.1$' \
    -e '^./usr/share/doc/kembatin/README.md$' || true)
[ -z "$extra" ] || fail "more was installed: $extra"

bash "$here/../e2e/command_line.sh" "$root/usr/bin/kembatin" || fail "the installed program's command line"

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

if ! command -v dpkg-shlibdeps >/dev/null; then
    echo "SKIP: dpkg-shlibdeps is missing, no Debian package made (install dpkg-dev)"
    exit 77
fi
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1) ||
    fail "cpack failed: $(cat "$work/cpack.log")"
deb=$(ls "$work"/deb/kembatin_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "cpack made no kembatin_*.deb: $(ls "$work/deb")"
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/kembatin ./usr/share/man/man1/kembatin.1 ./usr/share/doc/kembatin/README.md; do
    grep -q " $f\$" <<<"$contents" || fail "the package lacks $f: $contents"
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libncursesw6 libsqlite3-0 libstdc++6; do
    grep -q "$lib" <<<"$depends" || fail "the package's Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = kembatin ] || fail "the package is not named kembatin"
echo "ok: installed files, the installed command line, the man page, the Debian package"
