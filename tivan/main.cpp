/*
 * Builds the context on the host devices and configures its journal before the program runs.
 */
#include "tevrak/link/journal_step.h"
#include "tevrak/platform/host_devices.h"
#include "tivan/shell.h"

int main() {
    return tevrak::runOnHost("tivan", [](tevrak::Devices& devices) {
        tivan::Context cx(devices);
        tevrak::link::configureJournalFromEnvironment(cx);
        return tivan::runProgram(cx);
    });
}
