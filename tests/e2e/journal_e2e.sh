#!/usr/bin/env bash
# The measurement journal end to end: brolix measures a QMB-5R series, a
# QMB-4 series with range changes and a QMF-5 series against bridgesim;
# the journal holds a line for each reading with the words, pairs and
# items the bridges sent; susdata re-fits its blocks to the bit; and the
# journal replayed by bridgesim into a second run gives data files
# byte-identical to the first. The three series run side by side, each in
# a brolix of its own, so that three programs write the one journal.
. "$(dirname "$0")/harness.sh" || exit 1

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
    e2e_ask "Name of File (max 8 char)?" "spin" 40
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

cp "${TEVRAK_SOURCE:?}/data/dorel.SAV" "$E2E_WORK/"

# First run: noisy blocks with a drift, so that every word is the bridge's own.
journal="$E2E_WORK/journal"
bridge QMB-5R com1 sim1.log --kappa 321.5,1234.5,77.7 --zero-delay 0 --noise 3 --drift 0.01 --seed 7
bridge QMB-4 com2 sim2.log --kappa 20,150000,1234 --wait-answers 0
bridge QMF-5 com3 sim3.log --kappa 12.34,567.8 --interval 0.5
measure "$E2E_WORK/first"
cp "$E2E_WORK"/sim*.log "$E2E_WORK/first/"

# The journal against what the bridges logged that they sent.
python3 - "$journal" "$E2E_WORK" <<'PY' || e2e_fail "the journal is not what the bridges sent"
import glob, json, re, sys
journal, work = sys.argv[1], sys.argv[2]
first = work + "/first"
lines = [json.loads(l) for f in sorted(glob.glob(journal + "/*.jsonl")) for l in open(f)]
def log(name, pattern):
    return [m.group(1) for m in (re.search(pattern, l) for l in open(first + "/" + name)) if m]
blocks = [[int(w) for w in s.split()] for s in log("sim1.log", r"-> words (.*)")]
pairs = [tuple(p.split(",")) for p in log("sim2.log", r"-> E (\S+)")]
items = log("sim3.log", r"-> (\S+E\S+)")
def fail(why, line):
    sys.exit(why + ": " + json.dumps(line)[:300])
want = [("QMB-5R", "specimen", n, "SPIN.SUS") for n in ("R1", "R2", "R3")] + \
    [("QMB-4", "vessel", None, None), ("QMB-4", "specimen", "S1", "STAT.SUS"), ("QMB-4", "specimen", "S2", "STAT.SUS"),
     ("QMF-5", "specimen", "M1", "MINI.SUS"), ("QMF-5", "specimen", "M2", "MINI.SUS")]
# The three programs wrote side by side: each series in its order.
order = ["QMB-5R", "QMB-4", "QMF-5"]
lines.sort(key=lambda l: order.index(l["instrument"]))
if len(lines) != len(want):
    sys.exit("%d lines, not %d" % (len(lines), len(want)))
records = {}
sent_pairs = iter(pairs)
last_item = -1
for line, (model, measured, name, file) in zip(lines, want):
    keys = ["time", "program", "instrument", "port", "device", "file", "record", "specimen", "measured",
            "direction", "outcome", "reading", "stored", "typed", "raw"]
    if list(line) != keys: fail("keys", line)
    if not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d", line["time"]): fail("time", line)
    if (line["program"], line["instrument"], line["measured"], line["specimen"], line["file"], line["outcome"]) != \
            ("brolix", model, measured, name, file, "stored"): fail("fields", line)
    port, link = {"QMB-5R": ("COM1", "com1"), "QMB-4": ("COM2", "com2"), "QMF-5": ("COM1", "com3")}[model]
    if (line["port"], line["device"]) != (port, work + "/" + link): fail("port", line)
    raw = line["raw"]
    if model == "QMB-5R":
        if raw["words"] != blocks.pop(0): fail("words not those sent", line)
        records[name] = line["stored"]
    elif model == "QMB-4":
        if measured == "specimen" and line["typed"] != {"vessel": "20"}: fail("typed", line)
        for p in raw["pairs"]:
            if (p["reading"], p["range"]) != next(sent_pairs): fail("pairs not those sent", line)
    else:
        if raw["item"] not in items[last_item + 1:]: fail("item not sent", line)
        last_item = items.index(raw["item"], last_item + 1)
    if file and line["record"] != int(name[1:]) + 1: fail("record", line)
# Each block was read once, the stored totals are the records' own.
if blocks: sys.exit("%d blocks sent but not in the journal" % len(blocks))
spin = open(first + "/SPIN.SUS", "rb").read()
for k, name in enumerate(("R1", "R2", "R3")):
    if spin[66 * (k + 1) + 34:66 * (k + 1) + 44].decode() != records[name]: sys.exit("stored of " + name)
PY

# Every block re-fits to the bit.
refit=$("$TEVRAK_BIN/susdata" refit "$journal"/*.jsonl 2>&1) || e2e_fail "refit: $refit"
[ "$refit" = "3 blocks re-fitted, 0 differ" ] || e2e_fail "refit: $refit"

# Second run: the bridges replay the journal (into a journal of its own).
replay=("$journal"/*.jsonl)
[ ${#replay[@]} = 1 ] || e2e_fail "the run spans two days: ${replay[*]}"
journal="$E2E_WORK/journal2"
bridge QMB-5R com1 sim1.log --replay "${replay[0]}" --zero-delay 0
bridge QMB-4 com2 sim2.log --replay "${replay[0]}" --wait-answers 0
bridge QMF-5 com3 sim3.log --replay "${replay[0]}" --interval 0.5
measure "$E2E_WORK/second"
for f in SPIN.SUS STAT.SUS MINI.SUS; do
    cmp "$E2E_WORK/first/$f" "$E2E_WORK/second/$f" || e2e_fail "$f of the replay differs"
done
# What the replayed bridges sent is what was recorded.
python3 - "$E2E_WORK/journal" "$journal" <<'PY' || e2e_fail "the replay's journal differs"
import glob, json, sys
def raws(folder):
    lines = [json.loads(l) for f in sorted(glob.glob(folder + "/*.jsonl")) for l in open(f)]
    # Each series in its order; the three wrote side by side.
    return {m: [l["raw"] for l in lines if l["instrument"] == m] for m in ("QMB-5R", "QMB-4", "QMF-5")}
sys.exit(raws(sys.argv[1]) != raws(sys.argv[2]))
PY
echo "ok"
