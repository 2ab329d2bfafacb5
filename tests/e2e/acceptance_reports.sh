#!/usr/bin/env bash
# Acceptance: the printed output. The company list goes to a file (the viewer
# shows the file as it lies on disk, heading and companies) and to the screen
# (the viewer shows the temporary report, which is gone afterwards); one card
# picked on "Print One Card" goes to a file. In an 80 x 25 terminal the
# viewer's 25/50 Mode is disabled; in one of 80 x 50 it is enabled, the list
# then fills the 50 rows, and Exit brings the 25-row screen back.
#   usage: acceptance_reports.sh path/to/kembatin
set -euo pipefail
. "$(dirname "$0")/lib/common.bash"
kem_init "$1"

# The menu: "Reports", then "Print Reports" (the second entry).
print_reports() {
    keys F10
    wait_for "View/Edit by Name"
    keys Right Down Enter
    wait_for "Destination:"
}
# In the destination dialog the cursor starts on LPT1, which the first arrow
# chooses: FILE is nine arrows on, SCREEN ten.
to_file() {
    keys Right Right Right Right Right Right Right Right Right Space
    type_text "$1"
    # Enter completes the name and goes to Ok; Enter presses Ok.
    keys Enter Enter
}
to_screen() {
    keys Right Right Right Right Right Right Right Right Right Right Space
    keys M-o
}
# Viewer rows 0 .. n-1 against the first n lines of a file (the form feed,
# which the viewer draws as its CP437 glyph, aside).
same_as_file() {
    local file=$1 n=$2 i line shown
    for ((i = 0; i < n; i++)); do
        line=$(sed -n "$((i + 1))p" "$file" | tr -d '\f' | sed 's/ *$//')
        shown=$(row_text "$i" | sed 's/♀//g; s/ *$//')
        [ "$line" = "$shown" ] || fail "viewer row $i shows '$shown', the file has '$line'"
    done
}
# Whether the hot letter of a button on row `n` is drawn as that of the
# Print button (an enabled button draws its hot letter in a colour of its
# own; a disabled one draws its text in one colour).
hot_letter_as_print() {
    local row letter_style print_style
    row=$(tmx capture-pane -e -p -t kem | sed -n "$(($1 + 1))p")
    print_style=$(grep -oE $'\x1b\\[[0-9;]*mP' <<<"$row" | head -1 | sed 's/P$//')
    letter_style=$(grep -oE $'\x1b\\[[0-9;]*m'"$2" <<<"$row" | head -1 | sed "s/$2\$//")
    [ -n "$print_style" ] || fail "no Print button on row $1"
    [ "$letter_style" = "$print_style" ]
}

kem_start 25

# Six companies, so that the list runs past one screen of the viewer.
keys C-n
fill_company "Hardware" "Zephyr Tools" "Adams" "5551234567"
keys M-i
fill_company "Bakery" "Acorn Bakery" "Young" "5552223333"
keys M-i
fill_company "Hardware" "Miller Supply" "Baker" "5553334444"
keys M-i
fill_company "Printing" "Inkwell Press" "Dunn" "5554445555"
keys M-i
fill_company "Bakery" "Rye & Sons" "Evans" "5555556666"
keys M-i
fill_company "Printing" "Quire Paper" "Fox" "5556667777"
keys Escape
wait_for "The Intelligent choice!"

# To a file: the viewer shows LIST.TXT line for line.
print_reports
to_file "LIST.TXT"
wait_for "Viewing: LIST.TXT"
[ -s "$data/LIST.TXT" ] || fail "LIST.TXT was not written"
same_as_file "$data/LIST.TXT" 22
for name in "Zephyr Tools" "Acorn Bakery" "Miller Supply" "Inkwell Press" "Rye & Sons" "Quire Paper"; do
    grep -qF "$name" "$data/LIST.TXT" || fail "LIST.TXT lacks $name"
done
grep -qF "(555) 123-4567" "$data/LIST.TXT" || fail "LIST.TXT lacks the voice number"
head -5 "$data/LIST.TXT" | grep -qF "K E M B A T I N" || fail "LIST.TXT has no heading"
[ "$(wc -l <"$data/LIST.TXT")" -gt 30 ] || fail "LIST.TXT is too short to test the 50 rows"

# At 25 rows the display cannot switch: Alt+M does nothing, and the button
# is drawn otherwise than Print.
if hot_letter_as_print 23 M; then fail "25/50 Mode looks enabled at 80 x 25"; fi
keys M-m
sleep 0.3
[ "$(row_of 'Viewing: LIST.TXT')" = 22 ] || fail "the viewer moved at 80 x 25"
keys M-x
wait_for "The Intelligent choice!"

# To the screen: a temporary report in the viewer, removed afterwards.
print_reports
to_screen
wait_for 'Viewing: RPT'
wait_for "Acorn Bakery"
ls "$data"/RPT*.'$$$' >/dev/null 2>&1 || fail "no temporary report while viewing"
keys Escape
wait_for "The Intelligent choice!"
if ls "$data"/RPT*.'$$$' >/dev/null 2>&1; then fail "the temporary report stayed behind"; fi

# One card: Reports, the cards submenu, "Print One Card"; the user types
# the start of the name and Enter prints that company's card to a file.
keys F10
wait_for "View/Edit by Name"
keys Right Enter
wait_for "Print One Card"
keys Enter
wait_for "Enter prints its card"
type_text "Zep"
keys Enter
wait_for "Destination:"
to_file "CARD.TXT"
wait_for "Viewing: CARD.TXT"
wait_for "Attn: Adams"
keys M-x
wait_for "The Intelligent choice!"
card=$(cat "$data/CARD.TXT")
for want in "Zephyr Tools" "Attn: Adams" "(555) 123-4567" "Hardware"; do
    grep -qF -- "$want" <<<"$card" || fail "CARD.TXT lacks $want"
done
grep -qF "Acorn" <<<"$card" && fail "CARD.TXT holds another company"
[ "$(tr -cd '\f' <"$data/CARD.TXT" | wc -c)" -eq 1 ] || fail "CARD.TXT is not one card"
kem_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code, not 0"

# At 80 x 50: the same report; 25/50 Mode is enabled, and switching lets
# the list use the rows below 25.
kem_start 50
print_reports
to_file "LIST.TXT"
wait_for "Viewing: LIST.TXT"
[ "$(row_of 'Viewing: LIST.TXT')" = 22 ] || fail "the viewer does not start on 25 rows"
hot_letter_as_print 23 M || fail "25/50 Mode is not enabled at 80 x 50"
keys M-m
wait_for "Viewing: LIST.TXT"
for _ in $(seq 30); do [ "$(row_of 'Viewing: LIST.TXT')" = 47 ] && break; sleep 0.1; done
[ "$(row_of 'Viewing: LIST.TXT')" = 47 ] || fail "the status line is not on row 48 at 50 rows"
row_of " 25/50 Mode" | grep -qx 48 || fail "the buttons are not on row 49 at 50 rows"
same_as_file "$data/LIST.TXT" 47

# Exit: the main screen on 25 rows again, nothing below.
keys M-x
wait_for "The Intelligent choice!"
[ -z "$(screen | sed -n '26,50p' | tr -d ' \n')" ] || fail "rows below 25 still show the viewer"
[ "$(row_of 'The Intelligent choice!')" = 19 ] || fail "the main screen is not on 25 rows"
kem_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code, not 0"
echo "ok: the company list to a file and to the screen, a card, the 25/50 mode"
