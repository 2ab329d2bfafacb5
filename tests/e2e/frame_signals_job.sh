#!/usr/bin/env bash
# The program run as a job of an interactive shell, as a user runs it: a stop
# (SIGTSTP) gives the terminal back to the shell, alternate screen and mouse
# reporting off, and fg takes it again and draws the screen anew, keys
# working; SIGINT and SIGQUIT (sent by kill: the keys are the program's own)
# end it with 128 plus the signal and the terminal as the shell had it.
#   usage: frame_signals_job.sh path/to/kembatin
set -euo pipefail
. "$(dirname "$0")/lib/common.bash"
kem_init "$1"

modes() { tmx display -p -t kem '#{alternate_on} #{mouse_any_flag}'; }
program_pid() { pgrep -P "$(tmx display -p -t kem '#{pane_pid}')"; }
# The shell answers each command line with a prompt of its own.
run_in_shell() {
    type_text "$1"
    keys Enter
}

tmx -f /dev/null new-session -d -s kem -x 80 -y 25 -c "$data" \
    "env PS1='shell> ' bash --norc --noprofile -i"
tmx set-option -t kem window-size manual >/dev/null 2>&1 || true
wait_for "shell>"

for sig in INT QUIT; do
    tmx send-keys -t kem C-l
    run_in_shell "env TERM=tmux-256color $(printf '%q' "$bin")"
    wait_for "The Intelligent choice!"
    [ "$(modes)" = "1 1" ] || fail "the program's modes: $(modes)"
    pid=$(program_pid)

    if [ "$sig" = INT ]; then
        kill -TSTP "$pid"
        wait_for "Stopped"
        [ "$(modes)" = "0 0" ] || fail "stopped, the terminal kept the program's modes: $(modes)"
        [ "$(ps -o stat= -p "$pid" | cut -c1)" = T ] || fail "the program did not stop"
        run_in_shell "fg"
        wait_for "The Intelligent choice!"
        [ "$(modes)" = "1 1" ] || fail "after fg: $(modes)"
        keys F10
        wait_for "View/Edit by Name"
        keys Escape
        wait_gone "View/Edit by Name"
    fi

    kill -"$sig" "$pid"
    wait_for "shell>"
    # The shell's terminal is cooked again: echo and line editing on.
    run_in_shell 'echo "code=$?"; stty; echo end'
    wait_for "code=$((128 + $(kill -l "$sig")))"
    wait_for "end"
    if screen | grep -qE -- '-icanon|-echo( |$)'; then fail "SIG$sig left the terminal raw"; fi
    [ "$(modes)" = "0 0" ] || fail "SIG$sig left the program's modes on: $(modes)"
done
echo "ok: a stop gives the terminal back and fg takes it again; SIGINT and SIGQUIT end the program"
