# The harness of the Windows programs under wine: each test runs the same
# dialogue with the Linux programs and then with the Windows ones, in tmux
# at 80 by 25 as tests/e2e does, and compares what both wrote.
#
#   wine_twice FUNC       runs FUNC for each host (E2E_HOST linux and
#                         windows, side by side), each in a working folder
#                         (drive C:) of its own: LINUX_WORK, WINDOWS_WORK
#   wine_bridge ARGS      starts bridgesim (ARGS after --model) on the line
#                         that the host's COM1 reads; BRIDGE_ENV is what
#                         e2e_start must be given for COM1
#   snap NAME             keeps the screen as NAME, for same_screens
#   same_files F...       the files are byte for byte the same on both hosts
#   same_screens          every screen kept is the same on both hosts
#   same_journals         the measurement journals are the same but for
#                         the times and the host's device names
#   wine_left PATTERN     a program whose command line matches PATTERN,
#                         started by this test's programs, still runs
#   wine_console_ready    wait until wine's console reads the window's keys
#
# Environment: TEVRAK_BIN (the Linux build's bin folder: bridgesim and the
# Linux programs), TEVRAK_WINDOWS_BIN (brolix.exe, tivan.exe), TEVRAK_SOURCE,
# WINEPREFIX (a prefix whose registry maps COMn to TEVRAK_WINE_PORTS/comn,
# made by scripts/windows.sh --test) and TEVRAK_WINE_COM, the COM number
# this test has alone (tests run side by side on one prefix).
. "${TEVRAK_SOURCE:?}/tests/e2e/harness.sh" || exit 1

LINUX_BIN=${TEVRAK_BIN:?}
for needed in "$LINUX_BIN/bridgesim" "$LINUX_BIN/brolix" "$LINUX_BIN/tivan"; do
    [ -x "$needed" ] || { echo "SKIP: no Linux build ($needed)"; exit 77; }
done
: "${TEVRAK_WINDOWS_BIN:?}" "${TEVRAK_WINE_PORTS:?}" "${TEVRAK_WINE_COM:?}" "${WINEPREFIX:?}"
# COM9..COM17 are the serial port's tests' lines (scripts/windows.sh): the
# tests past the eighth take the ports after them.
[ "$TEVRAK_WINE_COM" -le 8 ] || TEVRAK_WINE_COM=$((TEVRAK_WINE_COM + 9))
export WINEDEBUG=${WINEDEBUG:--all}

# The Windows programs behind names the harness starts: folders and files
# in the environment are given in Windows' form (Z: is the root folder).
WINE_WRAPPERS=$(mktemp -d "${TMPDIR:-/tmp}/tevrak-wine-bin.XXXXXX")
for prog in brolix tivan; do
    cat >"$WINE_WRAPPERS/$prog" <<'WRAPPER'
