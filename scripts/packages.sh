#!/usr/bin/env bash
# Installs the Debian packages that are missing.
#   scripts/packages.sh run    what building and running the programs needs
#   scripts/packages.sh test   that, and what the tests, the benchmarks and
#                              the fuzz run need (the Windows build and wine too)
#   scripts/packages.sh windows  the Windows cross-build and wine
#   scripts/packages.sh check  says whether apt knows every package named
#                              here (77: apt has no package lists to ask)
set -eu
kind=${1:-run}
run=(g++ cmake ninja-build pkg-config libncurses-dev libcairo2-dev libxlsxwriter-dev libcli11-dev nlohmann-json3-dev)
tests=(libgtest-dev libgmock-dev libbenchmark-dev tmux python3 procps clang)
# GoogleTest's sources (googletest) build the Windows tests.
# makensis (nsis) makes the installer.
windows=(cmake ninja-build g++-mingw-w64-x86-64-posix wine64 googletest nlohmann-json3-dev libcli11-dev nsis)

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
updated=
install() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    echo "Installing: ${missing[*]}"
    [ -n "$updated" ] || { $sudo apt-get update -qq; updated=1; }
    $sudo apt-get install -y -qq "${missing[@]}"
}

case "$kind" in
    run) install "${run[@]}" ;;
    windows) install "${windows[@]}" ;;
    test)
        install "${run[@]}" "${tests[@]}" "${windows[@]}"
        # The fuzzer's runtime comes with the clang of the same version.
        major=$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -1)
        runtime="libclang-rt-$major-dev"
        if apt-cache show "$runtime" >/dev/null 2>&1; then
            install "$runtime"
        else
            echo "No package $runtime for clang $major: the fuzz run will be skipped."
        fi
        ;;
    check)
        compgen -G "/var/lib/apt/lists/*_Packages*" >/dev/null || { echo "apt has no package lists"; exit 77; }
        # One look at the lists for all of them: each is there with a candidate.
        known=$(apt-cache policy "${run[@]}" "${tests[@]}" "${windows[@]}" 2>/dev/null |
            awk '/^[^ ]/ {p = $1; sub(/:$/, "", p)} /Candidate:/ && $2 != "(none)" {print p}')
        unknown=0
        for p in "${run[@]}" "${tests[@]}" "${windows[@]}"; do
            grep -qx -- "$p" <<<"$known" || { echo "apt does not know $p"; unknown=1; }
        done
        exit $unknown
        ;;
    *) echo "usage: $0 run|windows|test|check" >&2; exit 2 ;;
esac
