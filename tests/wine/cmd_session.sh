# The session of the Command Prompt tests (cmd*_wine.sh): wine's cmd in
# the folder the programs were unpacked into, at 80 by 25, and the lines
# typed at its prompt.
cp "$TEVRAK_WINDOWS_BIN/brolix.exe" "$TEVRAK_WINDOWS_BIN/tivan.exe" "$TEVRAK_WINDOWS_BIN/susdata.exe" \
    "$TEVRAK_SOURCE/docs/ROCKS.SUS" \
    "$TEVRAK_SOURCE/data/dorel.SAV" "$E2E_WORK/"
e2e_new_session -d -s "$E2E_SESSION" -x 80 -y 25 -c "$E2E_WORK" \
    env -u TEVRAK_PRN -u TEVRAK_DRIVE_C -u TEVRAK_COM1 -u TEVRAK_COM2 TEVRAK_JOURNAL=off wine cmd
e2e_tmux set-option -t "$E2E_SESSION" remain-on-exit on >/dev/null
e2e_tmux set-option -t "$E2E_SESSION" status off >/dev/null
e2e_wait_prompt ">" 60
wine_console_ready

# A line typed at the prompt, on a cleared window.
command_line() {
    e2e_answer cls
    e2e_wait_prompt ">"
    e2e_answer "$1"
}
at_prompt() { e2e_wait_prompt ">"; }

# brolix prints ROCKS.SUS (item 5, the file the browser shows first) and ends.
print_rocks() {
    command_line brolix
    e2e_wait_for " (7)  end of work"
    e2e_type 5
    e2e_wait_for "CH DRIVE"
    e2e_keys Enter
    e2e_wait_for " (7)  end of work"
    e2e_type 7
    at_prompt
}

