#!/usr/bin/env bash
# Builds everything and runs every test (unit, pseudo-terminal and tmux
# end-to-end), and a short fuzz run of the parsers and readers
# (scripts/fuzz.sh 600 for a long one), and the Windows build
# (scripts/windows.sh) beside the Linux one with its tests under wine beside
# the Linux tests. One line per stage with its result and time; the whole
# output of each is kept in build/test-*.log, and what failed is shown: a
# build's first error, the failing tests and their first failure.
#
# The builds share what the machine has free when the run starts: its idle
# cores and its available memory (768 MiB a compiler job: the heaviest
# file of the sources peaks at 615 MB);
# TEVRAK_JOBS=N gives them N jobs instead. A build that fails stops the
# others.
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
    printf '%-9s %-8s %6s  %s\n' "$1" "$2" "$(elapsed "$3")" "$4" | cut -c1-160
}

show_end() {
    echo "---- end of $1 ----"
    tail -n 40 "$1"
    echo "----"
}

# show_part NAME: the end of what the part NAME wrote to its log, or its
# exit status when it wrote nothing.
show_part() {
    local file=${log[$1]}
    echo "---- end of $file ----"
    if [ "$(stat -c %s "$file")" -gt "${offset[$1]}" ]; then
        tail -c +$((${offset[$1]} + 1)) "$file" | tail -n 40
    else
        echo "(nothing written; it ended with status ${rc[$1]})"
    fi
    echo "----"
}

# first_error LOG: the compiler's (or cmake's, or the linker's) first error
# and the lines that point into its source, without ninja's trail.
first_error() {
    awk -v root="$PWD/" '
        function out(l) { gsub(root, "", l); print l }
        !found && (/(^|: )(fatal )?error:|^CMake Error|undefined reference|^ld: |: No such file or directory$/) {
            found = 1; out($0); n = 0; next
        }
        found {
            if (/^(FAILED:|ninja:|\[[0-9]+\/[0-9]+\]|In file included|[^ ].*: In |[^ ].*:[0-9]+:[0-9]+: )/ || ++n > 8) exit
            out($0)
        }' "$1"
}

# failed_tests LOG: each failing test of a ctest log by name, with its
# first failure (a GoogleTest assertion, an end-to-end test's FAIL line,
# an error) or, without one, the end of its output.
failed_tests() {
    awk '
        function flush() {
            if (name == "") return
            print name "  " result
            if (first == "") { for (i = (n > 5 ? n - 5 : 0); i < n; i++) print "    " kept[i] }
            else print first
            name = ""
        }
        /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
            flush()
            if ($0 !~ / Passed +[0-9.]+ sec$/ && $0 !~ /\*\*\*Not Run|\*\*\*Skipped| Skipped /) {
                name = $4
                result = $0; sub(/^.* \.+ */, "", result); sub(/^\*+/, "", result)
                first = ""; n = 0; lines = 0
            }
            next
        }
        /^[0-9]+% tests passed/ { flush(); exit }
        name != "" {
            if (first == "" && /: Failure$|^FAIL: |(^|: )(fatal )?error:|Assertion .* failed|Sanitizer/) { first = "    " $0; lines = 1; next }
            if (first != "" && lines > 0) {
                if (/^\[  FAILED  \]|^---- screen ----$/ || lines >= 6) lines = 0
                else { first = first "\n    " $0; lines++ }
            }
            kept[n++] = $0
        }
        END { flush() }' "$1"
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

# What the machine has free before anything of this run starts: the
# cores idle over half a second (the load average still counts a run that
# ended a minute ago); TEVRAK_JOBS=N counts N idle cores instead.
cores=$(nproc)
load=$(cut -d' ' -f1 /proc/loadavg)
cpu_times() { awk '/^cpu / { print $2 + $3 + $4 + $5 + $6 + $7 + $8 + $9, $5 + $6 }' /proc/stat; }
read -r total_before idle_before < <(cpu_times)
sleep 0.5
read -r total_after idle_after < <(cpu_times)
idle=${TEVRAK_JOBS:-$((cores * (idle_after - idle_before) / (total_after - total_before + 1)))}
[ "$idle" -ge 2 ] || idle=2
available_gib=$(awk '/^MemAvailable:/ { print int($2 / 1048576) }' /proc/meminfo)
memory_jobs=$(awk '/^MemAvailable:/ { print int($2 / 786432) - 1 }' /proc/meminfo)
cap=$memory_jobs
[ -z "${TEVRAK_JOBS:-}" ] || [ "$TEVRAK_JOBS" -ge "$cap" ] || cap=$TEVRAK_JOBS
[ "$cap" -ge 2 ] || cap=2
jobs=$idle
[ $cap -ge $jobs ] || jobs=$cap
# The tests under wine, the longest after their build, wait for the
# Windows build, and ctest for the Linux build: both take the idle cores
# (the Linux build two thirds of them), so that a core one leaves while it
# links is the other's, in the memory the fuzz targets leave; those build
# with a third of the idle cores at a slightly lower priority (their run of
# 10 s need only end with the others' tests), and the run itself takes what
# the others leave.
fuzz_jobs=$(((idle + 2) / 3))
[ $fuzz_jobs -lt $cap ] || fuzz_jobs=1
room=$((cap - fuzz_jobs))
windows_jobs=$jobs
linux_jobs=$(((2 * jobs + 2) / 3))
if [ $((linux_jobs + windows_jobs)) -gt $room ]; then
    windows_jobs=$(((3 * room + 4) / 5))
    linux_jobs=$((room - windows_jobs))
