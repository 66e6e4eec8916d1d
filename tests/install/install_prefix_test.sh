#!/usr/bin/env bash
# `cmake --install` into a fresh prefix: the programs, their manual pages
# and the sample files, nothing of the tests; brolix and tivan start from
# there; removing the files of install_manifest.txt leaves none.
. "$(dirname "$0")/installed.sh"

prefix=$(mktemp -d "${TMPDIR:-/tmp}/tevrak-prefix.XXXXXX")
trap 'e2e_cleanup; rm -rf "$prefix"' EXIT

cmake --install "${TEVRAK_BUILD:?}" --prefix "$prefix" >"$prefix.log" 2>&1 ||
    { cat "$prefix.log" >&2; rm -f "$prefix.log"; fail "cmake --install"; }
rm -f "$prefix.log"
# The list of what was installed, by which it is uninstalled again.
manifest=$(cat "$TEVRAK_BUILD/install_manifest.txt")

check_tree "$prefix" "$prefix/share/tevrak"
check_programs_start "$prefix/bin" "$prefix/share/tevrak"

grep -qvF "$prefix/" <<<"$manifest" && fail "install_manifest.txt names files outside $prefix"
xargs -d '\n' rm -- <<<"$manifest" || fail "a file of install_manifest.txt is not there"
left=$(find "$prefix" ! -type d)
[ -z "$left" ] || fail "left after removing install_manifest.txt's files: $left"
echo "ok"
