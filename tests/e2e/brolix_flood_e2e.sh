#!/usr/bin/env bash
# brolix waits on line for a QMB-4 reading while the bridge floods the
# line with 4 KiB blocks that hold no item end: its memory stays flat.
. "$(dirname "$0")/harness.sh" || exit 1
# The bridge's end of a pseudo-terminal, raw, writing as fast as the line
# takes it.
e2e_writing_device "$E2E_WORK/com1" 'b"x" * 4096'

resident_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

e2e_start brolix TEVRAK_COM1="$E2E_WORK/com1"
e2e_brolix_online 3 1 1
e2e_ask "Name of File (max 8 char)?" "flood"
e2e_ask "path (CR is current)?" ""
e2e_ask "Specimen name (max.12 chars, 0->end) ?" "F1"
e2e_wait_for "After Beep Insert Specimen/Vessel into Measuring Coils"

shell=$(e2e_tmux display-message -p -t "$E2E_SESSION" '#{pane_pid}')
pid=$(pgrep -P "$shell" -x brolix) || e2e_fail "brolix not found"
taken_bytes() { awk '/^rchar:/ { print $2 }' "/proc/$pid/io"; }
# Once it is taking the flood, its memory over two seconds of it.
start=$(taken_bytes)
deadline=$((SECONDS + E2E_TIMEOUT))
until [ "$(taken_bytes)" -gt $((start + 65536)) ]; do
    [ $SECONDS -le $deadline ] || e2e_fail "brolix took nothing of the flood"
    sleep 0.05
done
before=$(resident_kib "$pid")
sleep 2
after=$(resident_kib "$pid")
[ -n "$before" ] && [ -n "$after" ] || e2e_fail "brolix ended during the flood"
# Unbounded, the port kept everything: over 100 MB a second.
[ $((after - before)) -lt 32768 ] || e2e_fail "memory grew from $before KiB to $after KiB in 2 s"
echo "ok ($before KiB, then $after KiB)"