fi
[ $linux_jobs -ge 1 ] || linux_jobs=1
[ $windows_jobs -ge 1 ] || windows_jobs=1
# The tests mostly wait: three to a core.
test_jobs=$((3 * idle))

# Each part runs in a session of its own, so that it stops with its children.
declare -A pid=() since=() rc=() log=() offset=()
# lowly N COMMAND...: at nice N. Where the kernel groups each session's
# processes (autogroup) and shares the cores out between the groups, a
# nice value counts only within its group: the group's is set as well.
lowly=(sh -c 'echo "$0" >/proc/self/autogroup 2>/dev/null; exec nice -n "$0" "$@"')
start() {
    local name=$1 file=$2
    shift 2
    log[$name]=$file
    offset[$name]=$(stat -c %s "$file")
    since[$name]=${since[$name]:-$SECONDS}
    setsid "$@" >>"$file" 2>&1 </dev/null &
    pid[$name]=$!
}
stop_all() {
    local name
    for name in "${!pid[@]}"; do kill -TERM -- "-${pid[$name]}" 2>/dev/null || true; done
}
trap stop_all EXIT
# Collects the parts that ended; a build that has failed (ninja says FAILED
# as soon as a command fails) counts as ended with failure at once.
reap() {
    local name
    for name in "${!pid[@]}"; do
        if ! kill -0 "${pid[$name]}" 2>/dev/null; then
            rc[$name]=0
            wait "${pid[$name]}" || rc[$name]=$?
            unset "pid[$name]"
        elif [[ $name == *-build ]] && grep -q '^FAILED: ' "${log[$name]}"; then
            kill -TERM -- "-${pid[$name]}" 2>/dev/null || true
            wait "${pid[$name]}" 2>/dev/null || true
            rc[$name]=1
            unset "pid[$name]"
        fi
    done
}
ended() { [ -n "${rc[$1]:-}" ]; }
ok() { [ "${rc[$1]:-}" = 0 ]; }

buildlog=$logs/test-build.log ctestlog=$logs/test-ctest.log e2elog=$logs/test-e2e.log
winlog=$logs/test-windows.log fuzzlog=$logs/test-fuzz.log
echo "jobs: build $linux_jobs, windows $windows_jobs, fuzz $fuzz_jobs, tests $test_jobs ($idle of $cores cores idle, load $load, $available_gib GiB available)" >"$buildlog"
: >"$winlog"
: >"$ctestlog"
: >"$e2elog"
: >"$fuzzlog"
# The programs first: the end-to-end tests and those under wine need them
# and not the rest, and run while the rest builds. Line tables (-g1) are
# what a failing test's backtrace needs; full debugging information would
# cost a sixth of the run (a debugger's build is one of its own).
start programs-build "$buildlog" sh -c 'cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DTEVRAK_WERROR=ON &&
    cmake --build build -j "$0" --target brolix tivan bridgesim susdata refuse_openat2' "$linux_jobs"
# The installer is made beside the tests under wine, and their wine prefix
# while the builds run.
start windows-build "$winlog" env CMAKE_BUILD_PARALLEL_LEVEL=$windows_jobs scripts/windows.sh --no-installer
start wine-prefix "$winlog" scripts/windows.sh --prepare "$logs/wine-prefix"
start fuzz-build "$fuzzlog" "${lowly[@]}" 3 env CMAKE_BUILD_PARALLEL_LEVEL=$fuzz_jobs scripts/fuzz.sh --build-only

