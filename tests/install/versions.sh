#!/usr/bin/env bash
# One version: project() in CMakeLists.txt sets it, and the newest version
# of CHANGELOG.md and of debian/changelog must be the same, so that a
# version raised in one place and not the others fails here.
#   usage: versions.sh path/to/source
set -euo pipefail
src=$(realpath "$1")
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
cmake=$(sed -n 's/^project(Kembatin VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$cmake" ] || fail "no version in project() of CMakeLists.txt"
# The first released version: "## [1.2.3] - 2027-01-31" ([Unreleased] above it).
changes=$(sed -n 's/^## \[\([0-9][0-9.]*\)\] - [0-9-]*$/\1/p' "$src/CHANGELOG.md" | head -1)
[ -n "$changes" ] || fail "CHANGELOG.md has no released version"
debian=$(sed -n '1s/^kembatin (\([^)]*\)) .*/\1/p' "$src/debian/changelog")
[ -n "$debian" ] || fail "debian/changelog does not start with an entry of kembatin"
if command -v dpkg-parsechangelog >/dev/null; then
    parsed=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
    [ "$parsed" = "$debian" ] || fail "dpkg-parsechangelog reads $parsed, not $debian"
fi
[ "$changes" = "$cmake" ] || fail "CHANGELOG.md's newest version is $changes, CMakeLists.txt's $cmake"
# A native package: the version is the program's, without a Debian revision.
[ "$debian" = "$cmake" ] || fail "debian/changelog's version is $debian, CMakeLists.txt's $cmake"
echo "ok: version $cmake in CMakeLists.txt, CHANGELOG.md and debian/changelog"
