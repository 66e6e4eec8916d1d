#!/usr/bin/env bash
# brolix under a file-size limit (ulimit -f 1: 1024 bytes) measuring off line
# until the limit is reached: the record that crosses it fails with
# "Disk full" instead of killing the program, the .SUS file keeps exactly
# the whole records stored before, and the terminal is left as it was.
. "$(dirname "$0")/harness.sh" || exit 1

bin="${TEVRAK_BIN:?}/brolix"
stty_after="$E2E_WORK/stty.after"
: >"$E2E_STATUS"
e2e_tmux new-session -d -s "$E2E_SESSION" -x 80 -y 25 -c "$E2E_WORK" \
    env TEVRAK_DRIVE_C="$E2E_WORK" TEVRAK_PRN="$E2E_WORK/PRN.TXT" \
    bash -c 'stty -a >"$3.before"; ulimit -f 1; "$0"; echo $? >"$1"; stty -a >"$3"' "$bin" "$E2E_STATUS" x "$stty_after"
e2e_tmux set-option -t "$E2E_SESSION" remain-on-exit on >/dev/null
e2e_tmux set-option -t "$E2E_SESSION" status off >/dev/null

e2e_wait_for " (7)  end of work"
e2e_type "2"
e2e_wait_for "OFF LINE MEASUREMENT"
e2e_type "1"
e2e_ask "Total Susceptibility of Vessel (in E-6) ?" "0"
e2e_ask "Name of File (max 8 char)?" "limit"
e2e_ask "path (CR is current)?" ""
# 66 bytes a record: the header and 14 specimens fit in 1024 bytes, the 15th does not.
for i in $(seq 1 15); do
    e2e_ask "SPECIMEN NAME (max 12 chars, 0 -> end of work)?" "L$i"
    e2e_ask "SUSCEPTIBILITY (E-6)?" "$i"
done
status=$(e2e_wait_exit)
e2e_screen | grep -qF "Disk full - the program stops; the files are closed." || e2e_fail "no Disk full report"
[ "$status" = 1 ] || e2e_fail "exit status $status, not 1"

size=$(stat -c %s "$E2E_WORK/LIMIT.SUS")
[ "$size" = $((66 * 15)) ] || e2e_fail "LIMIT.SUS is $size bytes, not the 990 of its whole records"
tail -c 66 "$E2E_WORK/LIMIT.SUS" | grep -q "^L14 " || e2e_fail "the last whole record is not L14"

for _ in $(seq 50); do [ -s "$stty_after" ] && break; sleep 0.1; done
diff <(grep -o -- '-\?\(icanon\|echo\|icrnl\|opost\|isig\)\b' "$stty_after.before") \
     <(grep -o -- '-\?\(icanon\|echo\|icrnl\|opost\|isig\)\b' "$stty_after") >/dev/null ||
    e2e_fail "the terminal modes were not restored: $(cat "$stty_after")"
echo "ok"
