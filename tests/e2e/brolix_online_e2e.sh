#!/usr/bin/env bash
# brolix in a real terminal measuring on line against two bridgesim
# processes on pseudo-terminals: a QMB-5R on COM1 and a QMB-4 on COM2. The
# QMB-4 run measures the vessel, needs three range changes and meets a
# specimen too strong for range 11; the .SUS files hold the totals the
# simulators were given, less the vessel value. The bridges answer without
# the delays of a real one: what is waited for here is the program.
. "$(dirname "$0")/harness.sh" || exit 1

sim_pids=()
stop_sims() {
    for pid in "${sim_pids[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    e2e_cleanup
}
trap stop_sims EXIT

cp "${TEVRAK_SOURCE:?}/data/dorel.SAV" "$E2E_WORK/"
"$TEVRAK_BIN/bridgesim" --model QMB-5R --link "$E2E_WORK/com1" --kappa 321.5,1234.5 \
    --settings "$E2E_WORK/dorel.SAV" --zero-delay 0 --measure-delay 0 --baud 38400 >"$E2E_WORK/sim1.log" 2>&1 &
sim_pids+=($!)
# Vessel 20 (read on range 1 after range 5), 150000 (range 11), 1234
# (range 5 again), 250000 (too strong).
"$TEVRAK_BIN/bridgesim" --model QMB-4 --link "$E2E_WORK/com2" --kappa 20,150000,1234,250000 \
    --measure-delay 0 --wait-answers 0 --baud 38400 >"$E2E_WORK/sim2.log" 2>&1 &
sim_pids+=($!)
for link in com1 com2; do
    for _ in $(seq 100); do [ -e "$E2E_WORK/$link" ] && break; sleep 0.1; done
    [ -e "$E2E_WORK/$link" ] || e2e_fail "bridgesim made no $link: $(cat "$E2E_WORK"/sim*.log)"
done

main_menu() {
    e2e_wait_for "MAIN MENU"
    e2e_wait_for " (7)  end of work"
}

e2e_start brolix TEVRAK_COM1="$E2E_WORK/com1" TEVRAK_COM2="$E2E_WORK/com2"
main_menu

# QMB-5R on port 1, no vessel correction.
e2e_brolix_online 1 1 1
e2e_type_ahead "spin"
e2e_ask "path (CR is current)?" ""
e2e_ask "Specimen name (max.12 chars, 0->end) ?" "R1"
e2e_wait_for "Total Susc.(in E-6) =     321.5" 30
e2e_ask "Specimen name (max.12 chars, 0->end) ?" "R2"
e2e_wait_for "Total Susc.(in E-6) =    1234.5" 30
e2e_ask "Specimen name (max.12 chars, 0->end) ?" "0"
main_menu

# QMB-4 on port 2, vessel measured.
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
e2e_ask "Specimen name (max.12 chars, 0->end) ?" "S3"
e2e_ask "reading is too high, change range, press CR and re-measure?" "" 30
e2e_wait_for "specimen is too strong, cannot be measured" 30
e2e_ask "Specimen name (max.12 chars, 0->end) ?" "0"
main_menu

e2e_type "7"
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "exit status '$status'"

crlf() { printf '%s\r\n' "$@"; }
# A measured record: name and total, the other fields not given.
record() { printf '%-14s%-10s%-10s%-10s%-10s%-10s' "$1" 0 0 "$2" 0 0; }
check_file() {
    local name=$1
    shift
    crlf "$@" >"$E2E_WORK/expected"
    cmp "$E2E_WORK/expected" "$E2E_WORK/$name" || {
        od -c "$E2E_WORK/$name" >&2
        e2e_fail "$name differs"
    }
}
header="Specimen      Mass      Volume    Total s.  Bulk s.   Mass s. 10"
# The QMB-5R's totals are fits of 16-bit samples: the field is compared to
# 2 parts in 10^5, the rest of each record byte for byte.
totals=$(cut -c35-44 "$E2E_WORK/SPIN.SUS" | tail -n +2 | tr -d ' \r' | paste -sd' ')
awk -v got="$totals" 'BEGIN {
    n = split(got, g, " "); split("321.5 1234.5", want, " ")
    if (n != 2) exit 1
    for (k = 1; k <= 2; k++) { d = g[k] - want[k]; if (d < 0) d = -d; if (d > want[k] * 2e-5) exit 1 }
}' || e2e_fail "SPIN.SUS totals $totals, not 321.5 1234.5"
sed 's/^\(.\{34\}\).\{10\}/\1TOTAL     /' "$E2E_WORK/SPIN.SUS" | tail -n +2 >"$E2E_WORK/spin.rest"
crlf "$(record R1 TOTAL)" "$(record R2 TOTAL)" >"$E2E_WORK/expected"
cmp "$E2E_WORK/expected" "$E2E_WORK/spin.rest" || e2e_fail "SPIN.SUS records differ: $(od -c "$E2E_WORK/SPIN.SUS")"
head -c 66 "$E2E_WORK/SPIN.SUS" | cmp - <(crlf "$header") || e2e_fail "SPIN.SUS header differs"
check_file STAT.SUS "$header" "$(record S1 " 149980")" "$(record S2 " 1214")"
echo "ok"
