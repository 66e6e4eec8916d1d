# The three series of the journal's tests (journal_e2e.sh records them,
# journal_replay_e2e.sh replays what they recorded): bridges on
# $E2E_WORK/com1 (QMB-5R), com2 (QMB-4) and com3 (QMF-5), and `measure
# DRIVE`, three brolix side by side writing the journal $journal; the
# sample dorel.SAV is copied into $E2E_WORK. Source harness.sh first.

sim_pids=()
stop_sims() {
    for pid in "${sim_pids[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    sim_pids=()
}
trap 'stop_sims; e2e_cleanup' EXIT

# bridgesim MODEL LINK LOG ARGS...: a bridge on $E2E_WORK/LINK.
bridge() {
    local model=$1 link=$2 log=$3
    shift 3
    rm -f "$E2E_WORK/$link"
    "$TEVRAK_BIN/bridgesim" --model "$model" --link "$E2E_WORK/$link" --settings "$E2E_WORK/dorel.SAV" \
        --measure-delay 0 --baud 38400 -v "$@" >"$E2E_WORK/$log" 2>&1 &
    sim_pids+=($!)
    for _ in $(seq 100); do [ -e "$E2E_WORK/$link" ] && break; sleep 0.1; done
    [ -e "$E2E_WORK/$link" ] || e2e_fail "bridgesim made no $link: $(cat "$E2E_WORK/$log")"
}

# brolix in tmux session $1 with drive C: $2 and COM1 $3, COM2 $4, then
# the dialogue $5 (its own status file, as the sessions run side by side).
session() {
    local name=$1 drive=$2 com1=$3 com2=$4 dialogue=$5
    E2E_SESSION=$name
    E2E_STATUS=$(mktemp "${TMPDIR:-/tmp}/tevrak-e2e-status.XXXXXX")
    e2e_start brolix TEVRAK_DRIVE_C="$drive" TEVRAK_COM1="$com1" TEVRAK_COM2="$com2" TEVRAK_JOURNAL="$journal"
    $dialogue
    e2e_ask "Specimen name (max.12 chars, 0->end) ?" "0"
    e2e_wait_for " (7)  end of work"
    e2e_type "7"
    local status
    status=$(e2e_wait_exit)
    rm -f "$E2E_STATUS"
    [ "$status" = 0 ] || e2e_fail "exit status '$status'"
    e2e_tmux kill-session -t "$name"
}

# QMB-5R on port 1, no vessel correction: three specimens.
spinner() {
    e2e_brolix_online 1 1 1
    e2e_type_ahead "spin"
    e2e_ask "path (CR is current)?" ""
    for s in R1 R2 R3; do
        e2e_ask "Specimen name (max.12 chars, 0->end) ?" "$s"
        e2e_wait_for "Total Susc.(in E-6) =" 30
    done
}

# QMB-4 on port 2, vessel measured; range changes both ways.
static() {
    e2e_brolix_online 3 2 3
    e2e_ask "Make the Vessel Ready and press CR?" ""
    e2e_ask "reading is too low, change range, press CR and re-measure?" "" 30
    e2e_wait_for "Vessel Susceptibility (in E-6) =      20.0" 30
    e2e_ask "measure the vessel once more (y/n)?" "n"
    e2e_ask "Selected Vessel Susceptibility (in E-6) ?" "20"
    e2e_ask "Name of File (max 8 char)?" "stat"
    e2e_ask "path (CR is current)?" ""
    e2e_ask "Specimen name (max.12 chars, 0->end) ?" "S1"
    e2e_ask "reading is too high, change range, press CR and re-measure?" "" 30
    e2e_wait_for "Total Susc.(in E-6) =  149980.0" 30
    e2e_ask "Specimen name (max.12 chars, 0->end) ?" "S2"
    e2e_ask "reading is too low, change range, press CR and re-measure?" "" 30
    e2e_wait_for "Total Susc.(in E-6) =    1214.0" 30
}

# QMF-5 on port 1: two specimens.
mini() {
    e2e_brolix_online 5 1 1
    e2e_ask "Name of File (max 8 char)?" "mini"
    e2e_ask "path (CR is current)?" ""
    for s in M1 M2; do
        e2e_ask "Specimen name (max.12 chars, 0->end) ?" "$s"
        e2e_wait_for "Total Susc.(in E-6) =" 30
    done
}

# measure DRIVE: the three series into DRIVE, each by a brolix of its own
# at the same time (one journal for all), against the bridges on com1
# (QMB-5R), com2 (QMB-4) and com3 (QMF-5).
measure() {
    local drive=$1 pids=() pid
    mkdir -p "$drive"
    cp "$E2E_WORK/dorel.SAV" "$drive/"
    (session spin "$drive" "$E2E_WORK/com1" /dev/null spinner) & pids+=($!)
    (session stat "$drive" /dev/null "$E2E_WORK/com2" static) & pids+=($!)
    (session mini "$drive" "$E2E_WORK/com3" /dev/null mini) & pids+=($!)
    for pid in "${pids[@]}"; do wait "$pid" || e2e_fail "a series failed (see above)"; done
    stop_sims
}

# The data files of the recorded run, which every run of the series
# makes again byte for byte.
recorded="${TEVRAK_SOURCE:?}/tests/fixtures"
same_as_recorded() {
    local f
    for f in SPIN.SUS STAT.SUS MINI.SUS; do
        cmp "$recorded/recorded-files/$f" "$1/$f" || e2e_fail "$f differs from the recorded run's"
    done
}

cp "${TEVRAK_SOURCE:?}/data/dorel.SAV" "$E2E_WORK/"
