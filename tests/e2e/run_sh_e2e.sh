#!/usr/bin/env bash
# ./run.sh on the prebuilt programs, ended from outside: sent SIGTERM, or its
# window closed (SIGHUP). Either way neither brolix nor a bridgesim of that
# run stays behind, and the simulators' folder is gone.
. "$(dirname "$0")/harness.sh" || exit 1

tmp="$E2E_WORK/tmp"
mkdir -p "$tmp"

alive() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
    [[ $state != Z* ]]
}

# Starts run.sh from an interactive shell in the window, as an operator
# would, and waits for brolix's main menu; sets run, brolix and sims to the
# process ids of that run. The shell notes run.sh's exit status.
start_run() {
    : >"$E2E_STATUS"
    e2e_new_session -d -s "$E2E_SESSION" -x 80 -y 25 -c "$E2E_WORK" \
        env -u TEVRAK_COM1 -u TEVRAK_COM2 TEVRAK_BIN="$TEVRAK_BIN" TEVRAK_WORK="$E2E_WORK/work" TMPDIR="$tmp" \
        PS1='$ ' HISTFILE=/dev/null bash --norc --noprofile -i
    e2e_tmux set-option -t "$E2E_SESSION" status off >/dev/null
    e2e_wait_prompt '$'
    e2e_answer "bash '${TEVRAK_SOURCE:?TEVRAK_SOURCE must name the source folder}/run.sh'; echo \$? >'$E2E_STATUS'"
    e2e_wait_for " (7)  end of work"
    local shell
    shell=$(e2e_tmux display-message -p -t "$E2E_SESSION" '#{pane_pid}')
    run=$(pgrep -P "$shell" -x bash) || e2e_fail "run.sh not found"
    brolix=$(pgrep -P "$run" -x brolix) || e2e_fail "brolix not found"
    sims=$(pgrep -P "$run" -x bridgesim | tr '\n' ' ')
    [ "$(wc -w <<<"$sims")" -eq 2 ] || e2e_fail "not two bridges: $sims"
    compgen -G "$tmp/tevrak-sim.*" >/dev/null || e2e_fail "no simulators' folder in $tmp"
}

# all_gone HOW: within 10 s run.sh, brolix and the bridges have ended and
# the simulators' folder is removed.
all_gone() {
    local deadline=$((SECONDS + 10)) left p
    while [ $SECONDS -le $deadline ]; do
        left=""
        for p in $run $brolix $sims; do alive "$p" && left+=" $(ps -o comm= -p "$p")($p)"; done
        left+=$(compgen -G "$tmp/tevrak-sim.*" | sed 's/^/ /')
        [ -n "$left" ] || return 0
        sleep 0.1
    done
    e2e_fail "after $1 left behind:$left"
}

start_run
kill -TERM "$run"
all_gone SIGTERM
[ "$(e2e_wait_exit)" = 143 ] || e2e_fail "run.sh did not end with the status of SIGTERM"
e2e_tmux kill-session -t "$E2E_SESSION"

start_run
e2e_tmux kill-window -t "$E2E_SESSION"
all_gone "the window was closed"

# Killed outright, run.sh cleans up nothing: the bridges end by themselves,
# and brolix, which still has its window, ends when the window goes.
start_run
kill -KILL "$run"
deadline=$((SECONDS + 10))
while :; do
    left=""
    for p in $sims; do alive "$p" && left+=" $p"; done
    [ -n "$left" ] || break
    [ $SECONDS -le $deadline ] || e2e_fail "after SIGKILL of run.sh the bridges$left are still running"
    sleep 0.1
done
alive "$brolix" || e2e_fail "brolix ended with run.sh, though its window is still there"
e2e_tmux kill-window -t "$E2E_SESSION"
sims=
run=
rm -rf "$tmp"/tevrak-sim.*
all_gone "the window of the killed run was closed"
echo ok
