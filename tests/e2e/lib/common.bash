# Shared helpers of the end-to-end scripts, which drive the built program in
# tmux as a user would and judge it only by what the screen shows and what
# lands on disk. Each script gets its own tmux server (a private socket) and
# its own data directory under a fresh temporary folder, so scripts may run
# side by side. Source this file after `set -euo pipefail`; this folder is
# not globbed as tests.
#
#   kem_init "$1"           the binary, the work folder ($work), $data, cleanup
#   kem_start [rows] [VAR=value ...]   the program in an 80-column pane
#   screen                  the pane as text, one line per row
#   wait_for TEXT [secs]    until the screen shows TEXT (fixed string)
#   wait_gone TEXT [secs]   until it no longer does
#   row_of TEXT             the screen row (from 0) of TEXT's first showing
#   keys KEY ...            tmux key names (Enter, Tab, C-n, M-o, F10 ...)
#   type_text TEXT          typed literally
#   fail MESSAGE            says why, dumps the screen, ends the script
#   wait_exit               until the program ended; sets $exit_code
#   wait_file PATH          until PATH exists and is not empty
#   clear_field             empties the entry the cursor stands at the start of
#   fill_company CAT NAME CONTACT [VOICE]   an insert form filled and Ok'd
#   kem_exit                "Exit" on the menu bar, then wait_exit

kem_init() {
    bin=$(realpath "$1")
    command -v tmux >/dev/null || {
        echo "tmux is not installed" >&2
        exit 1
    }
    work=$(mktemp -d)
    sock="$work/tmux.sock"
    data="$work/data"
    mkdir "$data"
    exit_code=""
    trap kem_cleanup EXIT
}

tmx() { tmux -S "$sock" "$@"; }

kem_cleanup() {
    tmx kill-server 2>/dev/null || true
    rm -rf "$work"
}

fail() {
    echo "FAIL: $*" >&2
    echo "--- screen ---" >&2
    if ! tmx capture-pane -p -t kem >&2 2>/dev/null; then
        echo "(the session has ended; exit code $(cat "$work/exit_code" 2>/dev/null || echo none))" >&2
    fi
    exit 1
}

# Starts the program in $data in a pane of 80 columns and `rows` rows (25
# unless told), with the environment assignments given after the rows; the
# program's exit code lands in $work/exit_code.
kem_start() {
    local rows=${1:-25}
    shift || true
    local envs="TERM=tmux-256color"
    local kv
    for kv in "$@"; do envs+=" $(printf '%q' "$kv")"; done
    rm -f "$work/exit_code"
    tmx -f /dev/null new-session -d -s kem -x 80 -y "$rows" -c "$data" \
        "env $envs $(printf '%q' "$bin"); echo \$? > $(printf '%q' "$work/exit_code")"
    # The pane keeps its size whatever tmux thinks of absent clients.
    tmx set-option -t kem window-size manual >/dev/null 2>&1 || true
    wait_for "The Intelligent choice!"
}

screen() { tmx capture-pane -p -t kem 2>/dev/null; }

wait_for() {
    local text=$1 tries=$((${2:-20} * 10))
    for _ in $(seq "$tries"); do
        screen | grep -qF -- "$text" && return 0
        sleep 0.1
    done
    fail "the screen never showed: $text"
}

wait_gone() {
    local text=$1 tries=$((${2:-20} * 10))
    for _ in $(seq "$tries"); do
        screen | grep -qF -- "$text" || return 0
        sleep 0.1
    done
    fail "the screen still shows: $text"
}

row_of() {
    local n
    n=$(screen | grep -nF -- "$1" | head -1 | cut -d: -f1)
    [ -n "$n" ] || fail "no row shows: $1"
    echo $((n - 1))
}

# The text of screen row `n` (from 0).
row_text() { screen | sed -n "$(($1 + 1))p"; }

# Keys and typing: a short pause after each lets the program take them in
# the order sent, as a user's hands would.
keys() {
    tmx send-keys -t kem "$@"
    sleep 0.15
}
type_text() {
    tmx send-keys -t kem -l -- "$1"
    sleep 0.15
}

# Entries overwrite from the cursor; Delete pulls the rest of the text left.
clear_field() {
    tmx send-keys -t kem -N 30 DC
    sleep 0.15
}

# In the company form opened for an insert (cursor on "Category Type:"):
# the category typed (no lookup), the name, the contact and the voice
# number as digits, then Ok; waits for the list to show the new name.
fill_company() {
    local category=$1 name=$2 contact=$3 voice=${4:-}
    wait_for "Adding NEW .."
    [ -n "$category" ] && type_text "$category"
    keys Tab
    type_text "$name"
    keys Tab
    type_text "$contact"
    if [ -n "$voice" ]; then
        # Contact, address, 2nd address, city, state, zip code, comments.
        keys Tab Tab Tab Tab Tab Tab Tab
        type_text "$voice"
    fi
    keys M-o
    wait_gone "Adding NEW .."
    wait_for "$name"
}

wait_exit() {
    for _ in $(seq 200); do
        [ -s "$work/exit_code" ] && break
        sleep 0.1
    done
    [ -s "$work/exit_code" ] || fail "the program did not end"
    exit_code=$(cat "$work/exit_code")
}

wait_file() {
    for _ in $(seq 200); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    fail "no file appeared at $1"
}

# Exit on the menu bar: F10 opens it on "Main Menu"; Left wraps to "Exit".
kem_exit() {
    keys F10
    wait_for "View/Edit by Name"
    keys Left Enter
    wait_exit
}
