#!/usr/bin/env bash
# tivan's window closed while it waits for the third direction of a
# specimen: the two readings taken and shown are in the journal, each
# written as it was taken.
. "$(dirname "$0")/harness.sh" || exit 1

# Manual input, QMB-4, port 1, bulk, constant volume, no log, no holder, three directions.
printf 'M\r\n4\r\n1\r\nB\r\nC\r\nN\r\nN\r\n3\r\n' >"$E2E_WORK/tivan.sav"
e2e_start tivan TEVRAK_JOURNAL="$E2E_WORK/journal"
e2e_wait_for "To Leave Measurement Options press Insert key"
e2e_keys F2
e2e_ask "Name of File (max 8 char)?" "demag"
e2e_ask "path (CR is current)?" ""
e2e_ask "Specimen Volume (in ccm)?" "10"
e2e_ask "Specimen Name (max.12 chars, 0->end) ?" "A"
e2e_wait_for "Magnetic State (max 7 chars, CR ->retain)"
e2e_answer ""
e2e_ask "Range Number, Data Reading?" "5,100"
e2e_wait_for "Direction 1 Bulk Susceptibility (E-6) ="
e2e_ask "Range Number, Data Reading?" "5,200"
e2e_wait_for "Direction 2 Bulk Susceptibility (E-6) ="
e2e_wait_prompt "Range Number, Data Reading?"
e2e_hang_up tivan
python3 - "$E2E_WORK/journal" <<'PY' || e2e_fail "the journal does not hold the two readings"
import glob, json, sys
lines = [json.loads(l) for f in glob.glob(sys.argv[1] + "/*.jsonl") for l in open(f)]
got = [(l["specimen"], l["record"], l["direction"], l["outcome"], l["typed"].get("reading")) for l in lines]
want = [("A", 2, 1, "taken", "5,100"), ("A", 2, 2, "taken", "5,200")]
if got != want:
    sys.exit("journal lines %s, not %s" % (got, want))
PY
echo ok
