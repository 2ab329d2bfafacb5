#!/usr/bin/env bash
# The Debian package: a copy of the source tree (the files git knows, as a
# fresh checkout has them) in a temporary folder is built as a packager
# builds it, `dpkg-source -b` for the source and `dpkg-buildpackage -us -uc
# -b` for kembatin_<version>_<arch>.deb, which dpkg writes beside the tree.
# lintian --pedantic finds no error and no warning in the source or the
# package; hardening-check finds every protection; the package holds the
# program, the compressed man page, the completion, the README, the
# machine-readable copyright and the changelog; its fields are the
# distribution's (dependencies from the libraries, Suggests, a long
# description). Installed by dpkg into a scratch root, its dependencies
# met by this machine, `man kembatin` shows the manual, the program answers
# --version from another folder and bash-completion loads its completion.
#   usage: install_layout.sh path/to/source
set -euo pipefail
src=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
for tool in dpkg-buildpackage dh lintian hardening-check objdump git man; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is missing, no Debian package built (.ci/packages.sh lists what it needs)"
        exit 77
    fi
done
version=$(sed -n 's/^project(Kembatin VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
arch=$(dpkg --print-architecture)

# The tree as committed and as changed but not committed yet: the files git
# tracks or would track, not the build folders.
tree="$work/kembatin-$version"
mkdir "$tree"
(cd "$src" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 -I{} sh -c '[ -e "$1" ] && printf "%s\0" "$1" || true' _ {} |
    tar --null -cf - -T -) | tar -xf - -C "$tree"

(cd "$work" && dpkg-source -b "$(basename "$tree")" >"$work/source.log" 2>&1) ||
    fail "dpkg-source -b failed: $(cat "$work/source.log")"
jobs=$(nproc 2>/dev/null || echo 2)
(cd "$tree" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" dpkg-buildpackage -us -uc -b \
    >"$work/build.log" 2>&1) || fail "dpkg-buildpackage failed: $(tail -40 "$work/build.log")"
deb="$work/kembatin_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no kembatin_${version}_${arch}.deb was made: $(ls "$work")"

# lintian: the source and every package of the build, no error nor warning.
lint=$(lintian --pedantic --no-tag-display-limit "$work"/kembatin_"$version".dsc \
    "$work"/kembatin_"$version"_"$arch".changes 2>&1 | grep -v '^running with root privileges' || true)
bad=$(grep -E '^[EW]: ' <<<"$lint" || true)
[ -z "$bad" ] || fail "lintian: $bad"

# The only overrides are of the program's own spelling "Catagory", each
# under a comment that gives the reason.
for overrides in "$src"/debian/*lintian-overrides "$src"/debian/source/lintian-overrides; do
    [ -f "$overrides" ] || continue
    awk -v f="${overrides#"$src"/}" '
        /^#/ { reason = 1; next }
        /^[[:space:]]*$/ { reason = 0; next }
        !/[Cc]atagory|\*atagory/ { print f ": an override of more than the spelling Catagory: " $0; bad = 1 }
        !reason { print f ": an override without its reason in a comment above it: " $0; bad = 1 }
        END { exit bad }' "$overrides" >"$work/overrides.log" || fail "$(cat "$work/overrides.log")"
done

# hardening-check: yes to every check. The stack clash probes of large
# frames are there ('or [rsp],0' after each page) even where hardening-check
# says "unknown" for want of a variable-sized frame.
program="$tree/debian/kembatin/usr/bin/kembatin"
report=$(hardening-check "$program") || fail "hardening-check: $report"
while IFS= read -r line; do
    case $line in
        *": yes"*) ;;
        " Stack clash protection: unknown"*)
            objdump -d --no-show-raw-insn -M intel "$program" >"$work/program.s"
            probes=$(grep -A1 'sub    rsp,0x1000$' "$work/program.s" | grep -c 'or     QWORD PTR \[rsp\],0x0$' || true)
            [ "$probes" -gt 0 ] || fail "no stack clash probes in the program: $line"
            ;;
        *:) ;;
        *) fail "hardening-check: $line" ;;
    esac
done <<<"$report"

contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/kembatin ./usr/share/man/man1/kembatin.1.gz \
    ./usr/share/bash-completion/completions/kembatin ./usr/share/doc/kembatin/README.md.gz \
    ./usr/share/doc/kembatin/copyright ./usr/share/doc/kembatin/changelog.gz; do
    grep -q " $f\$" <<<"$contents" || fail "the package lacks $f: $contents"
done
! grep -q ' ./usr/share/man/man1/kembatin.1$' <<<"$contents" || fail "the man page is not compressed"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kembatin ] || fail "the package is not named kembatin"
[ "$(field Version)" = "$version" ] || fail "the package's version is $(field Version), not $version"
for lib in libc6 libncursesw6 libsqlite3-0 libstdc++6 libicu libcsv3 libpq5; do
    grep -q "$lib" <<<"$(field Depends)" || fail "the package's Depends lacks $lib: $(field Depends)"
done
[ "$(field Suggests)" = "cups-client, sqlite3" ] || fail "Suggests: $(field Suggests)"
description=$(field Description)
[ "$(wc -l <<<"$description")" -ge 5 ] || fail "the description has no long part: $description"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$tree/debian/kembatin/usr/share/doc/kembatin/copyright" || fail "the copyright file is not DEP-5"

# Installed by dpkg into a scratch root whose package database holds the
# packages of this machine that the package depends on, as they are
# installed here: dpkg refuses it if a dependency or its version is not met.
# From there `man kembatin` shows the manual, the program says its version
# from another folder, and bash-completion loads the completion.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
deps=$(field Depends | sed 's/[,|]/\n/g' | sed 's/(.*//; s/[[:space:]]//g; /^$/d' | sort -u)
for dep in $deps; do
    dpkg-query -s "$dep" >>"$root/var/lib/dpkg/status" 2>/dev/null && echo >>"$root/var/lib/dpkg/status"
    : >"$root/var/lib/dpkg/info/$dep.list"
done
# A developer who is not root installs into the scratch root all the same.
as_user=()
[ "$(id -u)" -eq 0 ] || as_user=(--force-not-root)
dpkg --root="$root" --log=/dev/null --force-script-chrootless "${as_user[@]}" -i "$deb" \
    >"$work/dpkg.log" 2>&1 ||
    fail "dpkg -i refused the package: $(cat "$work/dpkg.log")"
[ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' kembatin)" = "install ok installed" ] ||
    fail "dpkg did not install the package: $(cat "$work/dpkg.log")"

mkdir "$work/elsewhere"
out=$(cd "$work/elsewhere" && "$root/usr/bin/kembatin" --version) || fail "the installed kembatin --version failed"
[ "$(head -1 <<<"$out")" = "kembatin $version" ] || fail "the installed kembatin --version: $out"
grep -q -x 'Copyright (c) 2026 The Kembatin developers' <<<"$out" || fail "--version names no copyright: $out"
grep -q '^License MIT' <<<"$out" || fail "--version names no licence: $out"
[ -z "$(ls "$work/elsewhere")" ] || fail "--version left files: $(ls "$work/elsewhere")"

cmp -s <(zcat "$root/usr/share/man/man1/kembatin.1.gz") "$src/doc/kembatin.1" ||
    fail "the packaged man page is not doc/kembatin.1"
[ "$(MANPATH="$root/usr/share/man" man -w kembatin)" = "$root/usr/share/man/man1/kembatin.1.gz" ] ||
    fail "man does not find the installed page: $(MANPATH="$root/usr/share/man" man -w kembatin 2>&1)"
page=$(MANPATH="$root/usr/share/man" MANWIDTH=80 man --warnings -P cat kembatin 2>"$work/man.err") ||
    fail "man kembatin failed: $(cat "$work/man.err")"
[ ! -s "$work/man.err" ] || fail "man kembatin warns: $(cat "$work/man.err")"
for heading in NAME SYNOPSIS KEYS FILES ENVIRONMENT "EXIT STATUS" EXAMPLES; do
    grep -q -x "$heading" <<<"$page" || fail "man kembatin shows no $heading: $page"
done
bash "$here/completion.sh" "$root/usr/bin/kembatin" \
    "$root/usr/share/bash-completion/completions/kembatin" "$root" >"$work/completion.log" 2>&1 ||
    fail "the installed completion: $(cat "$work/completion.log")"
echo "ok: kembatin_${version}_${arch}.deb built, lintian and hardening-check clean, its files and fields; installed, its program, manual and completion"
