#!/usr/bin/env bash
# The bash completion: run in bash over command lines as bash splits them,
# it offers the commands, each command's options and the values of
# --format, folders for -d and files for an import; every command and
# option that `kembatin --help` lists is offered, so that one added to the
# program without its completion fails here, and so does an option that
# takes a value where the completion does not know it. With a DESTDIR of an install,
# bash-completion itself loads the completion from where it was installed.
#   usage: completion.sh path/to/kembatin path/to/completion [installed root]
set -euo pipefail
bin=$(realpath "$1")
script=$(realpath "$2")
root=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
mkdir "$work/cards" "$work/cases"
touch "$work/cases/phone.vcf" "$work/cases/contacts.csv"

# The words offered for a command line whose last word is being completed
# ("kembatin import --format=" splits as bash does by default, "=" a word).
complete_line() {
    (
        cd "$work/cases"
        # shellcheck disable=SC1090
        . "$script"
        read -r -a COMP_WORDS <<<"$1"
        [[ $1 == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        _kembatin
        printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
    )
}

check() {
    local line=$1 want=$2 got
    got=$(complete_line "$line")
    [ "$got" = "$want" ] || fail "'$line': offered '$got', not '$want'"
}

# Commands and options; an option's value; operands.
check "kembatin " "export find import"
check "kembatin im" "import"
check "kembatin --v" "--version"
check "kembatin -d /tmp im" "import"
check "kembatin --data-dir /tmp --sh" "--shared"
check "kembatin import --f" "--format"
check "kembatin import --d" "--data-dir --dry-run"
check "kembatin import --format " "abook csv vcard"
check "kembatin import --format = c" "csv"
check "kembatin import --format=c" "csv"
check "kembatin export --format " "csv vcard"
check "kembatin find --format v" "vcard"
check "kembatin export --c" "--category"
check "kembatin export --category " ""
check "kembatin import --format csv --s" "--shared --skip-bad"
check "kembatin import " "contacts.csv phone.vcf"
check "kembatin import p" "phone.vcf"
check "kembatin export " ""
check "kembatin -d " ""
mkdir "$work/cases/folder"
check "kembatin -d f" "folder"
check "kembatin export -o p" "phone.vcf"

# Whatever the program's help lists is offered.
commands=$("$bin" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p')
[ -n "$commands" ] || fail "no commands in kembatin --help"
offered=" $(complete_line "kembatin ") "
for c in $commands; do
    [[ $offered == *" $c "* ]] || fail "the command $c is not completed (offered:$offered)"
done
for c in "" $commands; do
    options=$("$bin" $c --help | grep -o -e '^  -[A-Za-z]' -e '--[a-z][a-z-]*' | tr -d ' ')
    offered=" $(complete_line "kembatin ${c:+$c }-") "
    for o in $options; do
        [[ $offered == *" $o "* ]] || fail "'kembatin $c $o' is not completed (offered:$offered)"
    done
done

# An option that takes a value in the help ("--charset NAME", "-o, --output
# FILE") takes one in the completion too: its value is not read as the
# command word, and nothing that is not a value is offered for it.
for c in "" $commands; do
    valued=$("$bin" $c --help | sed -n 's/^ *\(-[A-Za-z], \)\{0,1\}\(--[a-z][a-z-]*\) [A-Z][A-Z]*  .*/\1\2/p' |
        tr -d ',')
    for o in $valued; do
        known=$(
            # shellcheck disable=SC1090
            . "$script"
            if [[ -n ${_kembatin_values["${c:-*} $o"]+x} || -n ${_kembatin_values["* $o"]+x} ]]; then
                echo yes
            fi
        )
        [ "$known" = yes ] || fail "the completion does not know that 'kembatin $c $o' takes a value"
        offered=$(complete_line "kembatin ${c:+$c }$o ")
        [[ " $offered " != *" -"* && " $offered " != *" import "* ]] ||
            fail "'kembatin $c $o ' offers options or commands for its value: $offered"
    done
done
check "kembatin -d import " "export find import"

# Installed, bash-completion finds it by the command's name.
if [ -n "$root" ]; then
    loader=/usr/share/bash-completion/bash_completion
    if [ -f "$loader" ]; then
        got=$(XDG_DATA_DIRS="$root/usr/share" bash -c '
            . "$1" && __load_completion kembatin && complete -p kembatin' _ "$loader" 2>&1) ||
            fail "bash-completion did not load the installed completion: $got"
        [[ $got == *"-F _kembatin kembatin"* ]] || fail "bash-completion loaded: $got"
    else
        echo "bash-completion is not installed: its loading was not tried" >&2
    fi
fi
echo "ok: the bash completion"
