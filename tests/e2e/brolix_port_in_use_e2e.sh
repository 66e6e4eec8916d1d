#!/usr/bin/env bash
# Two brolix on one serial port, a QMB-4 (bridgesim) on COM1: the one
# that comes second is refused the port and told that another program has
# it, for a QMB-4 on the communication-error lines (and it is back at its
# main menu), for a QMB-5R in the stop report. The one measuring still gets
# its reading, and once it has closed the port the other can have it.
. "$(dirname "$0")/harness.sh" || exit 1

sim_pid=
first_status=$E2E_STATUS
second_status=$(mktemp "${TMPDIR:-/tmp}/tevrak-e2e-status.XXXXXX")
stop_all() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -f "$second_status"
    E2E_STATUS=$first_status
    e2e_cleanup
}
trap stop_all EXIT

cp "${TEVRAK_SOURCE:?}/data/dorel.SAV" "$E2E_WORK/"
"$TEVRAK_BIN/bridgesim" --model QMB-4 --link "$E2E_WORK/com1" --kappa 1234 --measure-delay 0.5 \
    >"$E2E_WORK/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -e "$E2E_WORK/com1" ] && break; sleep 0.1; done
[ -e "$E2E_WORK/com1" ] || e2e_fail "bridgesim made no com1: $(cat "$E2E_WORK/sim.log")"
in_use="COM1: ($E2E_WORK/com1) is in use by another program"

# Each program in a tmux session of its own.
first() { E2E_SESSION=first E2E_STATUS=$first_status "$@"; }
second() { E2E_SESSION=second E2E_STATUS=$second_status "$@"; }
# On-line measurement with model $1 on port 1, no vessel correction.
start_online() { e2e_brolix_online "$1" 1 1; }

first e2e_start brolix TEVRAK_COM1="$E2E_WORK/com1"
first start_online 3
first e2e_ask "Name of File (max 8 char)?" "one"
first e2e_ask "path (CR is current)?" ""
first e2e_wait_prompt "Specimen name (max.12 chars, 0->end) ?"

second e2e_start brolix TEVRAK_COM1="$E2E_WORK/com1"
second start_online 3
second e2e_wait_for "$in_use"
second e2e_screen | grep -qxF "Switch off and on the instrument and run the program again" ||
    second e2e_fail "the fourth line is missing"
second e2e_wait_for " (7)  end of work"

# The first program's line is untouched.
first e2e_answer "S1"
first e2e_wait_for "Total Susc.(in E-6) =    1234.0" 30
first e2e_ask "Specimen name (max.12 chars, 0->end) ?" "0"
first e2e_wait_for " (7)  end of work"

# Closed by the first, the port is the second's now.
second start_online 3
second e2e_ask "Name of File (max 8 char)?" "two"
second e2e_ask "path (CR is current)?" ""
second e2e_ask "Specimen name (max.12 chars, 0->end) ?" "S2"
second e2e_wait_for "Total Susc.(in E-6) =    1234.0" 30
second e2e_wait_prompt "Specimen name (max.12 chars, 0->end) ?"

# A QMB-5R on a port in use ends the program with the stop report.
first start_online 1
status=$(first e2e_wait_exit)
# With the history: tmux's line for the ended program scrolls the top away.
report=$(e2e_tmux capture-pane -p -S - -t first)
grep -A1 -xF "Device unavailable - the program stops; the files are closed." <<<"$report" |
    grep -qxF "$in_use" || first e2e_fail "no stop report naming the port: $report"
[ "$status" != 0 ] || first e2e_fail "exit status 0 after the stop report"
echo ok
