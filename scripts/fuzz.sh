#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
#   scripts/fuzz.sh [seconds per target]   (default 10; a longer run: 600)
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-10}
if ! command -v clang++ >/dev/null; then
    echo "clang++ not found: fuzzing skipped"
    exit 0
fi
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEVRAK_FUZZ=ON >/dev/null
targets=$(cd fuzz && ls *_fuzz.cpp | sed 's/\.cpp$//')
cmake --build build-fuzz --target $targets
for t in $targets; do
    work=$(mktemp -d)
    cp -r "fuzz/corpus/$t/." "$work/" 2>/dev/null || true
    echo "fuzzing $t for ${secs}s"
    if ! ./build-fuzz/bin/$t -max_total_time="$secs" -timeout=5 "$work" >"$work.log" 2>&1; then
        tail -40 "$work.log"
        echo "fuzz target $t failed; the input is in the log above" >&2
        exit 1
    fi
    grep -E '^Done' "$work.log" || true
    rm -rf "$work" "$work.log"
done
