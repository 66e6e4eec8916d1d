#!/usr/bin/env bash
# Builds everything and runs every test (unit, pseudo-terminal and tmux
# end-to-end), and a short fuzz run of the parsers and readers
# (scripts/fuzz.sh 600 for a long one), and the Windows build
# (scripts/windows.sh) beside the Linux one with its tests under wine beside
# the Linux tests. One line per stage with its result and time; the whole
# output of each is kept in build/test-*.log, and the end of a failing one
# is shown.
set -eu
cd "$(dirname "$0")"
mkdir -p build
logs=build
started=$SECONDS
status=0

# elapsed SINCE: "1m05s".
elapsed() {
    local s=$((SECONDS - $1))
    printf '%dm%02ds' $((s / 60)) $((s % 60))
}

# stage NAME RESULT SINCE DETAIL: one line of the summary.
stage() {
    printf '%-9s %-8s %6s  %s\n' "$1" "$2" "$(elapsed "$3")" "$4" | cut -c1-120
}

# The end of a log, folded so that no line is longer than the others.
show_end() {
    echo "---- end of $1 ----"
    tail -n "${2:-40}" "$1" | fold -w 120
    echo "----"
}

t=$SECONDS
if scripts/packages.sh test >"$logs/test-packages.log" 2>&1; then
    # Only a run that installed something or has a notice says so.
    if [ -s "$logs/test-packages.log" ]; then
        stage packages ok "$t" "$(tail -n 1 "$logs/test-packages.log")"
    fi
else
    stage packages FAILED "$t" "$logs/test-packages.log"
    show_end "$logs/test-packages.log"
    exit 1
fi

# The fuzz targets build beside the main build and run beside the tests,
# at a lower priority, so that they take only what those leave: the tests
# mostly wait.
fuzzlog=$logs/test-fuzz.log
fuzz_started=$SECONDS
nice -n 10 scripts/fuzz.sh --build-only >"$fuzzlog" 2>&1 &
fuzz=$!
fuzz_status=0
winlog=$logs/test-windows.log
windows_started=$SECONDS
scripts/windows.sh >"$winlog" 2>&1 &
windows=$!
windows_status=0

t=$SECONDS
if cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$logs/test-build.log" 2>&1 &&
    cmake --build build >>"$logs/test-build.log" 2>&1; then
    stage build ok "$t" "$logs/test-build.log"
    built=yes
else
    stage build FAILED "$t" "$logs/test-build.log"
    show_end "$logs/test-build.log"
    status=1
    built=no
fi
wait $fuzz || fuzz_status=$?
wait $windows || windows_status=$?

if [ $built = yes ] && [ $fuzz_status = 0 ]; then
    nice -n 10 scripts/fuzz.sh --no-build 10 >>"$fuzzlog" 2>&1 &
    fuzz=$!
    windows=
    if [ $windows_status = 0 ]; then
        scripts/windows.sh --no-build --test >>"$winlog" 2>&1 &
        windows=$!
    fi
    t=$SECONDS
    ctestlog=$logs/test-ctest.log
    if ctest --test-dir build --output-on-failure --timeout 300 -j "$(nproc)" >"$ctestlog" 2>&1; then
        result=ok
    else
        result=FAILED
        status=1
    fi
    summary=$(grep -E '^[0-9]+% tests passed' "$ctestlog" | tail -n 1)
    counts=$(sed -nE 's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+)$/\2 \1/p' <<<"$summary")
    if [ -n "$counts" ]; then
        read -r total failed <<<"$counts"
        detail="$((total - failed)) passed, $failed failed  ($ctestlog)"
    else
        detail=$ctestlog
    fi
    stage tests $result "$t" "$detail"
    [ $result = ok ] || show_end "$ctestlog" 60
    [ -z "$windows" ] || wait $windows || windows_status=$?
    wait $fuzz || fuzz_status=$?
elif [ $built = yes ]; then
    stage tests "not run" "$SECONDS" "the fuzz targets did not build"
else
    stage tests "not run" "$SECONDS" "the build failed"
fi

if [ $windows_status != 0 ]; then
    stage windows FAILED "$windows_started" "$winlog"
    show_end "$winlog"
    status=1
else
    stage windows ok "$windows_started" "build, tests under wine  ($winlog)"
fi

if [ $fuzz_status != 0 ]; then
    stage fuzz FAILED "$fuzz_started" "$fuzzlog"
    show_end "$fuzzlog"
    status=1
elif grep -q "fuzzing skipped" "$fuzzlog"; then
    stage fuzz skipped "$fuzz_started" "$(grep -m1 "fuzzing skipped" "$fuzzlog")"
elif [ $built = yes ]; then
    stage fuzz ok "$fuzz_started" "$(grep -m1 '^fuzzing ' "$fuzzlog" || echo "$fuzzlog")  ($fuzzlog)"
fi

# ctest's own closing line, for whoever reads the run's end.
[ -z "${summary:-}" ] || echo "$summary"
[ $status = 0 ] && echo "all stages passed in $(elapsed "$started")" || echo "FAILED after $(elapsed "$started")"
exit $status
