# End-to-end harness: runs a built program in an 80 by 25 tmux window,
# types into it and reads the screen back. Source it from a test script:
# each tests/e2e/NAME_e2e.sh is the ctest test e2e.NAME_e2e, found when
# cmake runs. A script with a line "# e2e parts: A B" is instead one test
# for each part, e2e.NAME_e2e.A and so on, each run as `bash script A`, side
# by side: split a long dialogue so, each part with its own folder and bridges.
#
#   e2e_start brolix          start bin/brolix in a fresh working folder
#   e2e_keys Down Enter "7"   send keys (tmux key names or text)
#   e2e_type "ROCK1"          send text literally
#   e2e_wait_for "MAIN MENU"  wait until the screen shows the text (fails after E2E_TIMEOUT s)
#   e2e_wait_prompt "NAME?"   wait until the cursor's line ends with the text
#   e2e_cursor_line           print the cursor's line (without trailing blanks)
#   e2e_ask "NAME?" "R1"     wait for that prompt (optionally a timeout in s), then answer
#   e2e_type_ahead "R1"       answer the next prompt before it shows: the keys
#                             end the pauses of a QMB-5's start at once (a key
#                             ends a pause, as on the old PC) and wait for
#                             the prompt; for tests the pauses are not about
#   e2e_wait_cursor "14 58"   wait until the cursor stands there (row, column from 0)
#   e2e_screen                print the screen (plain text)
#   e2e_wait_exit             wait for the program to end; prints its exit status
#   e2e_hang_up brolix        close the window (the terminal hangs up) and wait
#                             until the program of that name has ended
#   e2e_brolix_online 3 1 1   from brolix's main menu into an on-line measurement:
#                             the menu digits of model, port and vessel correction
#   e2e_fail "message"        report and end the test with failure
#   e2e_writing_device PATH B a pseudo-terminal linked at PATH whose far end
#                             writes the Python bytes B again and again, as
#                             fast as the line takes them (needs python3)
#
# Environment: TEVRAK_BIN (the build's bin folder) must be set; E2E_WORK is
# the working folder (drive C:), created here; the printer goes to
# $E2E_WORK/PRN.TXT. E2E_LAUNCH (an array, empty here) is a command that
# e2e_start runs the program under, such as a seccomp launcher.
set -u

E2E_TIMEOUT=${E2E_TIMEOUT:-20}
E2E_SOCKET="tevrak-e2e-$$-$RANDOM"
E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/tevrak-e2e.XXXXXX")
E2E_SESSION=e2e
E2E_LAUNCH=()
# The program's exit status, written by the shell that runs it: tmux now and
# then leaves an ended program unreaped, and its pane never tells the status.
E2E_STATUS=$(mktemp "${TMPDIR:-/tmp}/tevrak-e2e-status.XXXXXX")

e2e_tmux() { tmux -L "$E2E_SOCKET" -f /dev/null "$@"; }

# tmux new-session ARGS. A server of the socket that is still shutting down
# (told to stop, or its last session closed) takes the new session with it:
# then the session is made again, by the next server.
e2e_new_session() {
    local tries=0
    until e2e_tmux new-session "$@" 2>/dev/null; do
        tries=$((tries + 1))
        [ $tries -lt 50 ] || e2e_fail "tmux made no session: $(e2e_tmux new-session "$@" 2>&1)"
        sleep 0.1
    done
}

