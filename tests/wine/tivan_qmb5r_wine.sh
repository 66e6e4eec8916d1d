#!/usr/bin/env bash
# tivan.exe under wine on line with a QMB-5R played by bridgesim on the
# pseudo-terminal behind wine's COMn: the bridge zeroed, a three-direction
# series of two specimens printed. The .SU3 file, the printed log, the
# screens at each prompt and the journal are those of the Linux program.
. "$(dirname "$0")/wine_harness.sh" || exit 1

qmb5r_series() {
    cp "$TEVRAK_SOURCE/data/tivan.sav" "$TEVRAK_SOURCE/data/dorel.SAV" "$E2E_WORK/"
    wine_bridge QMB-5R --kappa 1000,1100,1200,2000,2100,2200 --settings "$E2E_WORK/dorel.SAV" \
        --zero-delay 0 --measure-delay 0 --baud 38400
    e2e_start tivan "$BRIDGE_ENV"
    e2e_wait_for "To Leave Measurement Options press Insert key"
    snap options
    # On line, QMB-5R, COM1, bulk, constant volume, outprint, no holder, 3 directions.
    e2e_keys Down
    e2e_type "r"
    e2e_keys Down Down Down Down
    e2e_type "y"
    e2e_keys Down
    e2e_type "n"
    e2e_keys Down
    e2e_type "3"
    # The form as the last key left it (3 was there before).
    e2e_wait_for "Holder Correction  (NO/INPUT/MEASURE)        : N"
    e2e_wait_for "-> 1 direction or 3 directions  (1/3)           : 3"
    snap options-set
    e2e_keys IC
    # The file's name typed while the bridge zeroes: the keys end the
    # pauses of the start, and the screen after zeroing is kept at the next
    # prompt.
    e2e_type_ahead "series"
    e2e_wait_prompt "path (CR is current)?" 40
    snap zeroed
    e2e_answer ""
    e2e_ask "Specimen Volume (in ccm)?" "10"
    # The second specimen keeps the state of the first.
    for s in 1 2; do
        e2e_ask "Specimen Name (max.12 chars, 0->end) ?" "S$s"
        if [ $s = 1 ]; then
            e2e_ask "Magnetic State (max 7 chars, CR ->retain)   ?" "NRM"
        else
            e2e_ask "Magnetic State (max 7 chars, CR ->retain) NRM  ?" ""
        fi
        e2e_ask "Put Specimen into Holder and press CR?" ""
        e2e_ask "Change Specimen Orientation and press CR?" "" 30
        e2e_ask "Change Specimen Orientation and press CR?" "" 30
        e2e_wait_prompt "Specimen Name (max.12 chars, 0->end) ?" 30
        snap "specimen$s"
    done
    e2e_answer "0"
    status=$(e2e_wait_exit 30)
    [ "$status" = 0 ] || e2e_fail "exit status $status ($E2E_HOST)"
}

wine_twice qmb5r_series
same_files SERIES.SU3 PRN.TXT
same_screens
same_journals
grep -q '^S2            B  10       NRM      2100      2000      2100      2200' "$WINDOWS_WORK/SERIES.SU3" ||
    e2e_fail "SERIES.SU3: $(od -c "$WINDOWS_WORK/SERIES.SU3")"
echo "ok"
