#!/usr/bin/env bash
# brolix.exe and susdata.exe typed in a Command Prompt (wine's cmd) in the
# folder they were unpacked into: an argument brolix does not know gives
# the usage and status 2; susdata.exe shows its text in the console's
# characters; a window too small says how to make it larger (--help, /?
# and --version are cmd_help_wine.sh; what they print and the settings
# cmd_wine.sh).
. "$(dirname "$0")/wine_harness.sh" || exit 1
E2E_HOST=windows
. "$TEVRAK_SOURCE/tests/wine/cmd_session.sh" || exit 1

command_line "brolix ROCKS.SUS"
e2e_wait_for 'brolix: unknown argument "ROCKS.SUS"'
command_line 'echo status %ERRORLEVEL%'
e2e_wait_for "status 2"
# susdata.exe writes to the console in the console's characters; its files
# stay UTF-8.
sed 's/^GR-1/K\x94-3/' "$E2E_WORK/ROCKS.SUS" >"$E2E_WORK/KOE.SUS"
command_line 'susdata csv KOE.SUS'
e2e_wait_for "Kö-3"
command_line 'susdata csv KOE.SUS > KOE.CSV'
at_prompt
grep -q $'K\xc3\xb6-3' "$E2E_WORK/KOE.CSV" || e2e_fail "the CSV file is not UTF-8: $(od -c "$E2E_WORK/KOE.CSV" | head -3)"

# A window too small says its size and how to change it (wine's console
# takes the terminal's size when it starts).
e2e_tmux kill-session -t "$E2E_SESSION"
e2e_new_session -d -s "$E2E_SESSION" -x 70 -y 20 -c "$E2E_WORK" \
    env -u TEVRAK_PRN -u TEVRAK_DRIVE_C TEVRAK_JOURNAL=off wine brolix.exe
e2e_tmux set-option -t "$E2E_SESSION" status off >/dev/null
for _ in $(seq 100); do
    e2e_screen | tr -d '\n' | grep -qF "(now 70x20): drag its corner, or set the window size under Properties" && break
    sleep 0.2
done
e2e_screen | tr -d '\n' | grep -qF "(now 70x20): drag its corner" || e2e_fail "no notice of the window's size"
echo "ok"
