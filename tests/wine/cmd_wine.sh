#!/usr/bin/env bash
# brolix.exe and tivan.exe as an operator starts them: typed in a Command
# Prompt (wine's cmd) in the folder they were unpacked into. Each shows its
# first screen at once, without a key; the printout goes to PRINTOUT.TXT,
# which Windows' own `type` opens; cmd's quoting of a printer command
# works; a printer that is not installed is refused; tevrak.ini beside the
# data sets the printer, and a broken line of it is named (the arguments,
# the console and the window are cmd_help_wine.sh and cmd_args_wine.sh).
. "$(dirname "$0")/wine_harness.sh" || exit 1
E2E_HOST=windows
. "$TEVRAK_SOURCE/tests/wine/cmd_session.sh" || exit 1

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
echo "ok"
