#!/usr/bin/env bash
# A dry run without an instrument: COM1=SIM in tevrak.ini makes tivan.exe
# start the bridgesim.exe beside it for the port, which answers as a
# QMB-5R, zeroed and sending its blocks through the pipe at the line's
# pace, until the port is closed; the series is stored as with a bridge
# (brolix's dry run is sim_brolix_wine.sh).
. "$(dirname "$0")/wine_harness.sh" || exit 1
E2E_HOST=windows
TEVRAK_BIN=$WINE_WRAPPERS

[ -x "$TEVRAK_WINDOWS_BIN/bridgesim.exe" ] || e2e_fail "no bridgesim.exe beside the programs"
printf 'COM1=SIM\r\nJOURNAL=off\r\n' >"$E2E_WORK/tevrak.ini"
cp "$TEVRAK_SOURCE/data/dorel.SAV" "$E2E_WORK/"
# On line, QMB-5R, COM1, bulk, constant volume, no outprint, no holder, one direction.
printf 'L\r\nR\r\n1\r\nB\r\nC\r\nN\r\nN\r\n1\r\n' >"$E2E_WORK/tivan.sav"
e2e_start tivan
e2e_wait_for "To Leave Measurement Options press Insert key"
e2e_keys IC
# Typed while the bridge zeroes: the keys end the pauses of the start.
e2e_type_ahead "dry"
e2e_ask "path (CR is current)?" "" 60
e2e_ask "Specimen Volume (in ccm)?" "10"
e2e_ask "Specimen Name (max.12 chars, 0->end) ?" "S1"
e2e_ask "Magnetic State (max 7 chars, CR ->retain)   ?" "NRM"
e2e_ask "Put Specimen into Holder and press CR?" ""
e2e_wait_prompt "Specimen Name (max.12 chars, 0->end) ?" 60
e2e_wait_for "Specimen Name    S1"
e2e_answer "0"
status=$(e2e_wait_exit 30)
[ "$status" = 0 ] || e2e_fail "tivan's exit status $status"
[ "$(sed -n 2p "$E2E_WORK/DRY.SU1" | cut -c1-2)" = "S1" ] || e2e_fail "no S1 in DRY.SU1: $(od -c "$E2E_WORK/DRY.SU1" | head)"
! wine_left "bridgesim.exe.*--stdio" || e2e_fail "bridgesim.exe is left running"
echo "ok"
