#!/usr/bin/env bash
# A measurement journal replayed: bridgesim sends the blocks, pairs and
# items of the recorded journal (tests/fixtures, written by the series of
# journal_e2e.sh) again, and the same three series side by side give data
# files byte for byte those of the recorded run, and a journal of the same
# readings.
. "$(dirname "$0")/harness.sh" || exit 1
. "$(dirname "$0")/journal_steps.sh" || exit 1

replay=$recorded/recorded-journal.jsonl
journal="$E2E_WORK/journal"
bridge QMB-5R com1 sim1.log --replay "$replay" --zero-delay 0
bridge QMB-4 com2 sim2.log --replay "$replay" --wait-answers 0
bridge QMF-5 com3 sim3.log --replay "$replay" --interval 0.5
measure "$E2E_WORK/replayed"
same_as_recorded "$E2E_WORK/replayed"
# What the replayed bridges sent is what was recorded.
python3 - "$replay" "$journal" <<'PY' || e2e_fail "the replay's journal differs"
import glob, json, sys
def raws(lines):
    # Each series in its order; the three wrote side by side.
    return {m: [l["raw"] for l in lines if l["instrument"] == m] for m in ("QMB-5R", "QMB-4", "QMF-5")}
recorded = [json.loads(l) for l in open(sys.argv[1])]
replayed = [json.loads(l) for f in sorted(glob.glob(sys.argv[2] + "/*.jsonl")) for l in open(f)]
sys.exit(raws(recorded) != raws(replayed))
PY
echo "ok"
