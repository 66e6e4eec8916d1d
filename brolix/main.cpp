/*
 * Runs the program on the host's devices, with the journal set from the environment before the
 * dialogue starts.
 */
#include "brolix/shell.h"
#include "tevrak/link/journal_step.h"
#include "tevrak/platform/host_devices.h"

int main() {
    return tevrak::runOnHost("brolix", [](tevrak::Devices& devices) {
        brolix::ProgramState state(devices);
        tevrak::link::configureJournalFromEnvironment(state);
        return brolix::runProgram(state);
    });
}
