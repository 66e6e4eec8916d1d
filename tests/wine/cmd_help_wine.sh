#!/usr/bin/env bash
# brolix.exe and tivan.exe typed in a Command Prompt (wine's cmd) in the
# folder they were unpacked into: --help, /? and --version answer with
# status 0 (another argument, the console and the window are
# cmd_args_wine.sh; what they print and the settings cmd_wine.sh).
. "$(dirname "$0")/wine_harness.sh" || exit 1
E2E_HOST=windows
. "$TEVRAK_SOURCE/tests/wine/cmd_session.sh" || exit 1

for answer in "brolix /?:Usage: brolix" "tivan --help:Usage: tivan" "brolix --version:brolix (tevrak) "; do
    command_line "${answer%%:*}"
    e2e_wait_for "${answer#*:}"
    command_line 'echo status %ERRORLEVEL%'
    e2e_wait_for "status 0"
done
echo "ok"