E2E_DEVICES=()
e2e_cleanup() {
    [ ${#E2E_DEVICES[@]} -eq 0 ] || { kill "${E2E_DEVICES[@]}" 2>/dev/null; wait "${E2E_DEVICES[@]}" 2>/dev/null; }
    e2e_tmux kill-server >/dev/null 2>&1 || true
    rm -f "$E2E_STATUS"
    if [ -z "${E2E_KEEP:-}" ]; then rm -rf "$E2E_WORK"; fi
}
trap e2e_cleanup EXIT

e2e_fail() {
    echo "FAIL: $*" >&2
    echo "---- screen ----" >&2
    e2e_screen >&2 || true
    echo "----------------" >&2
    exit 1
}

# e2e_start PROGRAM [ENV=VALUE ...]
e2e_start() {
    local prog=$1
    shift
    local bin="${TEVRAK_BIN:?TEVRAK_BIN must name the bin folder of the build}/$prog"
    [ -x "$bin" ] || e2e_fail "no program $bin"
    local envs=(TEVRAK_DRIVE_C="$E2E_WORK" TEVRAK_PRN="$E2E_WORK/PRN.TXT" "$@")
    : >"$E2E_STATUS"
    e2e_new_session -d -s "$E2E_SESSION" -x 80 -y 25 -c "$E2E_WORK" \
        env "${envs[@]}" "${E2E_LAUNCH[@]}" sh -c '"$0"; echo $? >"$1"' "$bin" "$E2E_STATUS"
    e2e_tmux set-option -t "$E2E_SESSION" remain-on-exit on >/dev/null
    e2e_tmux set-option -t "$E2E_SESSION" status off >/dev/null
    e2e_tmux resize-window -t "$E2E_SESSION" -x 80 -y 25 >/dev/null 2>&1 || true
}

e2e_keys() { e2e_tmux send-keys -t "$E2E_SESSION" "$@"; }
e2e_type() { e2e_tmux send-keys -t "$E2E_SESSION" -l "$1"; }
# Types a line and Enter.
e2e_answer() {
    e2e_type "$1"
    e2e_keys Enter
}

e2e_screen() { e2e_tmux capture-pane -p -t "$E2E_SESSION"; }
# The screen with colour escapes.
e2e_screen_colours() { e2e_tmux capture-pane -p -e -t "$E2E_SESSION"; }

e2e_wait_for() {
    local text=$1 limit=${2:-$E2E_TIMEOUT}
    local deadline=$((SECONDS + limit))
    while [ $SECONDS -le $deadline ]; do
        if e2e_screen | grep -qF -- "$text"; then return 0; fi
        sleep 0.1
    done
    e2e_fail "screen never showed: $text"
}

# The line the cursor stands on, without its trailing blanks.
e2e_cursor_line() {
    local row line
    row=$(e2e_tmux display-message -p -t "$E2E_SESSION" '#{cursor_y}')
    line=$(e2e_screen | sed -n "$((row + 1))p")
    printf '%s' "${line%"${line##*[! ]}"}"
}

# Waits until the line the cursor stands on ends with TEXT (trailing blanks
# ignored): the program is waiting there for an answer.
e2e_wait_prompt() {
    local text=${1%"${1##*[! ]}"} limit=${2:-$E2E_TIMEOUT}
    local deadline=$((SECONDS + limit))
    while [ $SECONDS -le $deadline ]; do
        case "$(e2e_cursor_line)" in *"$text") return 0 ;; esac
        sleep 0.1
    done
    e2e_fail "no prompt: $text"
}

e2e_cursor() { e2e_tmux display-message -p -t "$E2E_SESSION" '#{cursor_y} #{cursor_x}'; }

e2e_wait_cursor() {
    local limit=${2:-$E2E_TIMEOUT}
    local deadline=$((SECONDS + limit))
    while [ $SECONDS -le $deadline ]; do
        [ "$(e2e_cursor)" = "$1" ] && return 0
        sleep 0.1
    done
    e2e_fail "cursor not at $1 but at $(e2e_cursor)"
}

e2e_wait_exit() {
    local limit=${1:-$E2E_TIMEOUT}
    local deadline=$((SECONDS + limit))
    while [ $SECONDS -le $deadline ]; do
        if [ -s "$E2E_STATUS" ]; then
            cat "$E2E_STATUS"
            return 0
        fi
        sleep 0.1
    done
    e2e_fail "program did not end"
}

e2e_hang_up() {
    local shell pid deadline
    shell=$(e2e_tmux display-message -p -t "$E2E_SESSION" '#{pane_pid}')
    pid=$(pgrep -P "$shell" -x "$1") || e2e_fail "$1 not found"
    e2e_tmux kill-session -t "$E2E_SESSION"
    deadline=$((SECONDS + E2E_TIMEOUT))
    while kill -0 "$pid" 2>/dev/null; do
        [ $SECONDS -le $deadline ] || e2e_fail "$1 did not end on the hang-up"
        sleep 0.05
    done
}

e2e_ask() {
    e2e_wait_prompt "$1" "${3:-$E2E_TIMEOUT}"
    e2e_answer "$2"
}

e2e_type_ahead() {
    e2e_answer "$1"
}

e2e_brolix_online() {
    e2e_wait_for " (7)  end of work"
    e2e_type "1"
    e2e_wait_for "ON LINE MEASUREMENT"
    e2e_type "$1"
    e2e_wait_for "INSTRUMENT IS CONNECTED TO"
    e2e_type "$2"
    e2e_wait_for "CORRECTION FOR SUSCEPTIBILITY OF VESSEL"
    e2e_type "$3"
}

e2e_writing_device() {
    command -v python3 >/dev/null || e2e_fail "python3 is needed for a device that writes"
    python3 - "$1" "$2" <<'EOF' &
import os, pty, sys, tty
master, slave = pty.openpty()
tty.setraw(slave)
os.symlink(os.ttyname(slave), sys.argv[1])
chunk = eval(sys.argv[2])
while True:
    os.write(master, chunk)
EOF
    E2E_DEVICES+=($!)
    local _
    for _ in $(seq 100); do [ -e "$1" ] && return 0; sleep 0.1; done
    e2e_fail "the device made no $1"
}
