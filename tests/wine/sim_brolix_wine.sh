#!/usr/bin/env bash
# A dry run without an instrument: COM1=SIM in tevrak.ini makes brolix.exe
# start the bridgesim.exe beside it for the port, which answers as the
# model chosen until the port is closed (brolix's QMB-4, whose range it
# turns itself; tivan's QMB-5R, zeroed and sending blocks); the series are
# stored as with a bridge.
. "$(dirname "$0")/wine_harness.sh" || exit 1
E2E_HOST=windows
TEVRAK_BIN=$WINE_WRAPPERS

[ -x "$TEVRAK_WINDOWS_BIN/bridgesim.exe" ] || e2e_fail "no bridgesim.exe beside the programs"
printf 'COM1=SIM\r\nJOURNAL=off\r\n' >"$E2E_WORK/tevrak.ini"
# The wrapper gives drive C: and the printer; COM1 only the file.
e2e_start brolix
e2e_brolix_online 3 1 1
e2e_ask "Name of File (max 8 char)?" "dry"
e2e_ask "path (CR is current)?" ""
e2e_ask "Specimen name (max.12 chars, 0->end) ?" "S1"
for _ in $(seq 30); do
    e2e_screen | grep -qF "Specimen name :  S1" && break
    e2e_screen | grep -q "change range, press CR and re-measure? *$" && e2e_keys Enter
    sleep 1
done
e2e_wait_for "Specimen name :  S1                      Total Susc.(in E-6) ="
e2e_ask "Specimen name (max.12 chars, 0->end) ?" "0"
e2e_wait_for " (7)  end of work"
e2e_type "7"
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "exit status $status"
[ "$(sed -n 2p "$E2E_WORK/DRY.SUS" | cut -c1-2)" = "S1" ] || e2e_fail "no S1 in DRY.SUS: $(od -c "$E2E_WORK/DRY.SUS" | head)"

# tivan with a QMB-5R on the same port: the bridge zeroes and sends its
# blocks through the pipe at the line's pace.
cp "$TEVRAK_SOURCE/data/dorel.SAV" "$E2E_WORK/"
# On line, QMB-5R, COM1, bulk, constant volume, no outprint, no holder, one direction.
printf 'L\r\nR\r\n1\r\nB\r\nC\r\nN\r\nN\r\n1\r\n' >"$E2E_WORK/tivan.sav"
e2e_tmux kill-session -t "$E2E_SESSION"
e2e_start tivan
e2e_wait_for "To Leave Measurement Options press Insert key"
e2e_keys IC
e2e_ask "Name of File (max 8 char)?" "dry" 60
e2e_ask "path (CR is current)?" ""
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
pgrep -f "bridgesim.exe.*--stdio" >/dev/null && e2e_fail "bridgesim.exe is left running"
echo "ok"
