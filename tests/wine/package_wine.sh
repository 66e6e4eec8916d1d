#!/usr/bin/env bash
# What a lab PC gets. The ZIP: one top folder, whose README names what the
# ZIP holds, and the texts with CR LF. The installer as a lab's IT runs
# it: a silent install (/S) into a
# program folder and a data folder of the test's own; brolix started by
# its Start-menu shortcut's command line, in the shortcut's folder; the
# silent uninstall takes the programs, shortcuts and the entry of the
# system's list, and leaves the data folder with what was measured.
. "$(dirname "$0")/wine_harness.sh" || exit 1
E2E_HOST=windows

# scripts/windows.sh may still be making the installer beside the other
# tests: the file names its maker.
pending=${TEVRAK_WINDOWS_BUILD:?}/installer.pending
while [ -s "$pending" ] && kill -0 "$(cat "$pending" 2>/dev/null)" 2>/dev/null; do sleep 0.1; done
setup=$(compgen -G "$TEVRAK_WINDOWS_BUILD/tevrak-*-win64-setup.exe" | head -1)
[ -n "$setup" ] || e2e_fail "no installer in $TEVRAK_WINDOWS_BUILD (scripts/windows.sh makes it)"
windows() { printf 'Z:%s' "$1" | tr / '\\'; }

zip=${setup%-setup.exe}.zip
python3 - "$zip" <<'PY' || e2e_fail "the ZIP and its README disagree"
import re, sys, zipfile
names = zipfile.ZipFile(sys.argv[1]).namelist()
top = {n.split("/")[0] for n in names}
folder = sys.argv[1].rsplit("/", 1)[-1][: -len(".zip")]
assert top == {folder}, f"top folders {top}, not {folder}"
files = {n.split("/", 1)[1] for n in names if not n.endswith("/")}
readme = zipfile.ZipFile(sys.argv[1]).read(folder + "/README.txt").decode()
assert folder in readme, "the README does not name the top folder"
listed = set(re.findall(r"^    ([\w., ]+?) {2,}", readme, re.M))
listed = {f.strip() for line in listed for f in line.split(",")}
assert listed == files, f"the README lists {sorted(listed)}, the ZIP has {sorted(files)}"
for text in ("README.txt", "GUIDE.txt"):
    body = zipfile.ZipFile(sys.argv[1]).read(folder + "/" + text)
    assert body.count(b"\n") == body.count(b"\r\n") > 0, f"{text} without CR LF"
PY

program="$E2E_WORK/Programs/tevrak"
data="$E2E_WORK/labdata"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\tevrak'
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/tevrak"

# (NSIS takes /D= and /DATA= only unquoted: folders without blanks.)
wine "$setup" /S "/DATA=$(windows "$data")" "/D=$(windows "$program")" 2>/dev/null || e2e_fail "the install failed"
for f in brolix.exe tivan.exe susdata.exe bridgesim.exe GUIDE.txt README.txt uninstall.exe; do
    [ -f "$program/$f" ] || e2e_fail "no $f installed"
done
cmp "$data/dorel.SAV" "$TEVRAK_SOURCE/data/dorel.SAV" || e2e_fail "no dorel.SAV in the data folder"
cmp "$data/tivan.sav" "$TEVRAK_SOURCE/data/tivan.sav" || e2e_fail "no tivan.sav in the data folder"
for link in brolix tivan "Data folder" Guide; do
    [ -f "$menu/$link.lnk" ] || e2e_fail "no Start-menu shortcut $link"
done
wine reg query "$key" /v UninstallString 2>&1 | grep -qF "uninstall.exe" || e2e_fail "not in the system's list"
grep -q $'\r$' "$program/GUIDE.txt" || e2e_fail "the guide has no CR LF"

# The shortcut's command line, run by cmd.exe in the shortcut's folder.
{ read -r folder; read -r arguments; } < <(python3 "$TEVRAK_SOURCE/tests/wine/lnk_command.py" "$menu/brolix.lnk")
[ "$folder" = "$(windows "$data")" ] || e2e_fail "the shortcut starts in $folder"
printf '@"%%SystemRoot%%\\system32\\cmd.exe" %s\r\n' "$arguments" >"$E2E_WORK/shortcut.bat"
e2e_new_session -d -s "$E2E_SESSION" -x 80 -y 25 -c "$data" \
    env -u TEVRAK_PRN -u TEVRAK_DRIVE_C TEVRAK_JOURNAL=off wine cmd /c "$(windows "$E2E_WORK/shortcut.bat")"
e2e_tmux set-option -t "$E2E_SESSION" status off >/dev/null
e2e_wait_for " (7)  end of work" 60
e2e_type 2
e2e_wait_for "OFF LINE MEASUREMENT"
e2e_type 3
e2e_ask "Total Susceptibility of Vessel (in E-6) ?" "1.5"
e2e_ask "Name of File (max 8 char)?" "rock1"
e2e_ask "path (CR is current)?" ""
e2e_ask "SPECIMEN NAME (max 12 chars, 0 -> end of work)?" "S1"
e2e_ask "RANGE NUMBER, SUSCEPTIBILITY READING (E-6)?" "4,100"
e2e_ask "SPECIMEN NAME (max 12 chars, 0 -> end of work)? " "0"
e2e_wait_for " (7)  end of work"
e2e_type 7
e2e_wait_prompt ">"
[ -f "$data/ROCK1.SUS" ] || e2e_fail "brolix of the shortcut wrote no ROCK1.SUS in the data folder"
e2e_tmux kill-session -t "$E2E_SESSION"

# _? runs the uninstaller in place, so that it is done when it returns.
wine "$program/uninstall.exe" /S "_?=$(windows "$program")" 2>/dev/null || e2e_fail "the uninstall failed"
for f in brolix.exe tivan.exe susdata.exe bridgesim.exe GUIDE.txt; do
    [ ! -e "$program/$f" ] || e2e_fail "$f left installed"
done
[ ! -e "$menu" ] || e2e_fail "the Start-menu shortcuts are left"
! wine reg query "$key" >/dev/null 2>&1 || e2e_fail "still in the system's list"
for f in ROCK1.SUS dorel.SAV tivan.sav; do
    [ -f "$data/$f" ] || e2e_fail "the uninstall took $f of the data folder"
done
echo "ok"
