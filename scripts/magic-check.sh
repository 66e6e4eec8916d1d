#!/usr/bin/env bash
# Makes the MagIC tables of the sample files in docs/ with build/bin/susdata
# (each specimen its own sample, then grouped by a prefix) and checks each
# set with PmagPy's upload validation, off line. Not part of ./test.sh: it
# needs the validator beside the project and a Python with pandas
# (apt-get install python3-pandas).
#   scripts/magic-check.sh [VALIDATOR]   (default ../shared/tools/magic-validate)
set -eu
cd "$(dirname "$0")/.."
validator=${1:-../shared/tools/magic-validate}
python=
for p in /usr/bin/python3 python3; do
    if "$p" -c 'import pandas' 2>/dev/null; then python=$p; break; fi
done
[ -n "$python" ] || { echo "no Python with pandas here: apt-get install python3-pandas" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
for options in "" "--group 3 --location Quarry"; do
    mkdir -p "$out/tables"
    # shellcheck disable=SC2086
    build/bin/susdata magic docs/*.SU1 docs/*.SU3 docs/*.SUS -o "$out/tables/measurements.txt" $options
    echo "susdata magic ${options:-(each specimen its own sample)}:"
    "$python" "$validator" "$out/tables" || status=1
    rm -rf "$out/tables"
done
exit $status
