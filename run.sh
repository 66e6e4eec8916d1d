#!/usr/bin/env bash
# Builds what is missing and starts brolix (or, with the argument tivan,
# tivan) in the working folder ./work, which stands for drive C:.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/packages.sh"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" >/dev/null
prog=${1:-brolix}
case "$prog" in brolix|tivan) ;; *) echo "usage: $0 [brolix|tivan]" >&2; exit 2 ;; esac
work="${TEVRAK_WORK:-$here/work}"
mkdir -p "$work"
for f in dorel.SAV tivan.sav; do
    [ -e "$work/$f" ] || [ ! -e "$here/data/$f" ] || cp "$here/data/$f" "$work/$f"
done
cd "$work"
exec env TEVRAK_DRIVE_C="$work" "$here/build/bin/$prog"
