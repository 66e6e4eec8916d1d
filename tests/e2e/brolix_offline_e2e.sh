#!/usr/bin/env bash
# brolix in a real terminal without an instrument: off-line measurement into
# a new .SUS file, masses and volumes typed in, the calculation, the printed
# report and the viewer; the file and the printout are compared byte for byte.
. "$(dirname "$0")/harness.sh" || exit 1
. "$(dirname "$0")/brolix_offline_steps.sh" || exit 1

brolix_offline_measurement
echo "ok"
