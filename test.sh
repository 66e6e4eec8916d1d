#!/usr/bin/env bash
# Builds everything and runs every test (unit, pseudo-terminal and tmux end-to-end).
set -eu
cd "$(dirname "$0")"
scripts/packages.sh test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure --timeout 300 -j "$(nproc)"
# A short fuzz run of the parsers and readers (scripts/fuzz.sh 600 for a long one).
scripts/fuzz.sh 10
