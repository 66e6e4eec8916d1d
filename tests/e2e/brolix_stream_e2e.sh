#!/usr/bin/env bash
# A device that sends steadily (NMEA-like sentences, as fast as the line
# takes them) on the port of a QMB-5R: the start gives up after the first
# contact's three seconds with the communication-error screen instead of
# waiting for a quiet line for ever.
. "$(dirname "$0")/harness.sh" || exit 1
command -v python3 >/dev/null || e2e_fail "python3 is needed for the streaming device"

stream_pid=
stop_stream() {
    [ -n "$stream_pid" ] && kill "$stream_pid" 2>/dev/null && wait "$stream_pid" 2>/dev/null
    e2e_cleanup
}
trap stop_stream EXIT

python3 - "$E2E_WORK/com1" <<'EOF' &
import os, pty, sys, tty
master, slave = pty.openpty()
tty.setraw(slave)
os.symlink(os.ttyname(slave), sys.argv[1])
sentence = b"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
while True:
    os.write(master, sentence)
EOF
stream_pid=$!
for _ in $(seq 100); do [ -e "$E2E_WORK/com1" ] && break; sleep 0.1; done
[ -e "$E2E_WORK/com1" ] || e2e_fail "the streaming device made no com1"
cp "${TEVRAK_SOURCE:?}/data/dorel.SAV" "$E2E_WORK/"

e2e_start brolix TEVRAK_COM1="$E2E_WORK/com1"
e2e_brolix_online 1 1 1
E2E_TIMEOUT=10 e2e_wait_for "RS-232  COMMUNICATION  ERROR"
e2e_wait_for "< CR > abort program"
e2e_keys Enter
status=$(e2e_wait_exit)
[ "$status" = 1 ] || e2e_fail "exit status $status"
echo ok
