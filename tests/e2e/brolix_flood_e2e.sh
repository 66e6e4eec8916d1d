#!/usr/bin/env bash
# brolix waits on line for a QMB-4 reading while the bridge floods the
# line with 4 KiB blocks that hold no item end: its memory stays flat.
. "$(dirname "$0")/harness.sh" || exit 1
command -v python3 >/dev/null || e2e_fail "python3 is needed for the flooding bridge"

flood_pid=
stop_flood() {
    [ -n "$flood_pid" ] && kill "$flood_pid" 2>/dev/null && wait "$flood_pid" 2>/dev/null
    e2e_cleanup
}
trap stop_flood EXIT

# The bridge's end of a pseudo-terminal, raw, writing as fast as the line
# takes it.
python3 - "$E2E_WORK/com1" <<'EOF' &
import os, pty, sys, tty
master, slave = pty.openpty()
tty.setraw(slave)
os.symlink(os.ttyname(slave), sys.argv[1])
block = b"x" * 4096
while True:
    os.write(master, block)
EOF
flood_pid=$!
for _ in $(seq 100); do [ -e "$E2E_WORK/com1" ] && break; sleep 0.1; done
[ -e "$E2E_WORK/com1" ] || e2e_fail "the flooding bridge made no com1"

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
