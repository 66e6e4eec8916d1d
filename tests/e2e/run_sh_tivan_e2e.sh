#!/usr/bin/env bash
# ./run.sh tivan: the options are changed to another instrument on the
# other port, and a holder and a specimen are read through it; a second
# run on yet another instrument and port goes on one step further in the
# simulated bridges' series. What run.sh said of its ports is there again
# once tivan has ended.
. "$(dirname "$0")/harness.sh" || exit 1

tmp="$E2E_WORK/tmp"
mkdir -p "$tmp"
# The built programs, but a bridgesim that answers without the delays of a
# real bridge, after the options run.sh gives it.
bin="$E2E_WORK/bin"
mkdir -p "$bin"
ln -s "$TEVRAK_BIN/tivan" "$bin/tivan"
printf '#!/bin/sh\nexec "%s" "$@" --zero-delay 0 --measure-delay 0 --wait-answers 0 --interval 0.3 --baud 38400\n' \
    "$TEVRAK_BIN/bridgesim" >"$bin/bridgesim"
chmod +x "$bin/bridgesim"

# run_tivan INSTRUMENT PORT FILE STATE: ./run.sh tivan, with the
# instrument code and the port typed into the options form, one direction;
# measures the holder (taking the value shown) and the specimen S1 in
# STATE into FILE.SU1, and ends. Sets `value` to what S1 read and `said`
# to what the window shows once it has ended.
run_tivan() {
    : >"$E2E_STATUS"
    e2e_new_session -d -s "$E2E_SESSION" -x 80 -y 25 -c "$E2E_WORK" \
        env -u TEVRAK_COM1 -u TEVRAK_COM2 TEVRAK_BIN="$bin" TEVRAK_WORK="$E2E_WORK/work" TMPDIR="$tmp" \
        sh -c 'bash "$0" tivan; echo $? >"$1"' "${TEVRAK_SOURCE:?}/run.sh" "$E2E_STATUS"
    e2e_tmux set-option -t "$E2E_SESSION" remain-on-exit on >/dev/null
    e2e_tmux set-option -t "$E2E_SESSION" status off >/dev/null
    e2e_wait_for "To Leave Measurement Options press Insert key"
    e2e_keys Down
    e2e_type "$1"
    e2e_keys Down
    e2e_type "$2"
    e2e_keys Down Down Down Down Down
    e2e_type "1"
    e2e_keys IC
    # "Make Ready Empty Holder and press CR", answered ahead.
    e2e_type_ahead ""
    e2e_wait_prompt "measure the holder once more (y/n)?"
    e2e_wait_for "Holder Susceptibility (in E-6) =       1.8"
    e2e_answer "n"
    e2e_ask "Selected Holder Susceptibility (in E-6) ?" "1.8"
    e2e_ask "Name of File (max 8 char)?" "$3"
    e2e_ask "path (CR is current)?" ""
    e2e_ask "Specimen Volume (in ccm)?" "10"
    e2e_ask "Specimen Name (max.12 chars, 0->end) ?" "S1"
    e2e_wait_prompt "?"
    e2e_wait_for "Magnetic State (max 7 chars, CR ->retain)"
    e2e_answer "$4"
    e2e_wait_prompt "Put Specimen into Holder and press CR?"
    e2e_keys Enter
    e2e_wait_prompt "Specimen Name (max.12 chars, 0->end) ?"
    value=$(e2e_screen | sed -n 's/^Specimen Name    S1 *Bulk Susceptibility (E-6) = *//p' | tail -1)
    e2e_answer "0"
    [ "$(e2e_wait_exit)" = 0 ] || e2e_fail "tivan or run.sh did not end well"
    said=$(e2e_tmux capture-pane -p -J -S -200 -t "$E2E_SESSION" | grep -v '^$')
    e2e_tmux kill-session -t "$E2E_SESSION"
}

# The shipped options name a QMB-4 on port 1: a QMB-5R on port 2 instead.
run_tivan r 2 demo1 NRM
[ "$value" = 610.6 ] || e2e_fail "S1 read \"$value\" on the QMB-5R of COM2, not 612.4 less the holder's 1.8"
[ "$(sed -n '2p;3p' "$E2E_WORK/work/tivan.sav" | tr -d '\r' | tr '\n' ' ')" = "R 2 " ] ||
    e2e_fail "tivan.sav did not keep the QMB-5R on port 2: $(od -c "$E2E_WORK/work/tivan.sav")"
# What run.sh said of its ports stands after tivan's screen has gone.
for port in 1 2; do
    grep -qx "COM$port: simulated bridge on /dev/pts/[0-9]*, answers as the model chosen" <<<"$said" ||
        e2e_fail "the window does not say what COM$port is: $said"
done

# The next run, a QMF-5 on port 1, is the series' next step.
run_tivan m 1 demo2 T100
[ "$value" = 609.4 ] || e2e_fail "S1 read \"$value\" on the QMF-5 of COM1 at the second step, not 611.2 less 1.8"
[ "$(cat "$E2E_WORK/work/bridgesim-tivan.step")" = 2 ] || e2e_fail "the step file holds $(cat "$E2E_WORK/work/bridgesim-tivan.step")"
[ -s "$E2E_WORK/work/DEMO1.SU1" ] && [ -s "$E2E_WORK/work/DEMO2.SU1" ] || e2e_fail "no DEMO1.SU1 and DEMO2.SU1"
echo ok
