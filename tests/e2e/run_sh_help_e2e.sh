#!/usr/bin/env bash
# ./run.sh --help names every variable the script reads; a scatter of the
# simulated bridges that bridgesim cannot take stops it at once, naming
# the variable; the README's replay example names a journal that exists.
. "$(dirname "$0")/harness.sh" || exit 1

src=${TEVRAK_SOURCE:?}
help=$(bash "$src/run.sh" --help) || e2e_fail "run.sh --help did not end well"
for var in $(grep -o '\${TEVRAK_[A-Z0-9_]*' "$src/run.sh" | sort -u | cut -c3-) TEVRAK_COM1 TEVRAK_COM2; do
    grep -q "$var" <<<"$help" || e2e_fail "run.sh --help does not name $var: $help"
done
out=$(bash "$src/run.sh" --frobnicate 2>&1) && e2e_fail "run.sh took an unknown argument"
grep -q "^usage:" <<<"$out" || e2e_fail "an unknown argument did not get the usage: $out"

for case in "TEVRAK_SIM_NOISE=-1:--noise" "TEVRAK_SIM_DRIFT=x:--drift"; do
    status=0
    out=$(env "${case%%:*}" TEVRAK_WORK="$E2E_WORK/work" bash "$src/run.sh" tivan </dev/null 2>&1) || status=$?
    [ "$status" = 2 ] || e2e_fail "${case%%:*}: run.sh ended $status: $out"
    grep -q "TEVRAK_SIM_.*${case#*:}" <<<"$out" || e2e_fail "${case%%:*}: the refusal does not say why: $out"
done

for journal in $(sed -n 's/^TEVRAK_REPLAY=\([^ ]*\) .*/\1/p' "$src/README.md"); do
    [ -f "$src/$journal" ] || e2e_fail "the README replays $journal, which is not there"
done
echo ok
