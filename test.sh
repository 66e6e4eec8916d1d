#!/usr/bin/env bash
# Builds everything and runs every test (unit, pseudo-terminal and tmux
# end-to-end), and a short fuzz run of the parsers and readers
# (scripts/fuzz.sh 600 for a long one).
set -eu
cd "$(dirname "$0")"
scripts/packages.sh test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The fuzz targets build beside the main build and run beside the tests,
# at a lower priority, so that they take only what those leave: the tests
# mostly wait. What they say comes at the end.
fuzzlog=$(mktemp)
trap 'rm -f "$fuzzlog"' EXIT
nice -n 10 scripts/fuzz.sh --build-only >"$fuzzlog" 2>&1 &
fuzz=$!
status=0
cmake --build build || status=$?
wait $fuzz || status=1
if [ $status = 0 ]; then
    nice -n 10 scripts/fuzz.sh --no-build 10 >"$fuzzlog" 2>&1 &
    fuzz=$!
    ctest --test-dir build --output-on-failure --timeout 300 -j "$(nproc)" || status=$?
    wait $fuzz || status=1
fi
cat "$fuzzlog"
exit $status
