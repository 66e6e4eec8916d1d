#!/usr/bin/env bash
# Builds everything and runs every test (unit, pseudo-terminal and tmux
# end-to-end), and a short fuzz run of the parsers and readers
# (scripts/fuzz.sh 600 for a long one). The Windows build (scripts/windows.sh)
# goes beside the Linux one, its tests under wine beside the Linux tests.
set -eu
cd "$(dirname "$0")"
scripts/packages.sh test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The fuzz targets build beside the main build and run beside the tests,
# at a lower priority, so that they take only what those leave: the tests
# mostly wait. What they say comes at the end.
fuzzlog=$(mktemp)
winlog=$(mktemp)
trap 'rm -f "$fuzzlog" "$winlog"' EXIT
nice -n 10 scripts/fuzz.sh --build-only >"$fuzzlog" 2>&1 &
fuzz=$!
scripts/windows.sh >"$winlog" 2>&1 &
windows=$!
status=0
cmake --build build || status=$?
wait $fuzz || status=1
wait $windows || status=1
if [ $status = 0 ]; then
    nice -n 10 scripts/fuzz.sh --no-build 10 >"$fuzzlog" 2>&1 &
    fuzz=$!
    scripts/windows.sh --no-build --test >"$winlog" 2>&1 &
    windows=$!
    ctest --test-dir build --output-on-failure --timeout 300 -j "$(nproc)" || status=$?
    wait $windows || status=1
    wait $fuzz || status=1
fi
echo "---- Windows build, tests under wine ----"
tail -n 40 "$winlog"
cat "$fuzzlog"
exit $status
