#!/usr/bin/env bash
# Cross-builds brolix.exe, tivan.exe and susdata.exe for 64-bit Windows
# with Debian's MinGW-w64 into build-windows/, and the ZIP
# build-windows/tevrak-<version>-win64.zip, and its installer
# build-windows/tevrak-<version>-win64-setup.exe (NSIS).
#   scripts/windows.sh                    build and package
#   scripts/windows.sh --no-installer     build and the ZIP; the tests make
#                                         the installer beside those that do
#                                         not need it
#   scripts/windows.sh --test             and run the Windows tests under
#                                         wine (the end-to-end ones compare
#                                         with the Linux build in build/)
#   scripts/windows.sh --no-build --test  only the tests
#   scripts/windows.sh --prepare DIR      only the wine prefix of the tests,
#                                         made anew in DIR (while a build runs)
#   scripts/windows.sh --no-build --test --prefix DIR
#                                         the tests in the prefix that
#                                         --prepare made, removed after them
set -eu
# A step that fails says so: set -e alone ends without a word.
trap 'echo "scripts/windows.sh: \"$BASH_COMMAND\" failed with status $?" >&2' ERR
build=1 test= installer=1 prepare= prefix=
while [ $# -gt 0 ]; do
    case "$1" in
        --test) test=1 ;;
        --no-build) build= ;;
        --no-installer) installer= ;;
        --prepare | --prefix)
            [ $# -ge 2 ] || { echo "$0: $1 needs a folder" >&2; exit 2; }
            [ "$1" = --prefix ] || { prepare=1 build=; }
            prefix=$(realpath -m "$2")
            shift ;;
        *) echo "usage: $0 [--no-build] [--no-installer] [--test [--prefix DIR]] | --prepare DIR" >&2; exit 2 ;;
    esac
    shift
done
cd "$(dirname "$0")/.."
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# prepare_prefix DIR: a wine prefix made anew in DIR. Its registry maps
# COM1..COM40 to links in DIR/ports that the tests make: the end-to-end
# tests (COM1..COM8, then COM18 on) point them at the pseudo-terminals of
# their bridges (a dosdevices link alone would be rewritten by wine's mount
# manager at start), COM9 is a line on which nothing is sent and
# COM10..COM17 are held by scripts/far_end.py. DIR/prepared says it is
# complete.
prepare_prefix() {
    local n ports
    rm -rf "$1"
    mkdir -p "$1/ports"
    WINEPREFIX=$1 wineboot -i >/dev/null 2>&1
    # The folder as the registry file writes a string.
    ports=$(printf '%s' "$1/ports" | sed 's/[\\"]/\\&/g')
    {
        printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
        for n in $(seq 40); do printf '"COM%d"="%s/com%d"\r\n' "$n" "$ports" "$n"; done
    } >"$1/ports.reg"
    WINEPREFIX=$1 wine reg import "$1/ports.reg" >/dev/null 2>&1
    WINEPREFIX=$1 wine reg query 'HKLM\Software\Wine\Ports' /v COM40 2>/dev/null | grep -qF "$1/ports/com40" ||
        { echo "$0: the registry of $1 took no ports" >&2; return 1; }
    # The registry written out, and no server left.
    WINEPREFIX=$1 wineserver -k
    WINEPREFIX=$1 wineserver -w
    : >"$1/prepared"
}

if [ -n "$prepare" ]; then
    prepare_prefix "$prefix"
    exit 0
fi

# make_installer: the installer of what the ZIP has. It is written under
# another name and renamed when complete.
make_installer() {
    local version setup
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
    setup=$PWD/build-windows/tevrak-$version-win64-setup.exe
    rm -rf build-windows/stage
    cmake --install build-windows --prefix build-windows/stage --strip >/dev/null
    makensis -V2 -DVERSION="$version" -DSTAGE="$PWD/build-windows/stage" \
        -DOUTFILE="$setup.part" scripts/windows-installer.nsi
    mv "$setup.part" "$setup"
    echo "build-windows/${setup##*/}"
}

if [ -n "$build" ]; then
    scripts/packages.sh windows
    # -O2, as the Linux programs: -O3 (CMake's Release) makes no program
    # here faster and its build longer.
    cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
        -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DTEVRAK_WERROR=ON >/dev/null
    cmake --build build-windows
    (cd build-windows && cpack -G ZIP >/dev/null)
    echo "build-windows/$(cd build-windows && ls tevrak-*-win64.zip)"
    rm -f build-windows/tevrak-*-win64-setup.exe
    [ -z "$installer" ] || make_installer
fi
[ -n "$test" ] || exit 0
# One wine prefix for the whole run: the one --prepare made, or one made
# here; removed after the run.
if [ -n "$prefix" ]; then
    [ -e "$prefix/prepared" ] ||
        { echo "$0: no wine prefix prepared in $prefix (scripts/windows.sh --prepare $prefix)" >&2; exit 1; }
    WINEPREFIX=$prefix
else
    WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tevrak-wine.XXXXXX")
fi
TEVRAK_WINE_PORTS=$WINEPREFIX/ports
export WINEPREFIX TEVRAK_WINE_PORTS
silent= far= installing=
trap 'wineserver -k >/dev/null 2>&1 || true; [ -z "$silent" ] || kill $silent; [ -z "$far" ] || kill $far
    [ -z "$installing" ] || { kill $installing 2>/dev/null; rm -f build-windows/installer.pending; }
    rm -rf "$WINEPREFIX"' EXIT
[ -n "$prefix" ] || prepare_prefix "$WINEPREFIX"
# The installer, when the build left it out, is made beside the tests:
# tests/wine/package_wine.sh waits while build-windows/installer.pending
# names its maker.
if ! compgen -G "build-windows/tevrak-*-win64-setup.exe" >/dev/null; then
    make_installer >build-windows/installer.log 2>&1 &
    installing=$!
    echo $installing >build-windows/installer.pending
fi
# COM9's line, on which nothing is sent.
python3 -c '
import os, pty, sys, time
master, slave = pty.openpty()
os.symlink(os.ttyname(slave), sys.argv[1])
while True:
    time.sleep(3600)
' "$TEVRAK_WINE_PORTS/com9" &
silent=$!
# The far end of COM10..COM17 for the serial waits' tests, which reach it
# on the TCP port it names.
far_ports=
for n in 10 11 12 13 14 15 16 17; do far_ports="$far_ports COM$n=$TEVRAK_WINE_PORTS/com$n"; done
# shellcheck disable=SC2086
python3 scripts/far_end.py "$WINEPREFIX/far_end.port" $far_ports &
far=$!
for _ in $(seq 50); do [ -s "$WINEPREFIX/far_end.port" ] && break; sleep 0.1; done
TEVRAK_TEST_FAR_END=$(cat "$WINEPREFIX/far_end.port")
export TEVRAK_TEST_FAR_END
# One server for all the tests, kept between their programs, and wine's
# own services started now: started by a test, they would keep its output
# open, and ctest would wait for it.
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1
# On a busy machine wine now and then starts a test program that prints
# nothing and fails at once (seen once in many runs of 359 entries): a test
# that fails is run once more, and the log keeps both results.
status=0
ctest --test-dir build-windows --output-on-failure --timeout 300 -j "$(nproc)" --repeat until-pass:2 || status=$?
if [ -n "$installing" ]; then
    wait $installing || { status=1; echo "$0: the installer was not made:"; cat build-windows/installer.log; } >&2
    installing=
    rm -f build-windows/installer.pending
fi
exit $status
