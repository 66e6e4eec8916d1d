#!/usr/bin/env bash
# Cross-builds brolix.exe, tivan.exe and susdata.exe for 64-bit Windows
# with Debian's MinGW-w64 into build-windows/, and the ZIP
# build-windows/tevrak-<version>-win64.zip, and its installer
# build-windows/tevrak-<version>-win64-setup.exe (NSIS).
#   scripts/windows.sh                    build and package
#   scripts/windows.sh --test             and run the Windows tests under
#                                         wine (the end-to-end ones compare
#                                         with the Linux build in build/)
#   scripts/windows.sh --no-build --test  only the tests
set -eu
# A step that fails says so: set -e alone ends without a word.
trap 'echo "scripts/windows.sh: \"$BASH_COMMAND\" failed with status $?" >&2' ERR
cd "$(dirname "$0")/.."
build=1 test=
for arg in "$@"; do
    case "$arg" in
        --test) test=1 ;;
        --no-build) build= ;;
        *) echo "usage: $0 [--no-build] [--test]" >&2; exit 2 ;;
    esac
done
if [ -n "$build" ]; then
    scripts/packages.sh windows
    cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DTEVRAK_WERROR=ON >/dev/null
    cmake --build build-windows
    (cd build-windows && cpack -G ZIP >/dev/null)
    echo "build-windows/$(cd build-windows && ls tevrak-*-win64.zip)"
    # The installer takes what the ZIP has.
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
    rm -rf build-windows/stage
    cmake --install build-windows --prefix build-windows/stage --strip >/dev/null
    makensis -V2 -DVERSION="$version" -DSTAGE="$PWD/build-windows/stage" \
        -DOUTFILE="$PWD/build-windows/tevrak-$version-win64-setup.exe" scripts/windows-installer.nsi
    echo "build-windows/tevrak-$version-win64-setup.exe"
fi
[ -n "$test" ] || exit 0
# One wine prefix for the whole run, made here and removed after it. Its
# registry maps COM1..COM8 to links in ports/ that the end-to-end tests
# point at the pseudo-terminals of their bridges (a dosdevices link alone would be
# rewritten by wine's mount manager at start).
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tevrak-wine.XXXXXX")
TEVRAK_WINE_PORTS=$WINEPREFIX/ports
export WINEPREFIX TEVRAK_WINE_PORTS WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
silent= far=
trap 'wineserver -k >/dev/null 2>&1 || true; [ -z "$silent" ] || kill $silent; [ -z "$far" ] || kill $far; rm -rf "$WINEPREFIX"' EXIT
mkdir -p "$TEVRAK_WINE_PORTS"
wineboot -i >/dev/null 2>&1
for n in 1 2 3 4 5 6 7 8; do
    wine reg add 'HKLM\Software\Wine\Ports' /v "COM$n" /t REG_SZ /d "$TEVRAK_WINE_PORTS/com$n" /f >/dev/null 2>&1
done
# COM9: a pseudo-terminal on which nothing is sent, for the serial port's
# unit tests.
wine reg add 'HKLM\Software\Wine\Ports' /v COM9 /t REG_SZ /d "$TEVRAK_WINE_PORTS/com9" /f >/dev/null 2>&1
python3 -c '
import os, pty, sys, time
master, slave = pty.openpty()
os.symlink(os.ttyname(slave), sys.argv[1])
while True:
    time.sleep(3600)
' "$TEVRAK_WINE_PORTS/com9" &
silent=$!
# COM10..COM17: lines whose far end scripts/far_end.py holds for the serial
# waits' contract tests, which reach it on the TCP port it names.
far_ports=
for n in 10 11 12 13 14 15 16 17; do
    wine reg add 'HKLM\Software\Wine\Ports' /v "COM$n" /t REG_SZ /d "$TEVRAK_WINE_PORTS/com$n" /f >/dev/null 2>&1
    far_ports="$far_ports COM$n=$TEVRAK_WINE_PORTS/com$n"
done
# shellcheck disable=SC2086
python3 scripts/far_end.py "$WINEPREFIX/far_end.port" $far_ports &
far=$!
for _ in $(seq 50); do [ -s "$WINEPREFIX/far_end.port" ] && break; sleep 0.1; done
TEVRAK_TEST_FAR_END=$(cat "$WINEPREFIX/far_end.port")
export TEVRAK_TEST_FAR_END
wineserver -k
wineserver -w
# One server for all the tests, kept between their programs, and wine's
# own services started now: started by a test, they would keep its output
# open, and ctest would wait for it.
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1
# On a busy machine wine now and then starts a test program that prints
# nothing and fails at once (seen once in many runs of 359 entries): a test
# that fails is run once more, and the log keeps both results.
ctest --test-dir build-windows --output-on-failure --timeout 300 -j "$(nproc)" --repeat until-pass:2
