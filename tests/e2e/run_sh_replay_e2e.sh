#!/usr/bin/env bash
# TEVRAK_REPLAY=FILE ./run.sh: the simulated bridges send what the journal
# recorded: a QMB-5R on COM1 the journal's block first, and brolix reads it
# as it was read then; the next specimen gets --kappa's default, 1000. The
# journal holds only a typed QMB-4 reading, so a QMB-4 on COM2 reads 1000
# at once.
. "$(dirname "$0")/harness.sh" || exit 1

tmp="$E2E_WORK/tmp"
mkdir -p "$tmp"
# The built programs, but a bridgesim that answers without the delays of a
# real bridge, after the options run.sh gives it.
bin="$E2E_WORK/bin"
mkdir -p "$bin"
ln -s "$TEVRAK_BIN/brolix" "$bin/brolix"
printf '#!/bin/sh\nexec "%s" "$@" --zero-delay 0 --measure-delay 0 --wait-answers 0 --baud 38400\n' \
    "$TEVRAK_BIN/bridgesim" >"$bin/bridgesim"
chmod +x "$bin/bridgesim"

# A block on range 5 with a step of 2468 counts and nothing else (samples 1
# to 100 and 301 to 400 low, 101 to 300 high): 2468 E-6 SI with the sample
# dorel.SAV.
low=$((8192 - 1234)) high=$((8192 + 1234))
words=5
for k in $(seq 400); do
    if [ "$k" -le 100 ] || [ "$k" -gt 300 ]; then words+=",$low"; else words+=",$high"; fi
done
journal="$E2E_WORK/2026-12-25.jsonl"
line() {
    printf '{"time":"2026-12-25T%s.000+01:00","program":"brolix","instrument":"%s","port":%s,"device":%s,' "$1" "$2" "$3" "$4"
    printf '"file":"C:\\\\ROCK.SUS","record":1,"specimen":"R1","measured":"specimen","direction":null,'
    printf '"outcome":"stored","reading":%s,"stored":null,"typed":%s,"raw":%s}\n' "$5" "$6" "$7"
}
{
    line 09:00:00 QMB-4 null null 12.5 '{"reading":"12.5"}' null
    line 09:01:00 QMB-5R '"COM1"' '"/dev/ttyUSB0"' 2468 '{}' \
        "{\"words\":[$words],\"range\":5,\"endMarker\":false,\"calibration\":0.00700000022,\"resultFactor\":1,\"fit\":null,\"susceptibility\":0.002468}"
    printf '{"time":"2026-12-25T09:02:00.000+01:00","program":"bro'  # torn by a power cut
} >"$journal"

# A journal that cannot be read stops run.sh before anything starts.
said=$(TEVRAK_REPLAY="$E2E_WORK/none.jsonl" TEVRAK_BIN="$bin" TEVRAK_WORK="$E2E_WORK/work" TMPDIR="$tmp" \
    bash "${TEVRAK_SOURCE:?}/run.sh" </dev/null 2>&1) && e2e_fail "run.sh went on without the journal: $said"
[ "$said" = "TEVRAK_REPLAY: cannot read $E2E_WORK/none.jsonl" ] || e2e_fail "run.sh said: $said"
compgen -G "$tmp/tevrak-sim.*" >/dev/null && e2e_fail "a simulators' folder was left"

: >"$E2E_STATUS"
e2e_tmux new-session -d -s "$E2E_SESSION" -x 80 -y 25 -c "$E2E_WORK" \
    env -u TEVRAK_COM1 -u TEVRAK_COM2 TEVRAK_BIN="$bin" TEVRAK_WORK="$E2E_WORK/work" TMPDIR="$tmp" \
    TEVRAK_REPLAY="$journal" sh -c 'bash "$0"; echo $? >"$1"' "${TEVRAK_SOURCE:?}/run.sh" "$E2E_STATUS"
e2e_tmux set-option -t "$E2E_SESSION" remain-on-exit on >/dev/null
e2e_tmux set-option -t "$E2E_SESSION" status off >/dev/null

e2e_wait_for " (7)  end of work"
# On line, the QMB-5R on port 1, no vessel correction.
e2e_brolix_online 1 1 1
e2e_type_ahead "replay"
e2e_ask "path (CR is current)?" ""
e2e_ask "Specimen name (max.12 chars, 0->end) ?" "R1"
e2e_wait_for "Total Susc.(in E-6) =    2468.0" 30
e2e_ask "Specimen name (max.12 chars, 0->end) ?" "R2"
e2e_wait_for "Total Susc.(in E-6) =    1000.0" 30
e2e_ask "Specimen name (max.12 chars, 0->end) ?" "0"
e2e_wait_for " (7)  end of work"
e2e_brolix_online 3 2 1
e2e_ask "Name of File (max 8 char)?" "static" 40
e2e_ask "path (CR is current)?" ""
e2e_ask "Specimen name (max.12 chars, 0->end) ?" "S1"
e2e_wait_for "Total Susc.(in E-6) =    1000.0" 30
e2e_ask "Specimen name (max.12 chars, 0->end) ?" "0"
e2e_wait_for " (7)  end of work"
e2e_type "7"
[ "$(e2e_wait_exit)" = 0 ] || e2e_fail "brolix or run.sh did not end well"

said=$(e2e_tmux capture-pane -p -J -S -200 -t "$E2E_SESSION" | grep -v "^$")
for port in 1 2; do
    grep -qx "COM$port: simulated bridge on /dev/pts/[0-9]*, answers as the model chosen, replaying $journal" <<<"$said" ||
        e2e_fail "COM$port does not replay the journal: $said"
done
echo ok