#!/bin/sh
for v in TEVRAK_DRIVE_C TEVRAK_PRN TEVRAK_JOURNAL; do
    eval "val=\${$v:-}"
    case "$val" in /*) export "$v=Z:$(printf '%s' "$val" | tr / '\\')" ;; esac
done
exec wine "$TEVRAK_WINDOWS_BIN/$(basename "$0").exe"
WRAPPER
    chmod +x "$WINE_WRAPPERS/$prog"
done
export TEVRAK_WINDOWS_BIN

LINUX_WORK=
WINDOWS_WORK=
BRIDGE_PIDS=()
wine_stop_bridges() {
    local pid
    for pid in "${BRIDGE_PIDS[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    BRIDGE_PIDS=()
}
wine_cleanup() {
    if [ -n "$LINUX_HALF" ]; then kill "$LINUX_HALF" 2>/dev/null; wait "$LINUX_HALF" 2>/dev/null; fi
    wine_stop_bridges
    e2e_cleanup
    rm -rf "$WINE_WRAPPERS" "$E2E_WORK.snaps" "$E2E_WORK.bridge.log"
    if [ -n "$LINUX_WORK" ]; then
        rm -rf "$LINUX_WORK.snaps" "$LINUX_WORK.bridge.log"
        if [ -z "${E2E_KEEP:-}" ]; then rm -rf "$LINUX_WORK"; fi
    fi
}
trap wine_cleanup EXIT

wine_bridge() {
    local link
    if [ "$E2E_HOST" = linux ]; then
        link="$E2E_WORK/com1"
        BRIDGE_ENV="TEVRAK_COM1=$link"
    else
        # The registry maps COMn to this path; the program's COM1 is COMn,
        # as TEVRAK_COM1=COM7 maps it to a USB adapter's port.
        link="$TEVRAK_WINE_PORTS/com$TEVRAK_WINE_COM"
        BRIDGE_ENV="TEVRAK_COM1=COM$TEVRAK_WINE_COM"
        rm -f "$link"
    fi
    "$LINUX_BIN/bridgesim" --model "$@" --link "$link" >"$E2E_WORK.bridge.log" 2>&1 &
    BRIDGE_PIDS+=($!)
    local _
    for _ in $(seq 100); do [ -e "$link" ] && return 0; sleep 0.1; done
    e2e_fail "bridgesim made no $link: $(cat "$E2E_WORK.bridge.log")"
}

# Kept once it has stood still for a moment: the terminal may still be
# drawing what the program sent before it waited.
snap() {
    local before now _
    mkdir -p "$E2E_WORK.snaps"
    before=$(e2e_screen)
    for _ in $(seq 20); do
        sleep 0.15
        now=$(e2e_screen)
        [ "$now" = "$before" ] && break
        before=$now
    done
    printf '%s\n' "$now" >"$E2E_WORK.snaps/$1"
}

# The Linux half runs beside the Windows one, on a tmux server of its own.
LINUX_HALF=
wine_twice() {
    LINUX_WORK=$(mktemp -d "${TMPDIR:-/tmp}/tevrak-e2e.XXXXXX")
    (
        E2E_HOST=linux
        TEVRAK_BIN=$LINUX_BIN
        E2E_WORK=$LINUX_WORK
        E2E_SOCKET="$E2E_SOCKET-linux"
        E2E_STATUS=$(mktemp "${TMPDIR:-/tmp}/tevrak-e2e-status.XXXXXX")
        BRIDGE_PIDS=()
        trap 'wine_stop_bridges; e2e_tmux kill-server >/dev/null 2>&1; rm -f "$E2E_STATUS"' EXIT
        "$1"
    ) &
    LINUX_HALF=$!
    E2E_HOST=windows
    TEVRAK_BIN=$WINE_WRAPPERS
    "$1"
    wine_stop_bridges
    WINDOWS_WORK=$E2E_WORK
    wait "$LINUX_HALF" || { LINUX_HALF=; e2e_fail "the Linux run failed (above)"; }
    LINUX_HALF=
}

same_files() {
    local f
    for f in "$@"; do
        [ -f "$LINUX_WORK/$f" ] || e2e_fail "the Linux program wrote no $f"
        [ -f "$WINDOWS_WORK/$f" ] || e2e_fail "the Windows program wrote no $f"
        cmp "$LINUX_WORK/$f" "$WINDOWS_WORK/$f" || {
            diff <(od -c "$LINUX_WORK/$f") <(od -c "$WINDOWS_WORK/$f") >&2
            e2e_fail "$f differs between the hosts"
        }
    done
}

same_journals() {
    local host
    for host in "$LINUX_WORK" "$WINDOWS_WORK"; do
        compgen -G "$host/measurement-journal/*.jsonl" >/dev/null || e2e_fail "no journal in $host"
        sed -E 's/"time":"[^"]*"//; s/"device":"[^"]*"//' "$host"/measurement-journal/*.jsonl >"$host.journal"
    done
    diff "$LINUX_WORK.journal" "$WINDOWS_WORK.journal" >&2 || e2e_fail "the journals differ between the hosts"
    rm -f "$LINUX_WORK.journal" "$WINDOWS_WORK.journal"
}

same_screens() {
    diff -r "$LINUX_WORK.snaps" "$WINDOWS_WORK.snaps" >&2 || e2e_fail "the screens differ between the hosts"
}

# A program that this test's programs started has their drive C: in its
# environment; other tests' (of this run or another) have theirs.
wine_left() {
    local pid drive
    drive="TEVRAK_DRIVE_C=Z:$(printf '%s' "$E2E_WORK" | tr / '\\')"
    for pid in $(pgrep -f "$1"); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "$drive" && return 0
    done
    return 1
}

# Keys typed before wine's console has taken the terminal over are echoed
# by the terminal and reach the program with Enter as a line feed: the
# console has it once the terminal is raw.
wine_console_ready() {
    local tty _
    tty=$(e2e_tmux display-message -p -t "$E2E_SESSION" '#{pane_tty}')
    for _ in $(seq 200); do
        stty -F "$tty" -a 2>/dev/null | grep -qw -- -icanon && return 0
        sleep 0.05
    done
    e2e_fail "wine's console never took the terminal $tty"
}
