#!/usr/bin/env bash
# brolix.exe under wine on line with a QMB-4 played by bridgesim on the
# pseudo-terminal behind wine's COMn: the vessel measured after a range
# change, a specimen read again on a higher range and one on a lower. The
# .SUS file, the screens at each prompt and the journal are those of the
# Linux program.
. "$(dirname "$0")/wine_harness.sh" || exit 1

qmb4_series() {
    # Vessel 20 (read on range 1 after range 5), 150000 (range 11), 1234 (range 5 again).
    wine_bridge QMB-4 --kappa 20,150000,1234 --measure-delay 0 --wait-answers 0 --baud 38400
    e2e_start brolix "$BRIDGE_ENV"
    e2e_wait_for " (7)  end of work"
    snap menu
    e2e_brolix_online 3 1 3
    e2e_wait_prompt "Make the Vessel Ready and press CR?"
    snap vessel
    e2e_answer ""
    e2e_ask "reading is too low, change range, press CR and re-measure?" "" 30
    e2e_wait_for "Vessel Susceptibility (in E-6) =      20.0" 30
    e2e_wait_prompt "measure the vessel once more (y/n)?"
    snap vessel-read
    e2e_answer "n"
    e2e_ask "Selected Vessel Susceptibility (in E-6) ?" "20"
    e2e_ask "Name of File (max 8 char)?" "stat"
    e2e_ask "path (CR is current)?" ""
    e2e_ask "Specimen name (max.12 chars, 0->end) ?" "S1"
    e2e_wait_prompt "reading is too high, change range, press CR and re-measure?" 30
    snap range-up
    e2e_answer ""
    e2e_wait_for "Total Susc.(in E-6) =  149980.0" 30
    e2e_ask "Specimen name (max.12 chars, 0->end) ?" "S2"
    e2e_ask "reading is too low, change range, press CR and re-measure?" "" 30
    e2e_wait_for "Total Susc.(in E-6) =    1214.0" 30
    e2e_wait_prompt "Specimen name (max.12 chars, 0->end) ?"
    snap series
    e2e_answer "0"
    e2e_wait_for " (7)  end of work"
    e2e_type "7"
    status=$(e2e_wait_exit)
    [ "$status" = 0 ] || e2e_fail "exit status '$status' ($E2E_HOST)"
}

wine_twice qmb4_series
same_files STAT.SUS
same_screens
same_journals
echo "ok"
