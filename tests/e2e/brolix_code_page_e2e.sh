#!/usr/bin/env bash
# brolix in a UTF-8 terminal: a specimen name typed with a character beyond
# ASCII is echoed as typed, stored as one code page 437 byte per character,
# shown in its column by the viewer and printed in UTF-8; a character the
# code page does not hold (the euro sign) is ignored as it is typed.
. "$(dirname "$0")/harness.sh" || exit 1

ask() {
    e2e_wait_for "$1"
    e2e_answer "$2"
}

main_menu() {
    e2e_wait_for "MAIN MENU"
    e2e_wait_for " (7)  end of work"
}

pick_kx() {
    e2e_wait_for "CH DRIVE"
    [ "$(e2e_screen | sed -n 5p | cut -c1-2)" = "KX" ] || e2e_fail "KX is not the first cell"
    e2e_keys Enter
}

e2e_start brolix LC_ALL=C.UTF-8
main_menu

# Off-line measurement with the QMB-4: range 4 is 0.5.
e2e_type "2"
e2e_wait_for "OFF LINE MEASUREMENT"
e2e_type "3"
ask "Total Susceptibility of Vessel (in E-6) ?" "0"
ask "Name of File (max 8 char)?" "kx"
ask "path (CR is current)?" ""
e2e_wait_for "SPECIMEN NAME (max 12 chars, 0 -> end of work)?"
e2e_type "K€ö-3"
e2e_wait_for "? Kö-3"
e2e_keys Enter
ask "RANGE NUMBER, SUSCEPTIBILITY READING (E-6)?" "4,100"
e2e_wait_for "? 4,100"
ask "SPECIMEN NAME (max 12 chars, 0 -> end of work)? " "0"
main_menu

record=$(od -An -tx1 -j66 -N14 "$E2E_WORK/KX.SUS" | tr -s ' \n' ' ')
[ "$record" = " 4b 94 2d 33 20 20 20 20 20 20 20 20 20 20 " ] || e2e_fail "the name field holds$record"

# Mass and volume; the viewer runs first.
e2e_type "3"
e2e_wait_for "Input Manually the Following Data"
e2e_type "1"
pick_kx
e2e_wait_for "1    Kö-3          0         0          50       0         0"
e2e_keys Enter
ask "succesive numbers of the first and last specimens?" "1,1"
e2e_wait_for "Specimen  Kö-3"
ask "mass (in grams), volume (in ccm)?" "25,10"
main_menu

# Calculation, its result line.
e2e_type "4"
pick_kx
e2e_wait_for "For Continuation Press ENTER?"
e2e_wait_for "Specimen Kö-3          Bulk s. = 50       Mass s. = 20"
e2e_keys Enter
main_menu

# Printout.
e2e_type "5"
pick_kx
main_menu

# Viewer: the name takes its four columns, the numbers stay in theirs.
e2e_type "6"
pick_kx
e2e_wait_for "For Continuation Press ENTER?"
e2e_wait_for "1    Kö-3           25        10        50        50        20"
e2e_keys Enter
main_menu

e2e_type "7"
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "exit status $status"

crlf() { printf '%s\r\n' "$@"; }
expected_print=$(mktemp)
crlf "" \
    "         BULK AND MASS SUSCEPTIBILITY OF SPECIMENS IN THE FILE: KX" \
    "" \
    "         SPEC. NAME      BULK SUSC  MASS SUSC" \
    "                             [E-6]      [E-9]" \
    "" \
    "         Kö-3                50.00      20.00" \
    "" \
    "         SUSCEPTIBILITIES ARE GIVEN IN SI OF UNITS" \
    "         bulk susceptibility is dimensionless" \
    "                                     -1 3" \
    "         mass susceptibility is in kg  m  ." \
    $'\f' >"$expected_print"
cmp "$expected_print" "$E2E_WORK/PRN.TXT" || {
    od -c "$E2E_WORK/PRN.TXT" >&2
    e2e_fail "the printout differs"
}
rm -f "$expected_print"
grep -rqF -- '"Kö-3"' "$E2E_WORK/measurement-journal" || e2e_fail "the journal does not name Kö-3"
echo "ok"
