#!/usr/bin/env bash
# The manual names every key that a screen's F1 window names: each table of
# keys in the program's sources (KeyHelp kName[] = { {"keys", "does"}, ... })
# is read, its keys split into key names (F3, Ctrl+F, Alt+T, Shift+Tab, PgUp,
# a click, the wheel ...; "Alt+T, N, 2" is Alt+T, Alt+N and Alt+2), and each
# must be a word of the manual as groff renders it. A key added to a screen
# and left out of the manual fails here, with its screen's file.
#   usage: manual_keys.sh path/to/source
set -euo pipefail
src=$(realpath "$1")
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
command -v groff >/dev/null || {
    echo "SKIP: groff is missing (.ci/packages.sh lists it)"
    exit 77
}
# Long lines and no hyphenation, so that no key name is broken.
manual=$(groff -man -Tutf8 -rLL=400n -rHY=0 -P-cbou "$src/doc/kembatin.1" 2>/dev/null)
[ -n "$manual" ] || fail "groff rendered nothing of doc/kembatin.1"

mapfile -t tables < <(cd "$src" && grep -rl --include='*.cpp' 'KeyHelp k[A-Za-z]*\[\] = {' \
    app browse forms reports runtime exchange 2>/dev/null | sort)
[ "${#tables[@]}" -ge 10 ] || fail "only ${#tables[@]} tables of keys found: ${tables[*]}"

named='^(F[0-9]{1,2}|(Ctrl|Alt|Shift)\+[A-Za-z0-9]+|Enter|Esc|Tab|Insert|Delete|Backspace|Home|End|PgUp|PgDn|Up|Down|Left|Right|Space|click|wheel|typing)$'
checked=0
for file in "${tables[@]}"; do
    # The first string of each row inside a table of keys.
    cells=$(awk '/KeyHelp k[A-Za-z]*\[\] = \{/ { on = 1; next }
                 on && /^};/ { on = 0 }
                 on && match($0, /\{"[^"]*"/) { print substr($0, RSTART + 2, RLENGTH - 3) }' \
        "$src/$file")
    [ -n "$cells" ] || fail "$file: a table of keys without a row"
    while IFS= read -r cell; do
        modifier=""
        for word in ${cell//,/ }; do
            if [[ $word =~ ^(Ctrl|Alt|Shift)\+ ]]; then
                modifier=${word%%+*}
            elif [[ ${#word} -eq 1 && -n $modifier ]]; then
                word="$modifier+$word"
            fi
            [[ $word =~ $named ]] || continue
            grep -q -w -F -- "$word" <<<"$manual" ||
                fail "$file names the key $word (\"$cell\"), which the manual does not"
            checked=$((checked + 1))
        done
    done <<<"$cells"
done
echo "ok: the manual names the $checked keys of the ${#tables[@]} screens' tables"
