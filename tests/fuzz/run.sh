#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
#   tests/fuzz/run.sh [seconds per target, default 20] [target ...]
# Targets: picture, cp437, text_file, input_decoder, contacts (all when none is
# named). The seed corpora
# in tests/fuzz/corpus/<target>/ are read, never written: what the fuzzer
# finds goes to the build folder (KEM_FUZZ_BUILD, default build-fuzz).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${KEM_FUZZ_BUILD:-$root/build-fuzz}"
seconds="${1:-20}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(picture cp437 text_file input_decoder contacts)

cxx="${CXX_FUZZ:-clang++}"
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
       -I "$root")
text_sources=("$root"/runtime/text/*.cpp)

mkdir -p "$build"
status=0
for t in "${targets[@]}"; do
    sources=("$here/${t}_fuzz.cpp" "${text_sources[@]}")
    if [ "$t" = text_file ]; then
        sources+=("$root/runtime/files/text_file.cpp" "$root/runtime/files/file_error.cpp")
    fi
    if [ "$t" = input_decoder ]; then
        sources+=("$root/runtime/screen/input_decoder.cpp")
    fi
    # runtime/text keys by ICU's collation.
    libs=(-licui18n -licuuc)
    if [ "$t" = contacts ]; then
        sources+=("$root"/exchange/{line_source,text_util,reader,vcard_reader,csv_reader,abook_reader,mapping,detail_labels}.cpp
                  "$root/app/data_files.cpp" "$root"/runtime/files/*.cpp
                  "$root"/runtime/files/sqlite/*.cpp "$root"/runtime/files/postgres/*.cpp)
        # The data files' drivers: SQLite's and the server's (libpq).
        # shellcheck disable=SC2207 # pkg-config gives words to split
        flags+=($(pkg-config --cflags libpq))
        libs+=(-lcsv -lsqlite3 $(pkg-config --libs libpq))
    fi
    echo "== building $t"
    "$cxx" "${flags[@]}" "${sources[@]}" "${libs[@]}" -o "$build/${t}_fuzz"
    mkdir -p "$build/corpus/$t" "$build/crashes/$t"
    echo "== running $t for ${seconds}s"
    if ! "$build/${t}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
            -artifact_prefix="$build/crashes/$t/" \
            "$build/corpus/$t" "$here/corpus/$t"; then
        echo "== $t FAILED: see $build/crashes/$t/"
        status=1
    fi
done
exit $status
