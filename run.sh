#!/usr/bin/env bash
# Builds what is missing and starts brolix (or, with the argument tivan,
# tivan) in the working folder ./work, which stands for drive C:.
# COM1 is wired to a simulated QMB-5R and COM2 to a simulated QMB-4 (for
# tivan, its port to the instrument its tivan.sav names), each a bridgesim
# on a pseudo-terminal, unless TEVRAK_COM1 / TEVRAK_COM2 name real ports
# (for example TEVRAK_COM1=/dev/ttyUSB0). TEVRAK_BIN names the
# bin folder of a build to run as it is, without building.
# TEVRAK_REPLAY=FILE.jsonl: a simulated bridge whose model family has
# readings in that measurement journal sends those first (bridgesim
# --replay); the others start as without it.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
prog=${1:-brolix}
case "$prog" in brolix|tivan) ;; *) echo "usage: $0 [brolix|tivan]" >&2; exit 2 ;; esac
replay=${TEVRAK_REPLAY:-}
if [ -n "$replay" ]; then
    [ -f "$replay" ] && [ -r "$replay" ] || { echo "TEVRAK_REPLAY: cannot read $replay" >&2; exit 2; }
    replay=$(cd "$(dirname "$replay")" && pwd)/$(basename "$replay")
fi

if [ -n "${TEVRAK_BIN:-}" ]; then
    bin=$(cd "$TEVRAK_BIN" && pwd)
else
    "$here/scripts/packages.sh" run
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
# SIGHUP can come twice when the window closes (from its shell and from
# the terminal): the second must not cut the cleanup short.
trap 'trap "" HUP INT TERM; exit 129' HUP
trap 'trap "" HUP INT TERM; exit 130' INT
trap 'trap "" HUP INT TERM; exit 143' TERM
simdir=$(mktemp -d "${TMPDIR:-/tmp}/tevrak-sim.XXXXXX")

# Whether the journal holds a reading that a bridge of MODEL's family sent:
# a line of such an instrument whose raw (its last key) is not null.
replays_family() {
    local family
    case "$1" in QMB-5R|QMB-5) family='QMB-5R?' ;; QMB-4|QMB-4W) family='QMB-4W?' ;; *) family='QMF-5' ;; esac
    grep -qE "\"instrument\" *: *\"$family\".*\"raw\" *: *[^ n]" "$replay"
}

# start_bridge PORT MODEL: a simulated bridge of MODEL on COM<PORT>.
start_bridge() {
    local port=$1 model=$2 link="$simdir/com$1" options replaying=
    case "$model" in
        QMB-5R|QMB-5) options=(--kappa "2.4,1523.7,842.2,95.4,12004.5,410.9,33.3"
                               --settings "$work/dorel.SAV" --zero-delay 2) ;;
        *) options=(--kappa "1.8,455.3,1210.7,88.6,3020.2,15.9,640.4") ;;
    esac
    if [ -n "$replay" ] && replays_family "$model"; then
        options+=(--replay "$replay")
        replaying=", replaying $replay"
        replayed=1
    fi
    "$bin/bridgesim" --model "$model" --link "$link" --exit-with-parent "${options[@]}" >"$simdir/sim$port.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
    if [ -e "$link" ]; then
        export "TEVRAK_COM$port=$link"
        echo "COM$port: simulated $model on $(readlink "$link")$replaying"
    else
        echo "COM$port: the simulated $model did not start (see $simdir/sim$port.log)" >&2
    fi
}

# COM1 and COM2 as brolix has them; tivan gets on its port the instrument
# its tivan.sav names (codes that are not allowed count as the defaults,
# as tivan loads them: a QMB-4 on port 1).
bridges=([1]=QMB-5R [2]=QMB-4)
if [ "$prog" = tivan ]; then
    option() { sed -n "$1p" "$work/tivan.sav" | tr -d '\r'; }
    case "$(option 2)" in 5) model=QMB-5 ;; R) model=QMB-5R ;; W) model=QMB-4W ;; M) model=QMF-5 ;; *) model=QMB-4 ;; esac
    case "$(option 3)" in 2) port=2 ;; *) port=1 ;; esac
    bridges[$port]=$model
    echo "tivan.sav names a $model on port $port: COM$port plays it unless TEVRAK_COM$port names a port"
fi
replayed=
for port in 1 2; do
    var="TEVRAK_COM$port"
    [ -n "${!var:-}" ] || start_bridge "$port" "${bridges[$port]}"
done
[ -z "$replay" ] || [ -n "$replayed" ] || echo "TEVRAK_REPLAY: $replay has no reading of a simulated bridge's model" >&2

cd "$work"
# A trap runs only once a foreground command has ended, but at once in a
# wait: the program runs in the background, with the terminal as its keyboard.
TEVRAK_DRIVE_C="$work" "$bin/$prog" <&0 &
progpid=$!
status=0
wait "$progpid" || status=$?
progpid=
exit $status
