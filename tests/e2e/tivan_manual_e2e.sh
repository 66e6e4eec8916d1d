#!/usr/bin/env bash
# tivan in a real terminal with readings typed in: the title and the
# options form, a wrong code refused, a one-direction series of two
# specimens, the .SU1 file and the printed log byte for byte.
. "$(dirname "$0")/harness.sh"


cp "${TEVRAK_SOURCE:?}/data/tivan.sav" "$E2E_WORK/tivan.sav"
e2e_start tivan
e2e_wait_for "To Leave Measurement Options press Insert key"
screen=$(e2e_screen)
[ "$(sed -n 1p <<<"$screen")" = "PROGRAM TIVAN (ver. 2.2)" ] || e2e_fail "title not on row 1"
[ "$(sed -n 12p <<<"$screen")" = "         MEASUREMENT OPTIONS" ] || e2e_fail "form title not on row 12"
grep -qF " Bulk/Mass   Susceptibility                   : B" <<<"$screen" || e2e_fail "bulk/mass row"

# "V" on the bulk/mass row is refused after the form is left.
e2e_keys Down Down Down
e2e_type "v"
e2e_keys IC
e2e_wait_for "wrong input, repeat it, please"
e2e_wait_for "To Leave Measurement Options press Insert key"
screen=$(e2e_screen)
[ "$(sed -n 3p <<<"$screen")" = "wrong input, repeat it, please" ] || e2e_fail "message not on row 3"
grep -qF " Bulk/Mass   Susceptibility                   : B" <<<"$screen" || e2e_fail "default not restored"

# Manual input, QMB-4, outprint, no holder correction, one direction.
e2e_type "m"
e2e_keys Down Down Down Down Down
e2e_type "y"
e2e_keys Down
e2e_type "n"
e2e_keys Down
e2e_type "1"
# F2 leaves the form as Insert does, for keyboards without an Insert key.
e2e_keys F2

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
e2e_wait_for "Specimen Name    ROCK1"
e2e_wait_for "Bulk Susceptibility (E-6) =     123.4"
e2e_answer "ROCK2"
e2e_wait_for "retain) NRM  ?"
e2e_answer "AF10"
e2e_wait_for "Range Number, Data Reading?"
e2e_answer "6,600"
e2e_wait_for "Bulk Susceptibility (E-6) =    1200.0"
e2e_answer "0"
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "exit status $status"

title='Specimen      T V/M       State   Susc      '
rec1='ROCK1         B  10       NRM      123.4    '
rec2='ROCK2         B  10       AF10     1200     '
printf '%s\r\n%s\r\n%s\r\n' "$title" "$rec1" "$rec2" >"$E2E_WORK/expected.su1"
cmp "$E2E_WORK/expected.su1" "$E2E_WORK/ROCK.SU1" || e2e_fail "ROCK.SU1 differs: $(od -c "$E2E_WORK/ROCK.SU1" | head -20)"
printf '\r\n     SUSCEPTIBILITY OF SPECIMENS IN THE FILE: ROCK.SU1\r\n\r\n     %s\r\n\r\n     %s\r\n     %s\r\n\f\r\n' \
    "$title" "$rec1" "$rec2" >"$E2E_WORK/expected.prn"
cmp "$E2E_WORK/expected.prn" "$E2E_WORK/PRN.TXT" || e2e_fail "log differs: $(od -c "$E2E_WORK/PRN.TXT" | head -20)"
printf 'M\r\n4\r\n1\r\nB\r\nC\r\nY\r\nN\r\n1\r\n' >"$E2E_WORK/expected.sav"
cmp "$E2E_WORK/expected.sav" "$E2E_WORK/tivan.sav" || e2e_fail "tivan.sav differs"
echo "ok"
