#!/usr/bin/env bash
# ./run.sh and brolix's on-line measurement with two of the five models,
# one after the other: each is answered by the simulated bridge on its
# port, and the second round is the next step of the bridges' series.
# Each part is one run.sh with bridges and a step file of its own; the
# parts together take each model once on each port, and within a part the
# family changes.
# e2e parts: 11_32 51_22 41_12 52_42 31_21
. "$(dirname "$0")/harness.sh" || exit 1

rounds=${1:?the part: the rounds as model and port digits, such as 11_32}
tmp="$E2E_WORK/tmp"
mkdir -p "$tmp"
# The built programs, but a bridgesim that answers without the delays of a
# real bridge, after the options run.sh gives it.
bin="$E2E_WORK/bin"
mkdir -p "$bin"
ln -s "$TEVRAK_BIN/brolix" "$bin/brolix"
printf '#!/bin/sh\nexec "%s" "$@" --zero-delay 0 --measure-delay 0 --wait-answers 0 --interval 0.3 --baud 38400\n' \
    "$TEVRAK_BIN/bridgesim" >"$bin/bridgesim"
chmod +x "$bin/bridgesim"

: >"$E2E_STATUS"
e2e_new_session -d -s "$E2E_SESSION" -x 80 -y 25 -c "$E2E_WORK" \
    env -u TEVRAK_COM1 -u TEVRAK_COM2 TEVRAK_BIN="$bin" TEVRAK_WORK="$E2E_WORK/work" TMPDIR="$tmp" \
    sh -c 'bash "$0"; echo $? >"$1"' "${TEVRAK_SOURCE:?}/run.sh" "$E2E_STATUS"
e2e_tmux set-option -t "$E2E_SESSION" remain-on-exit on >/dev/null
e2e_tmux set-option -t "$E2E_SESSION" status off >/dev/null

# Answers the range prompts of a QMB-4 (the operator turns the switch)
# until the screen shows TEXT.
until_shown() {
    local text=$1 deadline=$((SECONDS + 30)) row line
    while [ $SECONDS -le $deadline ]; do
        e2e_screen | grep -qF -- "$text" && return 0
        row=$(e2e_tmux display-message -p -t "$E2E_SESSION" '#{cursor_y}')
        line=$(e2e_screen | sed -n "$((row + 1))p")
        case "$line" in *"re-measure?"*) e2e_keys Enter; sleep 0.3 ;; *) sleep 0.1 ;; esac
    done
    e2e_fail "screen never showed: $text"
}

round=0 last=
for choice in ${rounds//_/ }; do
    model=${choice:0:1} port=${choice:1:1}
    round=$((round + 1))
    e2e_brolix_online "$model" "$port" 3
    # "Make the Vessel Ready and press CR", answered ahead.
    e2e_type_ahead ""
    until_shown "Vessel Susceptibility (in E-6) =       1.8"
    e2e_ask "measure the vessel once more (y/n)?" "n"
    e2e_ask "Selected Vessel Susceptibility (in E-6) ?" "1.8"
    e2e_ask "Name of File (max 8 char)?" "round$round"
    e2e_ask "path (CR is current)?" ""
    e2e_ask "Specimen name (max.12 chars, 0->end) ?" "A"
    until_shown "Total Susc.(in E-6) ="
    e2e_wait_prompt "Specimen name (max.12 chars, 0->end) ?"
    total=$(e2e_screen | sed -n 's/^Specimen name :  A .*Total Susc.(in E-6) = *//p' | tail -1)
    # The first specimen of the tray, one step further each round.
    [ -n "$total" ] && [ "$total" != "$last" ] || e2e_fail "round $round (model $model, COM$port): A read \"$total\" after \"$last\""
    last=$total
    e2e_answer "0"
    e2e_wait_for " (7)  end of work"
    [ -s "$E2E_WORK/work/ROUND$round.SUS" ] || e2e_fail "no ROUND$round.SUS"
done
e2e_type "7"
[ "$(e2e_wait_exit)" = 0 ] || e2e_fail "brolix or run.sh did not end well"
# The series went on from run to run in the step file: at least a step a
# round (an opening of a port counts one; a loaded machine may show one more).
step=$(cat "$E2E_WORK/work/bridgesim-brolix.step")
[ "$step" -ge "$round" ] 2>/dev/null || e2e_fail "the step file holds $step after $round rounds"
echo ok
