#!/usr/bin/env bash
# The terminal closed (SIGHUP) while brolix stores a pasted off-line series
# as fast as it can: every record in the file has its journal line, and
# every line its record. Eight hang-ups at different moments, two to a part.
# e2e parts: 1_2 3_4 5_6 7_8
. "$(dirname "$0")/harness.sh" || exit 1

rounds=${1:?the part: its two rounds, such as 1_2}

records=20000
paste="$E2E_WORK/paste.txt"
for i in $(seq "$records"); do printf 'H%s\r%s.5\r' "$i" "$i"; done >"$paste"

for round in ${rounds//_/ }; do
    drive="$E2E_WORK/round$round"
    mkdir -p "$drive"
    E2E_SESSION="hangup$round"
    e2e_start brolix TEVRAK_DRIVE_C="$drive" TEVRAK_JOURNAL="$drive/journal"
    e2e_wait_for " (7)  end of work"
    e2e_type "2"
    e2e_wait_for "OFF LINE MEASUREMENT"
    e2e_type "1"
    e2e_ask "Total Susceptibility of Vessel (in E-6) ?" "0"
    e2e_ask "Name of File (max 8 char)?" "hup"
    e2e_ask "path (CR is current)?" ""
    e2e_wait_prompt "SPECIMEN NAME (max 12 chars, 0 -> end of work)?"
    e2e_tmux load-buffer "$paste"
    e2e_tmux paste-buffer -t "$E2E_SESSION"
    # Well into the series, at a moment that differs from round to round.
    want=$((66 * (100 + 100 * round)))
    deadline=$((SECONDS + 60))
    until [ "$(stat -c %s "$drive/HUP.SUS" 2>/dev/null || echo 0)" -ge "$want" ]; do
        [ $SECONDS -le $deadline ] || e2e_fail "round $round: the series did not get going"
        sleep 0.01
    done
    e2e_hang_up brolix
    python3 - "$drive/HUP.SUS" "$drive/journal" "$round" <<'PY' || e2e_fail "round $round: the file and the journal disagree"
import glob, json, sys
data, journal, round_ = open(sys.argv[1], "rb").read(), sys.argv[2], sys.argv[3]
count = len(data) // 66
records = {n + 1: data[66 * n + 34:66 * n + 44].decode() for n in range(1, count)}
lines = [json.loads(l) for f in glob.glob(journal + "/*.jsonl") for l in open(f) if l.endswith("\n")]
journaled = {l["record"]: l["stored"] for l in lines if l["outcome"] == "stored"}
if journaled != records:
    missing = sorted(set(records) - set(journaled))
    extra = sorted(set(journaled) - set(records))
    sys.exit("round %s: %d records, %d lines; without a line: %s; without a record: %s"
             % (round_, len(records), len(journaled), missing[:5], extra[:5]))
print("round %s: %d records, each with its line" % (round_, len(records)))
PY
done
echo ok
