#!/usr/bin/env bash
# Makes the sample files of docs/ with the programs, and their figures:
# brolix and tivan measure against bridgesim (or take typed readings) in a
# tmux terminal, keys typed by tests/e2e/harness.sh, then susdata draws the
# figures at the size of one journal column. The readings are the tables
# below. The journals (2026-12-25.jsonl, noisy.jsonl) are recordings and are
# left as they are.
#   docs/make-samples.sh             with the build in build/bin
#   TEVRAK_BIN=DIR docs/make-samples.sh
#   docs/make-samples.sh --figures   the figures alone, of the files there
set -eu
docs=$(cd "$(dirname "$0")" && pwd)
export TEVRAK_SOURCE=${docs%/docs}
export TEVRAK_BIN=${TEVRAK_BIN:-$TEVRAK_SOURCE/build/bin}
export E2E_TIMEOUT=${E2E_TIMEOUT:-30}

figures() {
    # One journal column wide (85 x 60 mm, 9 pt, 300 per inch).
    cd "$TEVRAK_SOURCE"
    local susdata=$TEVRAK_BIN/susdata
    "$susdata" plot docs/THERMAL.SU3 -o docs/thermal.png
    "$susdata" plot docs/DEMAG.SU3 --spread -o docs/demag.png
    "$susdata" plot docs/MIXED.SU1 -o docs/mixed.png 2>/dev/null
    "$susdata" plot docs/DEMAG.SU3 docs/THERMAL.SU3 --normalise --group 2 -o docs/groups.png
    "$susdata" plot docs/ROCKS.SUS -o docs/rocks.png
    "$susdata" plot --block 1 docs/noisy.jsonl -o docs/block.png
}
if [ "${1:-}" = --figures ]; then
    figures
    exit
fi

. "$TEVRAK_SOURCE/tests/e2e/harness.sh"

sim_pid=
stop_sim() {
    if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null || true; fi
    sim_pid=
}
trap 'stop_sim; e2e_cleanup' EXIT

# bridgesim as a QMB-5R on COM1 answering KAPPAS (comma separated).
start_sim() {
    stop_sim
    rm -f "$E2E_WORK/com1"
    "$TEVRAK_BIN/bridgesim" --model QMB-5R --link "$E2E_WORK/com1" --kappa "$1" \
        --settings "$E2E_WORK/dorel.SAV" --zero-delay 0 --measure-delay 0 --baud 38400 >"$E2E_WORK/sim.log" 2>&1 &
    sim_pid=$!
    for _ in $(seq 100); do [ -e "$E2E_WORK/com1" ] && return 0; sleep 0.1; done
    e2e_fail "bridgesim made no line: $(cat "$E2E_WORK/sim.log")"
}

# A program run after another: its terminal goes with it.
restart() {
    e2e_tmux kill-session -t "$E2E_SESSION" 2>/dev/null || true
    e2e_start "$@"
}

# tivan's options: on line or manual (L/M), model (R, 4), bulk or mass
# (B/M), constant or variable volume or mass (C/V), directions (1/3); port
# 1, no printout, no holder correction.
tivan_options() {
    e2e_wait_for "To Leave Measurement Options press Insert key"
    e2e_type "$1"
    e2e_keys Down
    e2e_type "$2"
    e2e_keys Down
    e2e_type "1"
    e2e_keys Down
    e2e_type "$3"
    e2e_keys Down
    e2e_type "$4"
    e2e_keys Down
    e2e_type "n"
    e2e_keys Down
    e2e_type "n"
    e2e_keys Down
    e2e_type "$5"
    e2e_keys IC
}

# The file, appended to when it is there.
tivan_file() {
    local there=
    [ ! -e "$E2E_WORK/$2" ] || there=1
    e2e_wait_for "Name of File (max 8 char)?" 40
    e2e_answer "$1"
    e2e_wait_for "path (CR is current)?"
    e2e_keys Enter
    if [ -n "$there" ]; then
        e2e_wait_for "This file contains data of some specimens"
        e2e_keys Enter
    fi
}

