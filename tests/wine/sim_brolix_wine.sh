#!/usr/bin/env bash
# A dry run without an instrument: COM1=SIM in tevrak.ini makes brolix.exe
# start the bridgesim.exe beside it for the port, which answers as brolix's
# QMB-4, whose range it turns itself, until the port is closed; the series
# is stored as with a bridge (tivan's dry run is sim_tivan_wine.sh).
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
# Each range change asked is answered once: the next look is after the
# prompt has gone.
range_prompt="change range, press CR and re-measure?"
deadline=$((SECONDS + 30))
until e2e_screen | grep -qF "Specimen name :  S1"; do
    [ $SECONDS -le $deadline ] || break
    if [[ $(e2e_cursor_line) == *"$range_prompt" ]]; then
        e2e_keys Enter
        while [[ $(e2e_cursor_line) == *"$range_prompt" ]] && [ $SECONDS -le $deadline ]; do sleep 0.05; done
    fi
    sleep 0.1
done
e2e_wait_for "Specimen name :  S1                      Total Susc.(in E-6) ="
e2e_ask "Specimen name (max.12 chars, 0->end) ?" "0"
e2e_wait_for " (7)  end of work"
e2e_type "7"
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "exit status $status"
[ "$(sed -n 2p "$E2E_WORK/DRY.SUS" | cut -c1-2)" = "S1" ] || e2e_fail "no S1 in DRY.SUS: $(od -c "$E2E_WORK/DRY.SUS" | head)"
! wine_left "bridgesim.exe.*--stdio" || e2e_fail "bridgesim.exe is left running"
echo "ok"
