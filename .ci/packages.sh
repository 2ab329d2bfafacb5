# shellcheck shell=bash
# shellcheck disable=SC2034 # the lists are read by the scripts that source this
# The Debian packages the project needs, kept in this one place: ./run,
# ./test and .ci/run source this file and install the lists they need with
# kem_install, which asks apt only for what is missing (through sudo when not
# run as root).

# The program: the compiler, the build and the libraries it links.
kem_build_packages="g++ cmake make pkg-config libsqlite3-dev libicu-dev
  libncurses-dev ncurses-base libcsv-dev libpq-dev"
# The tests and benchmarks: their libraries, tmux and the terminal
# descriptions the end-to-end tests run in, sqlite3 to look into the data
# files, the man page linters and man-db to read the installed manual,
# bash-completion to load the installed completion, two other programs that
# must read the exported vCards, the locale sources (localedef) for the
# terminal test in a locale that is not UTF-8, and what builds and checks the
# Debian package: dpkg-dev and debhelper build it (dpkg-buildpackage asks for
# build-essential), fakeroot for a builder that asks for it, file
# (dh_shlibdeps reads the binary's type with it), lintian, devscripts for
# hardening-check, binutils' objdump for the probes hardening-check cannot
# see, git for the tree; the PostgreSQL server (with its contrib modules)
# that the tests of the server driver start a private instance of.
kem_test_packages="libgtest-dev libbenchmark-dev tmux ncurses-term sqlite3
  groff mandoc man-db bash-completion khard python3-vobject locales build-essential
  dpkg-dev debhelper fakeroot file lintian devscripts binutils git postgresql postgresql-contrib"
# CI beyond the tests: the fuzzers (clang's libFuzzer) and a real printer
# spooler with a PDF printer.
kem_ci_packages="clang libclang-rt-14-dev cups printer-driver-cups-pdf
  poppler-utils"

kem_install() {
  local p missing=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -n "$missing" ] || return 0
  echo "Installing:$missing" >&2
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || {
      echo "Installing these needs root or sudo:$missing" >&2
      return 1
    }
    sudo="sudo"
  fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update || return 1
  # shellcheck disable=SC2086 # the list is split into packages on purpose
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
}
