#!/usr/bin/env bash
# Builds what is missing and starts brolix (or, with the argument tivan,
# tivan) in the working folder ./work, which stands for drive C:.
# COM1 is wired to a simulated QMB-5R and COM2 to a simulated QMB-4, each a
# bridgesim on a pseudo-terminal, unless TEVRAK_COM1 / TEVRAK_COM2 name
# real ports (for example TEVRAK_COM1=/dev/ttyUSB0). TEVRAK_BIN names the
# bin folder of a build to run as it is, without building.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
prog=${1:-brolix}
case "$prog" in brolix|tivan) ;; *) echo "usage: $0 [brolix|tivan]" >&2; exit 2 ;; esac

if [ -n "${TEVRAK_BIN:-}" ]; then
    bin=$(cd "$TEVRAK_BIN" && pwd)
else
    "$here/scripts/packages.sh"
    cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$here/build" --target brolix tivan bridgesim >/dev/null
    bin="$here/build/bin"
fi

work="${TEVRAK_WORK:-$here/work}"
mkdir -p "$work"
for f in dorel.SAV tivan.sav; do
    [ -e "$work/$f" ] || cp "$here/data/$f" "$work/$f"
done

# However this script ends, the program and the bridges end with it and
# their folder goes.
simdir=
progpid=
pids=()
cleanup() {
    trap '' HUP INT TERM  # a second signal must not cut the cleanup short
    set +e
    # The program first: it gives the terminal back before its bridges go.
    if [ -n "$progpid" ]; then
        kill "$progpid" 2>/dev/null
        wait "$progpid" 2>/dev/null
    fi
    [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null
    wait 2>/dev/null
    [ -z "$simdir" ] || rm -rf "$simdir"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
simdir=$(mktemp -d "${TMPDIR:-/tmp}/tevrak-sim.XXXXXX")

# start_bridge PORT MODEL KAPPA [OPTION...]: a simulated bridge on COM<PORT>.
start_bridge() {
    local port=$1 model=$2 kappa=$3 link="$simdir/com$1"
    shift 3
    "$bin/bridgesim" --model "$model" --link "$link" --kappa "$kappa" "$@" >"$simdir/sim$port.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
    if [ -e "$link" ]; then
        export "TEVRAK_COM$port=$link"
        echo "COM$port: simulated $model on $(readlink "$link")"
    else
        echo "COM$port: the simulated $model did not start (see $simdir/sim$port.log)" >&2
    fi
}
[ -n "${TEVRAK_COM1:-}" ] || start_bridge 1 QMB-5R "2.4,1523.7,842.2,95.4,12004.5,410.9,33.3" \
    --settings "$work/dorel.SAV" --zero-delay 2
[ -n "${TEVRAK_COM2:-}" ] || start_bridge 2 QMB-4 "1.8,455.3,1210.7,88.6,3020.2,15.9,640.4"

cd "$work"
# A trap runs only once a foreground command has ended, but at once in a
# wait: the program runs in the background, with the terminal as its keyboard.
TEVRAK_DRIVE_C="$work" "$bin/$prog" <&0 &
progpid=$!
status=0
wait "$progpid" || status=$?
progpid=
exit $status
