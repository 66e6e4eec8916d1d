#!/usr/bin/env bash
# brolix.exe and tivan.exe under wine: a port or printer that cannot be had
# is named in the same lines as on the other hosts, with Windows' reason
# (wine's wording of it): tivan's printer in the stop report, brolix's port
# on a QMB-4's communication-error lines (back at the main menu) and in a
# QMB-5R's stop report.
. "$(dirname "$0")/wine_harness.sh" || exit 1
E2E_HOST=windows
TEVRAK_BIN=$WINE_WRAPPERS

stopped="Device unavailable - the program stops; the files are closed."
expect_stop() {
    local status report
    status=$(e2e_wait_exit)
    [ "$status" = 1 ] || e2e_fail "exit status $status"
    report=$(e2e_tmux capture-pane -p -S - -t "$E2E_SESSION")
    grep -A1 -xF "$stopped" <<<"$report" | grep -q "^$1" || e2e_fail "no stop report naming the device: $report"
}

printf 'M\r\n4\r\n1\r\nB\r\nC\r\nY\r\nN\r\n1\r\n' >"$E2E_WORK/tivan.sav"
e2e_start tivan TEVRAK_PRN=/nonexistent/prn.txt
e2e_wait_for "To Leave Measurement Options press Insert key"
e2e_keys IC
e2e_ask "Name of File (max 8 char)?" "rock"
e2e_wait_prompt "path (CR is current)?"
e2e_keys Enter
expect_stop 'LPT1: (Z:\\nonexistent\\prn.txt): [A-Z][a-z]'

cp "$TEVRAK_SOURCE/data/dorel.SAV" "$E2E_WORK/"
port='COM1: (COM42): [A-Z][a-z].* (see Device Manager)$'
e2e_tmux kill-session -t "$E2E_SESSION"
e2e_start brolix TEVRAK_COM1=COM42
e2e_brolix_online 3 1 1
e2e_wait_for "Switch off and on the instrument and run the program again"
e2e_screen | grep -A1 -xF "Switch off and on the instrument and run the program again" | tail -1 | grep -q "^$port" ||
    e2e_fail "the device is not named below the four lines: $(e2e_screen)"
e2e_brolix_online 1 1 1
expect_stop "$port"
echo "ok"
