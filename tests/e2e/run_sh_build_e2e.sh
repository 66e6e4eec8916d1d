#!/usr/bin/env bash
# ./run.sh on a tree that is not built yet, with cmake and the programs
# stood in for: it builds all four programs (susdata too, which the README
# runs next) with the build's progress shown, not swallowed, and says
# which bridge is on which port before the program starts and again when
# it has ended.
. "$(dirname "$0")/harness.sh" || exit 1

src="$E2E_WORK/src"
stubs="$E2E_WORK/stubs"
mkdir -p "$src/scripts" "$src/data" "$stubs"
cp "${TEVRAK_SOURCE:?}/run.sh" "$src/"
cp "$TEVRAK_SOURCE/data/dorel.SAV" "$TEVRAK_SOURCE/data/tivan.sav" "$src/data/"
printf '#!/bin/sh\nexit 0\n' >"$src/scripts/packages.sh"
chmod +x "$src/scripts/packages.sh"
# cmake: configures quietly; a build notes its targets, prints a line of
# progress as Ninja does and leaves a program for each target.
cat >"$stubs/cmake" <<'STUB'
#!/usr/bin/env bash
[ "$1" = --build ] || { echo "-- configured"; exit 0; }
dir=$2
shift 2
[ "$1" = --target ] && shift
echo "$*" >"$CALLS"
echo "[1/1] Linking CXX executable bin/susdata"
mkdir -p "$dir/bin"
for t in "$@"; do printf '#!/bin/sh\nexec "%s" "$@"\n' "$STUBS/fake-$t" >"$dir/bin/$t"; chmod +x "$dir/bin/$t"; done
STUB
# The bridge makes its link and waits to be ended; the program says so.
cat >"$stubs/fake-bridgesim" <<'STUB'
#!/usr/bin/env bash
while [ $# -gt 0 ]; do [ "$1" = --link ] && ln -s /dev/null "$2"; shift; done
exec sleep 60
STUB
printf '#!/bin/sh\necho "the program ran"\n' >"$stubs/fake-brolix"
for s in fake-tivan fake-susdata; do cp "$stubs/fake-brolix" "$stubs/$s"; done
chmod +x "$stubs"/*

out=$(env -u TEVRAK_BIN -u TEVRAK_COM1 -u TEVRAK_COM2 PATH="$stubs:$PATH" STUBS="$stubs" CALLS="$E2E_WORK/calls" \
    TMPDIR="$E2E_WORK" bash "$src/run.sh" </dev/null 2>&1) || e2e_fail "run.sh failed: $out"
[ "$(cat "$E2E_WORK/calls")" = "brolix tivan bridgesim susdata" ] || e2e_fail "built: $(cat "$E2E_WORK/calls")"
[ -x "$src/build/bin/susdata" ] || e2e_fail "no build/bin/susdata"
grep -qx "Building brolix, tivan, bridgesim and susdata in build/ (the first time takes a few minutes)" <<<"$out" ||
    e2e_fail "the first build is not announced: $out"
grep -qx "\[1/1\] Linking CXX executable bin/susdata" <<<"$out" || e2e_fail "the build's progress is not shown: $out"
grep -q -- "-- configured" <<<"$out" && e2e_fail "the configure step's chatter is shown: $out"
# The port lines, before and after the program's own output.
ports=$(grep -n "^COM[12]: simulated bridge on .*, answers as the model chosen$" <<<"$out" | cut -d: -f1 | tr '\n' ' ')
ran=$(grep -n "^the program ran$" <<<"$out" | cut -d: -f1)
read -r a b c d <<<"$ports"
[ -n "$d" ] && [ "$b" -lt "$ran" ] && [ "$c" -gt "$ran" ] || e2e_fail "the ports are not said before and after the program: $out"
echo ok
