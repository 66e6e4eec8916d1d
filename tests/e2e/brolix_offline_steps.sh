# The off-line measurement of brolix_offline_e2e.sh, for the tests that run
# it under other conditions: brolix_offline_measurement starts brolix (under
# E2E_LAUNCH, if set) in $E2E_WORK, measures off line into ROCK1.SUS, types
# masses and volumes, calculates, prints and views, and compares the file
# and the printout byte for byte. Source harness.sh first.

# Waits for a text that the screen does not show yet, then answers.
ask() {
    e2e_wait_for "$1"
    e2e_answer "$2"
}

# Enter on the first cell of the browser: ROCK1 is the only SUS file at C:\.
pick_rock1() {
    e2e_wait_for "CH DRIVE"
    [ "$(e2e_screen | sed -n 5p | cut -c1-5)" = "ROCK1" ] || e2e_fail "ROCK1 is not the first cell"
    e2e_keys Enter
}

main_menu() {
    e2e_wait_for "MAIN MENU"
    e2e_wait_for " (7)  end of work"
}

brolix_offline_measurement() {
    local screen line status expected_file expected_print
    e2e_start brolix
    main_menu

    # Off-line measurement with the QMB-4 (standard coils): range 4 is 0.5, range 5 is 1.
    e2e_type "2"
    e2e_wait_for "OFF LINE MEASUREMENT"
    e2e_type "3"
    ask "Total Susceptibility of Vessel (in E-6) ?" "1.5"
    ask "Name of File (max 8 char)?" "rock1"
    ask "path (CR is current)?" ""
    ask "SPECIMEN NAME (max 12 chars, 0 -> end of work)?" "S1"
    ask "RANGE NUMBER, SUSCEPTIBILITY READING (E-6)?" "4,100"
    e2e_wait_for "? 4,100"
    ask "SPECIMEN NAME (max 12 chars, 0 -> end of work)? " "S2"
    e2e_wait_for "? S2"
    ask "RANGE NUMBER, SUSCEPTIBILITY READING (E-6)? " "5,20"
    e2e_wait_for "? 5,20"
    e2e_answer "0"
    main_menu
    [ -f "$E2E_WORK/ROCK1.SUS" ] || e2e_fail "no ROCK1.SUS"

    # Masses and volumes of specimens 1 and 2; the viewer runs first.
    e2e_type "3"
    e2e_wait_for "Input Manually the Following Data"
    e2e_type "1"
    pick_rock1
    e2e_wait_for "File: ROCK1"
    e2e_wait_for "2    S2            0         0          18.5     0         0"
    e2e_keys Enter
    ask "succesive numbers of the first and last specimens?" "1,2"
    e2e_wait_for "Specimen  S1"
    ask "mass (in grams), volume (in ccm)?" "25,10"
    e2e_wait_for "Specimen  S2"
    e2e_answer "10,5"
    main_menu

    # Calculation.
    e2e_type "4"
    pick_rock1
    e2e_wait_for "For Continuation Press ENTER?"
    screen=$(e2e_screen)
    for line in "Specimen S1            Bulk s. = 48.5     Mass s. = 19.4" \
        "Specimen S2            Bulk s. = 37       Mass s. = 18.5"; do
        grep -qF -- "$line" <<<"$screen" || e2e_fail "calculation line missing: $line"
    done
    e2e_keys Enter
    main_menu

    # Printout: back at the menu at once.
    e2e_type "5"
    pick_rock1
    main_menu

    # Viewer.
    e2e_type "6"
    pick_rock1
    e2e_wait_for "For Continuation Press ENTER?"
    e2e_wait_for "1    S1             25        10        48.5      48.5      19.4"
    e2e_keys Enter
    main_menu

    e2e_type "7"
    status=$(e2e_wait_exit)
    [ "$status" = 0 ] || e2e_fail "exit status $status"

    crlf() { printf '%s\r\n' "$@"; }
    expected_file=$(mktemp)
    crlf "Specimen      Mass      Volume    Total s.  Bulk s.   Mass s. 10" \
        "S1             25        10        48.5      48.5      19.4     " \
        "S2             10        5         18.5      37        18.5     " >"$expected_file"
    cmp "$expected_file" "$E2E_WORK/ROCK1.SUS" || {
        od -c "$E2E_WORK/ROCK1.SUS" >&2
        e2e_fail "ROCK1.SUS differs"
    }

    expected_print=$(mktemp)
    crlf "" \
        "         BULK AND MASS SUSCEPTIBILITY OF SPECIMENS IN THE FILE: ROCK1" \
        "" \
        "         SPEC. NAME      BULK SUSC  MASS SUSC" \
        "                             [E-6]      [E-9]" \
        "" \
        "         S1                  48.50      19.40" \
        "         S2                  37.00      18.50" \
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
    rm -f "$expected_file" "$expected_print"
}
