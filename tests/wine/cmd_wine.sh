#!/usr/bin/env bash
# brolix.exe and tivan.exe as an operator starts them: typed in a Command
# Prompt (wine's cmd) in the folder they were unpacked into. Each shows its
# first screen at once, without a key; the printout goes to PRINTOUT.TXT,
# which Windows' own `type` opens; cmd's quoting of a printer command
# works; a printer that is not installed is refused; tevrak.ini beside the data sets the printer, and a broken line of
# it is named; --help, /? and --version answer, any other argument gives
# the usage and status 2; susdata.exe shows its text in the console's
# characters; a window too small says how to make it larger.
. "$(dirname "$0")/wine_harness.sh" || exit 1
E2E_HOST=windows

cp "$TEVRAK_WINDOWS_BIN/brolix.exe" "$TEVRAK_WINDOWS_BIN/tivan.exe" "$TEVRAK_WINDOWS_BIN/susdata.exe" \
    "$TEVRAK_SOURCE/docs/ROCKS.SUS" \
    "$TEVRAK_SOURCE/data/dorel.SAV" "$E2E_WORK/"
e2e_new_session -d -s "$E2E_SESSION" -x 80 -y 25 -c "$E2E_WORK" \
    env -u TEVRAK_PRN -u TEVRAK_DRIVE_C -u TEVRAK_COM1 -u TEVRAK_COM2 TEVRAK_JOURNAL=off wine cmd
e2e_tmux set-option -t "$E2E_SESSION" remain-on-exit on >/dev/null
e2e_tmux set-option -t "$E2E_SESSION" status off >/dev/null
e2e_wait_prompt ">" 60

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

print_rocks
[ -s "$E2E_WORK/PRINTOUT.TXT" ] || e2e_fail "no PRINTOUT.TXT"
command_line "type PRINTOUT.TXT"
e2e_wait_for "BULK AND MASS SUSCEPTIBILITY OF SPECIMENS IN THE FILE: ROCKS"

# Readings typed in, no holder correction, one direction: a series of none.
printf 'M\r\n4\r\n1\r\nB\r\nC\r\nN\r\nN\r\n1\r\n' >"$E2E_WORK/tivan.sav"
command_line tivan
e2e_wait_for "To Leave Measurement Options press Insert key"
e2e_keys IC
e2e_ask "Name of File (max 8 char)?" "series"
e2e_ask "path (CR is current)?" ""
e2e_ask "Specimen Volume (in ccm)?" "10"
e2e_ask "Specimen Name (max.12 chars, 0->end) ?" "0"
at_prompt
[ -f "$E2E_WORK/SERIES.SU1" ] || e2e_fail "tivan made no SERIES.SU1"

command_line 'set "TEVRAK_PRN=|more >> OUT.TXT"'
at_prompt
print_rocks
cmp "$E2E_WORK/PRINTOUT.TXT" "$E2E_WORK/OUT.TXT" || e2e_fail "the command printed otherwise: $(od -c "$E2E_WORK/OUT.TXT" | head)"

# A printer that is not installed is the printer's failure, naming the
# printers there are, and no file of its name is made.
command_line 'set TEVRAK_PRN=HP LaserJet 4'
at_prompt
command_line brolix
e2e_wait_for " (7)  end of work"
e2e_type 5
e2e_wait_for "CH DRIVE"
e2e_keys Enter
e2e_wait_for "Device unavailable - the program stops; the files are closed."
e2e_wait_for "LPT1: (HP LaserJet 4): no printer of that name is installed ("
at_prompt
[ ! -e "$E2E_WORK/HP LaserJet 4" ] || e2e_fail "the printout went into a file named as the printer"

command_line 'set TEVRAK_PRN='
printf '; the lab PC\r\n[tevrak]\r\nPRN=REPORT.TXT\r\n' >"$E2E_WORK/tevrak.ini"
print_rocks
cmp "$E2E_WORK/PRINTOUT.TXT" "$E2E_WORK/REPORT.TXT" || e2e_fail "the settings file's printer printed otherwise"

printf 'PRN=REPORT.TXT\r\nPORT1=COM3\r\n' >"$E2E_WORK/tevrak.ini"
command_line brolix
e2e_wait_for "brolix: Bad settings file - the program stops."
e2e_wait_for 'tevrak.ini line 2: "PORT1=COM3": no such setting'
command_line 'echo status %ERRORLEVEL%'
e2e_wait_for "status 1"
rm "$E2E_WORK/tevrak.ini"

for answer in "brolix /?:Usage: brolix" "tivan --help:Usage: tivan" "brolix --version:brolix (tevrak) "; do
    command_line "${answer%%:*}"
    e2e_wait_for "${answer#*:}"
    command_line 'echo status %ERRORLEVEL%'
    e2e_wait_for "status 0"
done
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