# One specimen in one state: name, state, mass when it varies.
tivan_specimen() {
    e2e_wait_prompt "0->end) ?"
    e2e_answer "$1"
    e2e_wait_for "Magnetic State (max 7 chars"
    e2e_wait_prompt "?"
    e2e_answer "$2"
    if [ -n "${3:-}" ]; then
        e2e_wait_prompt "Specimen Mass (in grams)?"
        e2e_answer "$3"
    fi
}

# A series of .SU3 records measured on line in three directions; TABLE is
# "specimen|volume|state|direction 1|2|3" lines.
tivan_series() {
    local name=$1 table=$2 kappas specimen volume state k1 k2 k3 d k
    kappas=$(awk -F'|' 'NF { printf "%s%s,%s,%s", (NR > 1 ? "," : ""), $4, $5, $6 }' <<<"$table")
    start_sim "$kappas"
    restart tivan TEVRAK_COM1="$E2E_WORK/com1"
    tivan_options l r b c 3
    tivan_file "$name" "${name^^}.SU3"
    e2e_wait_prompt "Specimen Volume (in ccm)?"
    e2e_answer "$(head -1 <<<"$table" | cut -d'|' -f2)"
    while IFS='|' read -r specimen volume state k1 k2 k3; do
        [ -n "$specimen" ] || continue
        tivan_specimen "$specimen" "$state"
        e2e_wait_prompt "Put Specimen into Holder and press CR?"
        e2e_keys Enter
        d=1
        for k in "$k1" "$k2" "$k3"; do
            e2e_wait_for "Direction $d Bulk Susceptibility (E-6) =$(printf '%10.1f' "$k")"
            [ $d = 3 ] || { e2e_wait_prompt "Change Specimen Orientation and press CR?"; e2e_keys Enter; }
            d=$((d + 1))
        done
    done <<<"$table"
    e2e_wait_prompt "0->end) ?"
    e2e_answer "0"
    [ "$(e2e_wait_exit)" = 0 ] || e2e_fail "tivan did not end well"
    stop_sim
}

mkdir -p "$E2E_WORK/measurement-journal"
export TEVRAK_JOURNAL=$E2E_WORK/measurement-journal
cp "$TEVRAK_SOURCE/data/tivan.sav" "$TEVRAK_SOURCE/data/dorel.SAV" "$E2E_WORK/"

