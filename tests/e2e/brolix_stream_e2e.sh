#!/usr/bin/env bash
# A device that sends steadily (NMEA-like sentences, as fast as the line
# takes them) on the port of a QMB-5R: the start gives up after the first
# contact's three seconds with the communication-error screen instead of
# waiting for a quiet line for ever.
. "$(dirname "$0")/harness.sh" || exit 1
e2e_writing_device "$E2E_WORK/com1" 'b"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"'
cp "${TEVRAK_SOURCE:?}/data/dorel.SAV" "$E2E_WORK/"

e2e_start brolix TEVRAK_COM1="$E2E_WORK/com1"
e2e_brolix_online 1 1 1
E2E_TIMEOUT=10 e2e_wait_for "RS-232  COMMUNICATION  ERROR"
e2e_wait_for "< CR > abort program"
e2e_keys Enter
status=$(e2e_wait_exit)
[ "$status" = 1 ] || e2e_fail "exit status $status"
echo ok
