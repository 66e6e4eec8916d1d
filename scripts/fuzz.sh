#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
#   scripts/fuzz.sh [seconds per target]   (default 10; a longer run: 600)
set -eu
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
    ./build-fuzz/bin/$t -max_total_time="$secs" -timeout=5 -print_final_stats=0 "$work" 2>&1 | tail -2
    rm -rf "$work"
done
