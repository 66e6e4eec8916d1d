#!/usr/bin/env bash
# brolix.exe under wine without an instrument: the off-line series of
# tests/e2e (measurement, masses and volumes, calculation, printout,
# viewer), each file checked there; ROCK1.SUS and the printout are byte for
# byte those of the Linux program, and so are susdata.exe's CSV, MagIC
# table and text chart of it.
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
COLUMNS=80 wine "$TEVRAK_WINDOWS_BIN/susdata.exe" plot ROCK1.SUS >windows.chart 2>&1 || e2e_fail "susdata.exe plot: $(cat windows.chart)"
COLUMNS=80 "$LINUX_BIN/susdata" plot ROCK1.SUS >linux.chart || e2e_fail "susdata plot failed"
cmp linux.chart windows.chart || e2e_fail "the text chart differs: $(diff linux.chart windows.chart)"
# What this build has not, it says so.
status=0
said=$(wine "$TEVRAK_WINDOWS_BIN/susdata.exe" plot ROCK1.SUS -o rock1.png 2>&1) || status=$?
[ $status = 2 ] && grep -q "this build for Windows draws no pictures" <<<"$said" ||
    e2e_fail "susdata.exe plot -o: status $status, $said"
[ ! -e rock1.png ] || e2e_fail "susdata.exe plot left a picture"
status=0
said=$(wine "$TEVRAK_WINDOWS_BIN/susdata.exe" xlsx ROCK1.SUS -o rock1.xlsx 2>&1) || status=$?
[ $status = 2 ] && grep -q "this build for Windows has no Excel workbooks" <<<"$said" ||
    e2e_fail "susdata.exe xlsx: status $status, $said"
[ ! -e rock1.xlsx ] || e2e_fail "susdata.exe xlsx left a file"
echo "ok"