# A thermal demagnetization of four baked clay specimens (T100 measured
# again at the end) and an AF demagnetization of five.
tivan_series thermal "$(cat <<'TABLE'
BK-01|10|NRM|416.5|415.8|409.9
BK-02|10|NRM|647.8|655.6|658.4
BK-03|10|NRM|302.3|300.6|293.8
BK-04|10|NRM|524.1|525.4|532.9
BK-01|10|T100|448.9|450.5|450.4
BK-02|10|T100|692.4|682.7|685.5
BK-03|10|T100|298.3|300.2|306.4
BK-01|10|T200|470.2|465.3|470.8
BK-02|10|T200|704.1|703.8|692
BK-03|10|T200|300.5|294.9|293.1
BK-04|10|T200|494.3|495.7|493.2
BK-01|10|T300|474.4|467.5|466.3
BK-02|10|T300|680.6|668.6|675.1
BK-03|10|T300|273.1|276.8|275.6
BK-04|10|T300|430.8|429.7|430.5
BK-01|10|T400|435|435.9|443.2
BK-02|10|T400|608.2|599.1|598.7
BK-03|10|T400|229.3|231.3|232.5
BK-04|10|T400|330|333.1|336
BK-01|10|T500|391.6|385.8|390.6
BK-02|10|T500|500.3|496.6|500.4
BK-04|10|T500|205.3|206.7|204.8
BK-01|10|T600|317|323.2|318.6
BK-02|10|T600|367.4|361.9|358.7
BK-03|10|T600|101|101.1|99.4
BK-04|10|T600|61.6|61.3|62.3
BK-04|10|T100|518.8|529.2|503.3
TABLE
)"
tivan_series demag "$(cat <<'TABLE'
BR-01|10|NRM|787.8|836.6|832.5
BR-02|10|NRM|475|444.6|443.9
BR-03|10|NRM|1238.3|1229.2|1186.2
BR-04|10|NRM|315.7|306.8|318.6
BR-05|10|NRM|615.6|622.3|665.7
BR-01|10|AF5|780.1|772.3|815.4
BR-02|10|AF5|433.3|412.7|429.9
BR-03|10|AF5|1205.2|1146.1|1203.8
BR-04|10|AF5|265.5|271.4|264.4
BR-05|10|AF5|593.1|640.4|605.3
BR-01|10|AF10|801.1|758.9|771.8
BR-02|10|AF10|417|409.6|386.4
BR-03|10|AF10|1172.4|1177.6|1125
BR-04|10|AF10|235.6|254.8|245.9
BR-05|10|AF10|565.8|580.9|567.2
BR-01|10|AF20|758.9|736.9|707.6
BR-02|10|AF20|389.9|362.4|369.6
BR-03|10|AF20|1085.1|1166.2|1094.9
BR-04|10|AF20|219.1|209.6|218.1
BR-05|10|AF20|567.8|559.4|554.9
BR-01|10|AF40|710|706.6|717.9
BR-02|10|AF40|340.8|354.3|345.9
BR-03|10|AF40|1156.9|1165.1|1067.7
BR-04|10|AF40|187.6|198.5|195.9
BR-05|10|AF40|506.7|543.3|556
BR-01|10|AF60|680.9|675.7|691
BR-02|10|AF60|348.6|326|327.3
BR-03|10|AF60|1059.7|1107.8|1090.4
BR-04|10|AF60|168.9|171.2|165.1
BR-05|10|AF60|498.9|532.9|512.8
BR-01|10|AF80|647.8|691.1|652.8
BR-02|10|AF80|306.1|299.3|302.8
BR-03|10|AF80|1039.6|1042.9|1111.8
BR-04|10|AF80|150.4|150.2|155.7
BR-05|10|AF80|505.8|475.4|498.2
BR-01|10|AF100|630.6|642.9|645.1
BR-02|10|AF100|308.1|302.6|295.3
BR-03|10|AF100|1086.3|1036.4|1038.3
BR-04|10|AF100|143.4|137.7|140.9
BR-05|10|AF100|455.1|482.9|468.9
TABLE
)"

# Typed readings (range 5, as read) of bulk and mass specimens, by two
# operators who spelled the steps their own ways; AF10 measured again
# after AF100. Each state is a run for the bulk specimens and one for the
# mass specimens, appended to one file.
mixed() {
    local quantity=$1 rows specimen kind size state value
    rows=$(grep "^[^|]*|$quantity|")
    restart tivan
    if [ "$quantity" = B ]; then tivan_options m 4 b c 1; else tivan_options m 4 m v 1; fi
    tivan_file mixed MIXED.SU1
    if [ "$quantity" = B ]; then
        e2e_wait_prompt "Specimen Volume (in ccm)?"
        e2e_answer "$(head -1 <<<"$rows" | cut -d'|' -f3)"
    fi
    while IFS='|' read -r specimen kind size state value; do
        tivan_specimen "$specimen" "$state" "$([ "$quantity" = M ] && echo "$size")"
        e2e_wait_prompt "Range Number, Data Reading?"
        e2e_answer "5,$value"
    done <<<"$rows"
    e2e_wait_prompt "0->end) ?"
    e2e_answer "0"
    [ "$(e2e_wait_exit)" = 0 ] || e2e_fail "tivan did not end well"
}
# specimen|B or M|volume or mass|state|reading
mixed_table=$(cat <<'TABLE'
LV-1|B|10|NRM|1812.4
LV-2|B|10|NRM|1479.4
LV-3|B|10|NRM|2104.7
SD-1|M|26.4|NRM|254.0
SD-2|M|27.4|NRM|196.5
LV-1|B|10|AF5|1690.1
LV-2|B|10|AF5|1394.8
LV-3|B|10|AF5|2032.2
SD-1|M|26.4|AF5|245.8
SD-2|M|27.4|AF5|192.1
LV-1|B|10|AF 20|1432.8
LV-2|B|10|AF 20|1235.9
LV-3|B|10|AF 20|1815.6
SD-1|M|26.4|AF 20|224.4
SD-2|M|27.4|AF 20|177.0
LV-1|B|10|10mT|1584.7
LV-2|B|10|10mT|1340.7
LV-3|B|10|10mT|1954.8
SD-1|M|26.4|10mT|238.7
SD-2|M|27.4|10mT|186.0
LV-1|B|10|AF40mT|1269.6
LV-2|B|10|AF40mT|1097.7
LV-3|B|10|AF40mT|1634.4
SD-1|M|26.4|AF40mT|205.1
SD-2|M|27.4|AF40mT|161.9
LV-1|B|10|AF100|1144.9
LV-2|B|10|AF100|943.2
LV-3|B|10|AF100|1390.5
SD-1|M|26.4|AF100|174.0
SD-2|M|27.4|AF100|138.6
LV-1|B|10|AF10|1599.9
LV-2|B|10|AF10|1336.2
LV-3|B|10|AF10|1951.3
SD-1|M|26.4|AF10|238.1
SD-2|M|27.4|AF10|186.9
TABLE
)
for state in $(cut -d'|' -f4 <<<"$mixed_table" | tr ' ' '_' | awk '!seen[$0]++'); do
    for quantity in B M; do
        grep "^[^|]*|[^|]*|[^|]*|${state//_/ }|" <<<"$mixed_table" | mixed "$quantity"
    done
