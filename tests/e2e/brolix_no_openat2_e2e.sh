#!/usr/bin/env bash
# brolix under a seccomp filter that answers openat2 with EPERM (as
# systemd-nspawn, older container runtimes and some sandboxes do) or ENOSYS
# (a kernel without it): the off-line measurement of brolix_offline_e2e.sh
# passes the file-name prompt, and the data file and the printout equal
# those made without the filter.
. "$(dirname "$0")/harness.sh" || exit 1
. "$(dirname "$0")/brolix_offline_steps.sh" || exit 1

launcher="${TEVRAK_TEST_BIN:?TEVRAK_TEST_BIN must name the folder of the test programs}/refuse_openat2"
[ -x "$launcher" ] || e2e_fail "no launcher $launcher"
"$launcher" EPERM true || e2e_fail "the launcher installs no seccomp filter here"

plain=$(mktemp -d "${TMPDIR:-/tmp}/tevrak-e2e-plain.XXXXXX")
trap 'rm -rf "$plain"; e2e_cleanup' EXIT

# A fresh drive and terminal for the next run.
next_run() {
    cp "$E2E_WORK/ROCK1.SUS" "$E2E_WORK/PRN.TXT" "$1"
    e2e_tmux kill-server >/dev/null 2>&1 || true
    rm -rf "${E2E_WORK:?}"/*
}

brolix_offline_measurement
next_run "$plain"
for err in EPERM ENOSYS; do
    E2E_LAUNCH=("$launcher" "$err")
    brolix_offline_measurement
    for file in ROCK1.SUS PRN.TXT; do
        cmp "$plain/$file" "$E2E_WORK/$file" || e2e_fail "$file under $err differs from the one made without the filter"
    done
    mkdir "$plain/$err"
    next_run "$plain/$err"
done
echo "ok"
