#!/usr/bin/env bash
# ./run.sh tivan with the shipped options (a QMB-4 on port 1) plays that
# instrument on COM1, says so first, and a holder and a specimen are read
# through it.
. "$(dirname "$0")/harness.sh" || exit 1

tmp="$E2E_WORK/tmp"
mkdir -p "$tmp"
# The built programs, but a bridgesim that answers without the delays of a
# real bridge, after the options run.sh gives it.
bin="$E2E_WORK/bin"
mkdir -p "$bin"
ln -s "$TEVRAK_BIN/tivan" "$bin/tivan"
printf '#!/bin/sh\nexec "%s" "$@" --zero-delay 0 --measure-delay 0 --wait-answers 0 --baud 38400\n' \
    "$TEVRAK_BIN/bridgesim" >"$bin/bridgesim"
chmod +x "$bin/bridgesim"
: >"$E2E_STATUS"
e2e_tmux new-session -d -s "$E2E_SESSION" -x 80 -y 25 -c "$E2E_WORK" \
    env -u TEVRAK_COM1 -u TEVRAK_COM2 TEVRAK_BIN="$bin" TEVRAK_WORK="$E2E_WORK/work" TMPDIR="$tmp" \
    sh -c 'bash "$0" tivan; echo $? >"$1"' "${TEVRAK_SOURCE:?}/run.sh" "$E2E_STATUS"
e2e_tmux set-option -t "$E2E_SESSION" remain-on-exit on >/dev/null
e2e_tmux set-option -t "$E2E_SESSION" status off >/dev/null

e2e_wait_for "To Leave Measurement Options press Insert key"
e2e_keys IC
e2e_wait_for "Make Ready Empty Holder and press CR?"
e2e_keys Enter
# The holder reads too low on the range the switch stands on; the bridge's
# switch is turned and the holder read again.
e2e_wait_for "reading is too low, change range, press ENTER and re-measure?"
e2e_keys Enter
e2e_wait_for "measure the holder once more (y/n)?"
e2e_wait_for "Holder Susceptibility (in E-6) =       1.8"
e2e_answer "n"
e2e_wait_for "Selected Holder Susceptibility (in E-6) ?"
e2e_answer "1.8"
e2e_wait_for "Name of File (max 8 char)?"
e2e_answer "demo"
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
# The values run.sh gives the bridge read each direction first on a range
# that does not suit it: one range change each.
for d in 1 2 3; do
    e2e_wait_prompt "re-measure?"
    e2e_keys Enter
    e2e_wait_for "Direction $d Bulk Susceptibility (E-6)"
    [ $d = 3 ] || { e2e_wait_prompt "Change Specimen Orientation and press CR?"; e2e_keys Enter; }
done
e2e_wait_prompt "Specimen Name (max.12 chars, 0->end) ?"
e2e_answer "0"
[ "$(e2e_wait_exit)" = 0 ] || e2e_fail "tivan or run.sh did not end well"
# What run.sh wrote before tivan took the screen is back once it has ended.
said=$(e2e_tmux capture-pane -p -S -200 -t "$E2E_SESSION" | grep -v '^$')
[ "$(head -1 <<<"$said")" = "tivan.sav names a QMB-4 on port 1: COM1 plays it unless TEVRAK_COM1 names a port" ] ||
    e2e_fail "run.sh began with: $(head -1 <<<"$said")"
grep -q "^COM1: simulated QMB-4 on " <<<"$said" || e2e_fail "no QMB-4 on COM1: $said"
[ -s "$E2E_WORK/work/DEMO.SU3" ] || e2e_fail "no DEMO.SU3"
echo ok