done

# brolix's manual input into ROCKS.SUS: the menu item (1 mass and volume, 3
# mass alone), the first and last specimens, an answer for each.
manual_input() {
    local item=$1 range=$2 question answer
    shift 2
    e2e_type "3"
    e2e_wait_for "Input Manually the Following Data"
    e2e_type "$item"
    e2e_wait_for "CH DRIVE"
    e2e_keys Enter
    e2e_wait_for "File: ROCKS"
    e2e_keys Enter
    e2e_ask "succesive numbers of the first and last specimens?" "$range"
    question=$([ "$item" = 1 ] && echo "mass (in grams), volume (in ccm)?" || echo "mass (in grams)?")
    for answer in "$@"; do e2e_ask "$question" "$answer"; done
    e2e_wait_for " (7)  end of work"
}

# Five specimens measured on line with brolix; masses and volumes typed for
# three, a mass alone for SED-7, the susceptibilities calculated; SED-8
# keeps its total alone.
start_sim 412.3,388.9,2870.5,35.8,41.2
restart brolix TEVRAK_COM1="$E2E_WORK/com1"
e2e_wait_for " (7)  end of work"
e2e_brolix_online 1 1 1
e2e_ask "Name of File (max 8 char)?" "rocks" 40
e2e_ask "path (CR is current)?" ""
for specimen in GR-1 GR-2 BAS-1 SED-7 SED-8; do
    e2e_ask "Specimen name (max.12 chars, 0->end) ?" "$specimen"
    e2e_wait_for "Total Susc.(in E-6) =" 30
done
e2e_ask "Specimen name (max.12 chars, 0->end) ?" "0"
e2e_wait_for " (7)  end of work"
manual_input 1 1,3 26.12,9.98 24.87,10.05 29.4,9.87
manual_input 3 4,4 19.2
e2e_type "4"
e2e_wait_for "CH DRIVE"
e2e_keys Enter
e2e_wait_for "For Continuation Press ENTER?"
e2e_keys Enter
e2e_wait_for " (7)  end of work"
e2e_type "7"
[ "$(e2e_wait_exit)" = 0 ] || e2e_fail "brolix did not end well"
stop_sim

for f in ROCKS.SUS THERMAL.SU3 DEMAG.SU3 MIXED.SU1; do cp "$E2E_WORK/$f" "$docs/$f"; done

figures
echo "docs/: ROCKS.SUS THERMAL.SU3 DEMAG.SU3 MIXED.SU1 and their figures made"
