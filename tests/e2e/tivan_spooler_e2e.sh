#!/usr/bin/env bash
# tivan printing its log through a spooler command: what the spooler says
# stays off the screen and the log ends with its form feed. (A spooler that
# does not end after its page is a test of tivan's shell, on a short bound.)
. "$(dirname "$0")/harness.sh"

# Manual input, QMB-4, bulk, constant volume, outprint, no holder, one direction.
printf 'M\r\n4\r\n1\r\nB\r\nC\r\nY\r\nN\r\n1\r\n' >"$E2E_WORK/tivan.sav"

e2e_start tivan TEVRAK_PRN="|echo request id is lp-1; echo spooler note >&2; cat >> '$E2E_WORK/PRN.TXT'"
# One specimen; the name "0" then ends the series and sends the form feed.
e2e_wait_for "To Leave Measurement Options press Insert key"
e2e_keys IC
e2e_wait_for "Name of File (max 8 char)?"
e2e_answer "rock"
e2e_wait_for "path (CR is current)?"
e2e_keys Enter
e2e_wait_for "Specimen Volume (in ccm)?"
e2e_answer "10"
e2e_wait_for "Specimen Name (max.12 chars, 0->end) ?"
e2e_answer "ROCK1"
e2e_wait_for "Magnetic State (max 7 chars, CR ->retain)"
e2e_answer "NRM"
e2e_wait_for "Range Number, Data Reading?"
e2e_answer "5,123.4"
e2e_wait_for "Bulk Susceptibility (E-6) =     123.4"
# The spooler has been running since the heading; the end of the program
# would redraw the screen over what it wrote.
for text in "request id" "spooler note"; do
    ! e2e_screen | grep -qF "$text" || e2e_fail "the spooler wrote on the screen: $text"
done
e2e_answer "0"
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "exit status $status"
tail -c 3 "$E2E_WORK/PRN.TXT" | cmp -s - <(printf '\f\r\n') || e2e_fail "log without its form feed"
grep -qF "     ROCK1         B  10       NRM      123.4    " "$E2E_WORK/PRN.TXT" || e2e_fail "specimen line not printed"

echo "ok"
