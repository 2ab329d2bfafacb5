#!/usr/bin/env bash
# Terminals without colours: on vt220 and xterm-mono, and with NO_COLOR set on
# a colour terminal, the highlight of the company list, of a pull-down and of
# the menu bar is in reverse video while the rows and entries around it are
# not, and NO_COLOR leaves no colour on the screen at all.
#   usage: screen_monochrome.sh path/to/kembatin
set -euo pipefail
. "$(dirname "$0")/lib/common.bash"
kem_init "$1"

# One character a cell for the pane's rows: R where the cell is in reverse
# video, . where it is not, C for a cell drawn in a colour other than the
# terminal's own. (perl is part of every Debian system.)
cell_modes() {
    tmx capture-pane -e -p -t kem | perl -CS -ne '
        BEGIN { $rev = 0; $col = 0 }
        chomp;
        my $out = "";
        while (/\G(?:\e\[([0-9;:]*)m|(.))/g) {
            if (defined $1) {
                for my $p (split /;/, $1 eq "" ? "0" : $1) {
                    if ($p eq "0") { $rev = 0; $col = 0 }
                    elsif ($p eq "7") { $rev = 1 }
                    elsif ($p eq "27") { $rev = 0 }
                    elsif ($p =~ /^(3[0-8]|4[0-8]|9[0-7]|10[0-7])$/) { $col = 1 }
                    elsif ($p eq "39" || $p eq "49") { $col = 0 }
                }
            } else {
                $out .= $col ? "C" : $rev ? "R" : ".";
            }
        }
        print "$out\n";'
}

# The modes of the cells that show TEXT (its first showing), one letter each.
modes_of() {
    local text=$1 row line col
    row=$(row_of "$text")
    line=$(screen | sed -n "$((row + 1))p")
    col=$(perl -CS -e 'print index($ARGV[0], $ARGV[1])' "$line" "$text")
    cell_modes | sed -n "$((row + 1))p" | perl -CS -ne "print substr(\$_, $col, ${#text})"
}

expect_modes() {
    local text=$1 want=$2 got
    got=$(modes_of "$text")
    [ "$got" = "$(printf "%${#text}s" | tr ' ' "$want")" ] ||
        fail "$label: '$text' shows as $got, not all $want (R reverse, . plain, C colour)"
}

# Two companies to list, added on the colour terminal.
kem_start 25
keys C-n
fill_company "" "Acorn Bakery" "Young"
keys M-i
fill_company "" "Zephyr Tools" "Adams"
keys Escape
wait_gone "C o m p a n y   N a m e s"
kem_exit

for label in TERM=vt220 TERM=xterm-mono NO_COLOR=1; do
    kem_start 25 "$label"
    keys C-n
    wait_for "C o m p a n y   N a m e s"
    wait_for "Zephyr Tools"
    expect_modes "Acorn Bakery" R
    expect_modes "Zephyr Tools" .
    # The highlight moves (the first Down goes from the locator onto the
    # list) and the row it left is plain again.
    keys Down
    keys Down
    sleep 0.2
    expect_modes "Acorn Bakery" .
    expect_modes "Zephyr Tools" R
    keys Escape
    wait_gone "C o m p a n y   N a m e s"

    keys F10
    wait_for "View/Edit by Name"
    expect_modes "View/Edit by Name" R
    expect_modes "View/Edit by Catagory" .
    expect_modes "Main Menu" R
    expect_modes "Reports" .
    keys Escape
    wait_gone "View/Edit by Name"
    if [ "$label" = NO_COLOR=1 ]; then
        cell_modes | grep -q C && fail "$label: cells in colour: $(cell_modes | grep -n C | head -3)"
    fi
    kem_exit
    [ "$exit_code" = 0 ] || fail "$label: exit code $exit_code"
done
echo "ok: the highlight of a list and of the menus in reverse video on vt220, xterm-mono and with NO_COLOR"
