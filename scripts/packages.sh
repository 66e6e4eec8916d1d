#!/usr/bin/env bash
# Installs the Debian packages the build needs when any is missing.
set -eu
need=(g++ cmake ninja-build pkg-config libncurses-dev libgtest-dev libgmock-dev libbenchmark-dev tmux clang libclang-rt-14-dev)
missing=()
for p in "${need[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq "${missing[@]}"
fi
