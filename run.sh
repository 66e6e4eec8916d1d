#!/usr/bin/env bash
# Builds what is missing and starts brolix (or tivan) against simulated
# bridges; ./run.sh --help tells what it reads.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
usage() {
    cat <<USAGE
usage: $0 [brolix|tivan|--help]

Builds what is missing and starts brolix (the default) or tivan in a
working folder that stands for drive C:. COM1 and COM2 are each wired to
a simulated bridge (bridgesim on a pseudo-terminal) that answers as the
model the program opens the port for and plays the demonstration series:
the holder, then a tray of seven specimens, one heating step further at
each series of the program (each program keeps its own step, in
bridgesim-brolix.step and bridgesim-tivan.step of the working folder;
remove them to start again untreated).

It reads:
  TEVRAK_WORK=DIR       the working folder, drive C: (default: ./work; the
                        sample dorel.SAV and tivan.sav are put there when
                        missing)
  TEVRAK_COM1=DEVICE    a real port for COM1 instead of a simulated bridge
  TEVRAK_COM2=DEVICE    the same for COM2 (for example /dev/ttyUSB0)
  TEVRAK_REPLAY=FILE    a measurement journal (.jsonl): the simulated bridges
                        first send again what it recorded of their model
  TEVRAK_SIM_NOISE=SD   scatter of each sample of the simulated QMB-5
                        family's blocks, in counts (default 0: the fit gives
                        the series' value to a few hundredths)
  TEVRAK_SIM_DRIFT=D    drift of those samples, counts per sample (default 0)
  TEVRAK_BIN=DIR        the bin folder of a build to run as it is, without
                        building
The programs themselves read more (TEVRAK_PRN, TEVRAK_JOURNAL, tevrak.ini):
build/bin/brolix --help lists it.
USAGE
}
prog=${1:-brolix}
case "$prog" in
    brolix|tivan) ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
esac
replay=${TEVRAK_REPLAY:-}
if [ -n "$replay" ]; then
    [ -f "$replay" ] && [ -r "$replay" ] || { echo "TEVRAK_REPLAY: cannot read $replay" >&2; exit 2; }
    replay=$(cd "$(dirname "$replay")" && pwd)/$(basename "$replay")
fi

if [ -n "${TEVRAK_BIN:-}" ]; then
    bin=$(cd "$TEVRAK_BIN" && pwd)
else
    "$here/scripts/packages.sh" run
    mkdir -p "$here/build"
    if ! cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$here/build/configure.log" 2>&1; then
        cat "$here/build/configure.log" >&2
        exit 1
    fi
    # Ninja shows its progress on one line; the first build takes a while.
    [ -x "$here/build/bin/brolix" ] || echo "Building brolix, tivan, bridgesim and susdata in build/ (the first time takes a few minutes)"
    cmake --build "$here/build" --target brolix tivan bridgesim susdata
    bin="$here/build/bin"
fi

# The simulated bridges' scatter, checked by bridgesim itself.
sim_values=()
[ -z "${TEVRAK_SIM_NOISE:-}" ] || sim_values+=(--noise "$TEVRAK_SIM_NOISE")
[ -z "${TEVRAK_SIM_DRIFT:-}" ] || sim_values+=(--drift "$TEVRAK_SIM_DRIFT")
if [ ${#sim_values[@]} -gt 0 ] && ! why=$("$bin/bridgesim" --model auto "${sim_values[@]}" --help 2>&1 >/dev/null); then
    echo "TEVRAK_SIM_NOISE / TEVRAK_SIM_DRIFT: ${why%%$'\n'*}" >&2
    exit 2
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

# Whether the journal holds a reading that a bridge sent: a line whose raw
# (its last key) is not null.
replays() {
    grep -qE '"instrument" *: *"(QMB-5R?|QMB-4W?|QMF-5)".*"raw" *: *[^ n]' "$replay"
}

said=()
# start_bridge PORT: a simulated bridge on COM<PORT>.
start_bridge() {
    local port=$1 link="$simdir/com$1" options replaying=
    # The QMB-5 family's factors are those of the program's dorel.SAV; the
    # demonstration series goes on from run to run, one step per series of
    # this program. The bridge sees only the line: tivan's options (holder
    # measured or not, one or three directions) and the program's journal
    # (the holder or vessel measured once more) tell it what each reading
    # of a series is.
    options=(--settings "$work/dorel.SAV" --zero-delay 2 --step-file "$work/bridgesim-$prog.step" "${sim_values[@]}")
    [ "$prog" = brolix ] || options+=(--tivan-options "$work/tivan.sav")
    case "${TEVRAK_JOURNAL:-}" in
        off) ;;
        "") options+=(--journal "$work/measurement-journal") ;;
        /*) options+=(--journal "$TEVRAK_JOURNAL") ;;
        *) options+=(--journal "$work/$TEVRAK_JOURNAL") ;;  # the programs run in $work
    esac
    if [ -n "$replay" ] && replays; then
        options+=(--replay "$replay")
        replaying=", replaying $replay"
        replayed=1
    fi
    "$bin/bridgesim" --model auto --link "$link" --exit-with-parent "${options[@]}" >"$simdir/sim$port.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
    if [ -e "$link" ]; then
        export "TEVRAK_COM$port=$link"
        said+=("COM$port: simulated bridge on $(readlink "$link"), answers as the model chosen$replaying")
    else
        said+=("COM$port: the simulated bridge did not start (see $simdir/sim$port.log)")
    fi
}

replayed=
for port in 1 2; do
    var="TEVRAK_COM$port"
    if [ -n "${!var:-}" ]; then
        said+=("COM$port: ${!var}")
    else
        start_bridge "$port"
    fi
done
[ -z "$replay" ] || [ -n "$replayed" ] || said+=("TEVRAK_REPLAY: $replay has no reading of a bridge")
# The program's first screen wipes these lines off most terminals: they
# are said again when it has ended.
tell() { printf '%s\n' "${said[@]}"; }
tell

cd "$work"
# A trap runs only once a foreground command has ended, but at once in a
# wait: the program runs in the background, with the terminal as its keyboard.
TEVRAK_DRIVE_C="$work" "$bin/$prog" <&0 &
progpid=$!
status=0
wait "$progpid" || status=$?
progpid=
tell
exit $status
