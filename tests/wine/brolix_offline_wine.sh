#!/usr/bin/env bash
# brolix.exe under wine without an instrument: the off-line series of
# tests/e2e (measurement, masses and volumes, calculation, printout,
# viewer), each file checked there; ROCK1.SUS and the printout are byte for
# byte those of the Linux program.
. "$(dirname "$0")/wine_harness.sh" || exit 1
. "$TEVRAK_SOURCE/tests/e2e/brolix_offline_steps.sh" || exit 1

wine_twice brolix_offline_measurement
same_files ROCK1.SUS PRN.TXT
echo "ok"
