#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them side by side, each
# for the same time.
#   scripts/fuzz.sh [seconds per target]   (default 10; a longer run: 600)
#   scripts/fuzz.sh --build-only           the targets only
#   scripts/fuzz.sh --no-build [seconds]   runs the targets last built
set -euo pipefail
cd "$(dirname "$0")/.."
build=yes run=yes
case "${1:-}" in
    --build-only) run=no; shift ;;
    --no-build) build=no; shift ;;
esac
secs=${1:-10}
if ! command -v clang++ >/dev/null; then
    echo "clang++ not found: fuzzing skipped"
    exit 0
fi
# Without the fuzzer runtime of this clang (Debian's libclang-rt-N-dev) no
# target links: say so and skip, as the tests themselves do not need it.
probe=$(mktemp -d)
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/p.cpp"
if ! clang++ -fsanitize=fuzzer "$probe/p.cpp" -o "$probe/p" 2>/dev/null; then
    rm -rf "$probe"
    echo "NOTICE: clang++ has no fuzzer runtime here (libclang-rt-$(clang++ --version | sed -n 's/.*version \([0-9]*\).*/\1/p' | head -1)-dev): fuzzing skipped"
    exit 0
fi
rm -rf "$probe"
targets=$(cd fuzz && ls *_fuzz.cpp | sed 's/\.cpp$//')
if [ $build = yes ]; then
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEVRAK_FUZZ=ON -DTEVRAK_WERROR=ON >/dev/null
    cmake --build build-fuzz --target $targets
fi
[ $run = yes ] || exit 0
# Inputs of libFuzzer's default size (4 KB, or the largest seed) do not
# reach what only a large input shows: the journal reader's bounds on a
# line's nesting and length (1 MiB).
declare -A max_len=([journal_refit_fuzz]=1200000)
runs=$(mktemp -d)
trap 'rm -rf "$runs"' EXIT
declare -A pid
for t in $targets; do
    mkdir -p "$runs/$t"
    cp -r "fuzz/corpus/$t/." "$runs/$t/" 2>/dev/null || true
    # A failing input goes to build-fuzz/, not into the sources.
    ./build-fuzz/bin/$t -max_total_time="$secs" -timeout=5 ${max_len[$t]:+-max_len=${max_len[$t]}} \
        -artifact_prefix="build-fuzz/$t-" \
        "$runs/$t" >"$runs/$t.log" 2>&1 &
    pid[$t]=$!
done
echo "fuzzing $(wc -w <<<"$targets") targets for ${secs}s each, side by side"
failed=0
for t in $targets; do
    if wait "${pid[$t]}"; then
        echo "$t: $(grep -E '^Done' "$runs/$t.log" || echo done)"
    else
        tail -40 "$runs/$t.log"
        echo "fuzz target $t failed; the input is in the log above and in build-fuzz/$t-*" >&2
        failed=1
    fi
done
exit $failed
