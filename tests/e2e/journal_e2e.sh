#!/usr/bin/env bash
# The measurement journal end to end: brolix measures a QMB-5R series, a
# QMB-4 series with range changes and a QMF-5 series against bridgesim;
# the journal holds a line for each reading with the words, pairs and
# items the bridges sent; susdata re-fits its blocks to the bit; and the
# data files are byte for byte those of the recorded run, whose journal
# journal_replay_e2e.sh replays. The three series run side by side, each in
# a brolix of its own, so that three programs write the one journal.
. "$(dirname "$0")/harness.sh" || exit 1
. "$(dirname "$0")/journal_steps.sh" || exit 1

# First run: noisy blocks with a drift, so that every word is the bridge's own.
journal="$E2E_WORK/journal"
bridge QMB-5R com1 sim1.log --kappa 321.5,1234.5,77.7 --zero-delay 0 --noise 3 --drift 0.01 --seed 7
bridge QMB-4 com2 sim2.log --kappa 20,150000,1234 --wait-answers 0
bridge QMF-5 com3 sim3.log --kappa 12.34,567.8 --interval 0.5
measure "$E2E_WORK/first"
cp "$E2E_WORK"/sim*.log "$E2E_WORK/first/"
same_as_recorded "$E2E_WORK/first"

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
echo "ok"
