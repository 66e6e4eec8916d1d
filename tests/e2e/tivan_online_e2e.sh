#!/usr/bin/env bash
# tivan in a real terminal on line: a QMB-5R played by bridgesim on a
# pseudo-terminal as COM1, a three-direction series, the .SU3 file and the
# printed log byte for byte. The bridge answers without the delays of a
# real one.
. "$(dirname "$0")/harness.sh"


sim_pid=
stop_sim() {
    if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; fi
    e2e_cleanup
}
trap stop_sim EXIT

cp "${TEVRAK_SOURCE:?}/data/tivan.sav" "${TEVRAK_SOURCE}/data/dorel.SAV" "$E2E_WORK/"
"$TEVRAK_BIN/bridgesim" --model QMB-5R --link "$E2E_WORK/com1" --kappa 1000,1100,1200 \
    --settings "$E2E_WORK/dorel.SAV" --zero-delay 0 --measure-delay 0 --baud 38400 >"$E2E_WORK/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 50); do [ -e "$E2E_WORK/com1" ] && break; sleep 0.1; done
[ -e "$E2E_WORK/com1" ] || e2e_fail "bridgesim made no line: $(cat "$E2E_WORK/sim.log")"

e2e_start tivan TEVRAK_COM1="$E2E_WORK/com1"
e2e_wait_for "To Leave Measurement Options press Insert key"
# On line, QMB-5R, COM1, bulk, constant volume, outprint, no holder, 3 directions.
e2e_keys Down
e2e_type "r"
e2e_keys Down Down Down Down
e2e_type "y"
e2e_keys Down
e2e_type "n"
e2e_keys Down
e2e_type "3"
e2e_keys IC

e2e_type_ahead "series"
e2e_wait_for "path (CR is current)?"
e2e_keys Enter
e2e_wait_for "Specimen Volume (in ccm)?"
e2e_answer "10"
e2e_wait_for "Specimen Name (max.12 chars, 0->end) ?"
e2e_answer "S1"
e2e_wait_for "Magnetic State (max 7 chars, CR ->retain)"
e2e_answer "NRM"
e2e_wait_for "Put Specimen into Holder and press CR?"
e2e_keys Enter
e2e_wait_for "Direction 1 Bulk Susceptibility (E-6) =    1000.0"
e2e_wait_for "Change Specimen Orientation and press CR?"
e2e_keys Enter
e2e_wait_for "Direction 2 Bulk Susceptibility (E-6) =    1100.0"
e2e_wait_for "Change Specimen Orientation and press CR?"
e2e_keys Enter
e2e_wait_for "Direction 3 Bulk Susceptibility (E-6) =    1200.0"
e2e_wait_for "Specimen Name (max.12 chars, 0->end) ?"
e2e_answer "0"
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "exit status $status"

title='Specimen      T V/M       State   Mean      Susc1     Susc2     Susc3     '
rec='S1            B  10       NRM      1100      1000      1100      1200     '
printf '%s\r\n%s\r\n' "$title" "$rec" >"$E2E_WORK/expected.su3"
cmp "$E2E_WORK/expected.su3" "$E2E_WORK/SERIES.SU3" || e2e_fail "SERIES.SU3 differs: $(od -c "$E2E_WORK/SERIES.SU3" | head -20)"
printf '\r\n     SUSCEPTIBILITY OF SPECIMENS IN THE FILE: SERIES.SU3\r\n\r\n     %s\r\n\r\n     %s\r\n\f\r\n' \
    "$title" "$rec" >"$E2E_WORK/expected.prn"
cmp "$E2E_WORK/expected.prn" "$E2E_WORK/PRN.TXT" || e2e_fail "log differs: $(od -c "$E2E_WORK/PRN.TXT" | head -20)"
echo "ok"
