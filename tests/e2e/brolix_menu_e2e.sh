#!/usr/bin/env bash
# brolix in a real terminal: title texts, the main menu in its colours,
# the bar on Up and Down, ignored keys, and "end of work" with status 0.
. "$(dirname "$0")/harness.sh"

e2e_start brolix
e2e_wait_for "MAIN MENU"
screen=$(e2e_screen)
for text in "PROGRAM BROLIX (ver. 3.1)" \
    "description of the stored data. The extension of this file is SUS." \
    " (1)  on line measurement of susceptibility" " (7)  end of work"; do
    grep -qF -- "$text" <<<"$screen" || e2e_fail "missing: $text"
done
[ "$(sed -n 12p <<<"$screen")" = "         MAIN MENU" ] || e2e_fail "title not on row 12 column 10"

# The band is light cyan (tmux writes 106 or 46 for the background), the bar grey on black.
band=$(e2e_screen_colours | sed -n 16p)
grep -qE '\[[0-9;]*(106|46)m' <<<"$band" || e2e_fail "band not on light cyan: $band"

# The bar starts on item 1 (row 15); Up stays, Down moves; the cursor follows the bar.
# Keys are taken in turn: a key whose effect shows was taken after the
# ones before it.
e2e_keys Up Down Up
e2e_wait_cursor "14 58"
e2e_keys Down Down
e2e_wait_cursor "16 58"
for i in 1 2 3 4 5 6 7 8; do e2e_keys Down; done
e2e_keys Up
e2e_wait_cursor "19 58"

# Letters, other digits and Escape are ignored.
e2e_type "x8"
e2e_keys Escape Left Home
e2e_keys Down
e2e_wait_cursor "20 58"
e2e_screen | grep -qF "MAIN MENU" || e2e_fail "menu left on an ignored key"

e2e_type "7"
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "exit status $status"
e2e_screen | grep -qF "MAIN MENU" || e2e_fail "screen cleared at the end"
echo "ok"