# A stage's line once it has ended; a failed build stops everything else.
failed_build=
while :; do
    reap
    for name in programs-build linux-build windows-build fuzz-build; do
        if ended $name && ! ok $name && [ -z "$failed_build" ]; then
            failed_build=$name
            stop_all
        fi
    done
    [ -z "$failed_build" ] || break
    if ok programs-build && [ -z "${since[linux-build]:-}" ]; then
        since[linux-build]=${since[programs-build]}
        start linux-build "$buildlog" cmake --build build -j "$linux_jobs"
    fi
    if ok programs-build && [ -z "${since[e2e]:-}" ]; then
        start e2e "$e2elog" ctest --test-dir build --output-on-failure --timeout 300 -j "$test_jobs" -R '^e2e\.'
    fi
    if ok linux-build && [ -z "${since[tests]:-}" ]; then
        stage build ok "${since[linux-build]}" "$buildlog"
        start tests "$ctestlog" ctest --test-dir build --output-on-failure --timeout 300 -j "$test_jobs" -E '^e2e\.'
    fi
    if ok programs-build && ok windows-build && ended wine-prefix && [ -z "${since[wine]:-}" ]; then
        since[wine]=${since[windows-build]}
        # A prefix that could not be made beforehand is made again there.
        prefix=()
        ! ok wine-prefix || prefix=(--prefix "$logs/wine-prefix")
        start wine "$winlog" scripts/windows.sh --no-build --test "${prefix[@]}"
    fi
    # The fuzz run at the lowest priority: it takes only what the builds and
    # the tests leave of the cores, and runs for its time whatever it gets.
    if ok fuzz-build && [ -z "${since[fuzz]:-}" ]; then
        since[fuzz]=${since[fuzz-build]}
        start fuzz "$fuzzlog" "${lowly[@]}" 19 scripts/fuzz.sh --no-build 10
    fi
    if ended tests && ended e2e && [ -z "${shown_tests:-}" ]; then
        shown_tests=1
        # The two runs' counts as one.
        summary=$(grep -hE '^[0-9]+% tests passed' "$e2elog" "$ctestlog" |
            sed -nE 's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+)$/\2 \1/p' |
            awk 'NF == 2 { total += $1; failed += $2; n++ }
                END { if (n > 0) printf "%d%% tests passed, %d tests failed out of %d\n", int(100 * (total - failed) / total), failed, total }')
        counts=$(sed -nE 's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+)$/\2 \1/p' <<<"$summary")
        if [ -n "$counts" ]; then
            read -r total failed <<<"$counts"
            detail="$((total - failed)) passed, $failed failed  ($ctestlog, $e2elog)"
        else
            detail="$ctestlog, $e2elog"
        fi
        if ok tests && ok e2e; then
            stage tests ok "${since[e2e]}" "$detail"
        else
            stage tests FAILED "${since[e2e]}" "$detail"
            status=1
        fi
    fi
    if ended wine && [ -z "${shown_wine:-}" ]; then
        shown_wine=1
        if ok wine; then
            stage windows ok "${since[wine]}" "build, tests under wine  ($winlog)"
        else
            stage windows FAILED "${since[wine]}" "tests under wine  ($winlog)"
            status=1
        fi
    fi
    if ended fuzz && [ -z "${shown_fuzz:-}" ]; then
        shown_fuzz=1
        if ! ok fuzz; then
            stage fuzz FAILED "${since[fuzz]}" "$fuzzlog"
            status=1
        elif grep -q "fuzzing skipped" "$fuzzlog"; then
            stage fuzz skipped "${since[fuzz]}" "$(grep -m1 "fuzzing skipped" "$fuzzlog")"
        else
            stage fuzz ok "${since[fuzz]}" "$(grep -m1 '^fuzzing ' "$fuzzlog" || echo "$fuzzlog")  ($fuzzlog)"
        fi
    fi
    [ -n "${shown_tests:-}" ] && [ -n "${shown_wine:-}" ] && [ -n "${shown_fuzz:-}" ] && break
    sleep 0.2
done

if [ -n "$failed_build" ]; then
    stage_name=${failed_build%-build}
    case $stage_name in programs | linux) stage_name=build ;; esac
    error=$(first_error "${log[$failed_build]}")
    stage "$stage_name" FAILED "${since[$failed_build]}" "$(head -n 1 <<<"$error")"
    # The other stages: stopped where they were running, else not run.
    for other in build tests windows fuzz; do
        case $other in
            build) parts="programs-build linux-build" ;;
            tests) parts="e2e tests" ;;
            windows) parts="windows-build wine" ;;
            fuzz) parts="fuzz-build fuzz" ;;
        esac
        first= running=
        for name in $parts; do
            [ "$name" != "$failed_build" ] || continue 2
            [ -z "${since[$name]:-}" ] || first=${first:-${since[$name]}}
            [ -z "${since[$name]:-}" ] || ended "$name" || running=$name
        done
        if [ -n "$running" ]; then
            stage "$other" stopped "$first" "${log[$running]}"
        elif [ -z "${since[${parts##* }]:-}" ]; then
            stage "$other" "not run" "$SECONDS" "a build failed"
        fi
    done
    if [ -n "$error" ]; then
        echo "---- the first error, in ${log[$failed_build]} ----"
        echo "$error"
        echo "----"
    else
        show_part "$failed_build"
    fi
    echo "FAILED after $(elapsed "$started")"
    exit 1
fi

for part in e2e tests; do
    ok $part && continue
    echo "---- failing tests, in ${log[$part]} ----"
    failed_tests "${log[$part]}"
    echo "----"
done
if ! ok wine; then
    if tail -c +$((${offset[wine]} + 1)) "$winlog" | grep -qE '^[0-9]+% tests passed'; then
        echo "---- failing tests under wine, in $winlog ----"
        tail -c +$((${offset[wine]} + 1)) "$winlog" | failed_tests /dev/stdin
        echo "----"
    else
        show_part wine
    fi
fi
ok fuzz || show_part fuzz
# ctest's own closing line, for whoever reads the run's end.
[ -z "${summary:-}" ] || echo "$summary"
[ $status = 0 ] && echo "all stages passed in $(elapsed "$started")" || echo "FAILED after $(elapsed "$started")"
exit $status
