#!/usr/bin/env bash
# brolix.exe under wine without an instrument: the off-line series of
# tests/e2e (measurement, masses and volumes, calculation, printout,
# viewer), each file checked there; ROCK1.SUS and the printout are byte for
# byte those of the Linux program, and so are susdata.exe's CSV and MagIC
# table of it.
. "$(dirname "$0")/wine_harness.sh" || exit 1
. "$TEVRAK_SOURCE/tests/e2e/brolix_offline_steps.sh" || exit 1

wine_twice brolix_offline_measurement
same_files ROCK1.SUS PRN.TXT

cd "$WINDOWS_WORK" || exit 1
wine "$TEVRAK_WINDOWS_BIN/susdata.exe" csv ROCK1.SUS >windows.csv 2>&1 || e2e_fail "susdata.exe csv: $(cat windows.csv)"
"$LINUX_BIN/susdata" csv ROCK1.SUS >linux.csv || e2e_fail "susdata csv failed"
cmp linux.csv windows.csv || e2e_fail "the CSV differs: $(diff linux.csv windows.csv)"
wine "$TEVRAK_WINDOWS_BIN/susdata.exe" magic ROCK1.SUS -o windows.magic 2>&1 || e2e_fail "susdata.exe magic failed"
"$LINUX_BIN/susdata" magic ROCK1.SUS -o linux.magic || e2e_fail "susdata magic failed"
cmp linux.magic windows.magic || e2e_fail "the MagIC table differs: $(diff linux.magic windows.magic)"
# What this build has not, it says so.
status=0
said=$(wine "$TEVRAK_WINDOWS_BIN/susdata.exe" xlsx ROCK1.SUS -o rock1.xlsx 2>&1) || status=$?
[ $status = 2 ] && grep -q "this build for Windows has no Excel workbooks" <<<"$said" ||
    e2e_fail "susdata.exe xlsx: status $status, $said"
[ ! -e rock1.xlsx ] || e2e_fail "susdata.exe xlsx left a file"
echo "ok"
