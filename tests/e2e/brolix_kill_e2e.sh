#!/usr/bin/env bash
# brolix killed (SIGKILL) in the middle of an off-line series keeps every
# record it had stored, each whole, and leaves no half-written one.
. "$(dirname "$0")/harness.sh" || exit 1

e2e_start brolix
e2e_wait_for " (7)  end of work"
e2e_type "2"
e2e_wait_for "OFF LINE MEASUREMENT"
e2e_type "1"
e2e_ask "Total Susceptibility of Vessel (in E-6) ?" "0"
e2e_ask "Name of File (max 8 char)?" "kill"
e2e_ask "path (CR is current)?" ""
for i in 1 2 3 4 5 6 7 8 9 10 11 12; do
    e2e_ask "SPECIMEN NAME (max 12 chars, 0 -> end of work)?" "K$i"
    e2e_ask "SUSCEPTIBILITY (E-6)?" "$i.5"
done
# The next name prompt shows once record 13 (specimen 12) is stored.
e2e_wait_prompt "SPECIMEN NAME (max 12 chars, 0 -> end of work)?"
# The pane runs a shell that waits for brolix and notes its status.
shell=$(e2e_tmux display-message -p -t "$E2E_SESSION" '#{pane_pid}')
pid=$(pgrep -P "$shell" -x brolix) || e2e_fail "brolix not found"
kill -KILL "$pid"
status=$(e2e_wait_exit)
[ "$status" != 0 ] || e2e_fail "killed program reported status 0"

size=$(stat -c %s "$E2E_WORK/KILL.SUS")
[ "$size" -eq $((13 * 66)) ] || e2e_fail "file holds $size bytes, not 13 whole records"
for i in 1 2 3 4 5 6 7 8 9 10 11 12; do
    rec=$(dd if="$E2E_WORK/KILL.SUS" bs=66 skip="$i" count=1 2>/dev/null | tr -d '\r\n')
    expect=$(printf '%-14s%-10s%-10s%-10s%-10s%-10s' "K$i" 0 0 " $i.5" 0 0)
    [ "$rec" = "$expect" ] || e2e_fail "record $((i + 1)) is '$rec'"
done
echo ok
