#!/usr/bin/env bash
# `cmake --install` into a fresh prefix: the programs, their manual pages
# and the sample files, nothing of the tests; brolix and tivan start from
# there.
. "$(dirname "$0")/installed.sh"

prefix=$(mktemp -d "${TMPDIR:-/tmp}/tevrak-prefix.XXXXXX")
trap 'e2e_cleanup; rm -rf "$prefix"' EXIT

cmake --install "${TEVRAK_BUILD:?}" --prefix "$prefix" >"$prefix.log" 2>&1 ||
    { cat "$prefix.log" >&2; rm -f "$prefix.log"; fail "cmake --install"; }
rm -f "$prefix.log"

check_tree "$prefix" "$prefix/share/tevrak"
check_programs_start "$prefix/bin" "$prefix/share/tevrak"
echo "ok"
