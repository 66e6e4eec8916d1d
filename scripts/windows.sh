#!/usr/bin/env bash
# Cross-builds brolix.exe, tivan.exe and susdata.exe for 64-bit Windows
# with Debian's MinGW-w64 into build-windows/, and the ZIP
# build-windows/tevrak-<version>-win64.zip.
#   scripts/windows.sh          build and package
#   scripts/windows.sh --test   and run the Windows tests under wine (the
#                               end-to-end ones need the Linux build in build/)
set -eu
cd "$(dirname "$0")/.."
test=
[ "${1:-}" = "--test" ] && test=1
scripts/packages.sh windows
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
cmake --build build-windows
(cd build-windows && cpack -G ZIP >/dev/null)
echo "build-windows/$(cd build-windows && ls tevrak-*-win64.zip)"
[ -n "$test" ] || exit 0
# One wine prefix for the whole run, made here and removed after it.
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tevrak-wine.XXXXXX")
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
wineboot -i >/dev/null 2>&1
ctest --test-dir build-windows --output-on-failure --timeout 300 -j "$(nproc)"
