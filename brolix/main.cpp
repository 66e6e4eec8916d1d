/*
 * Starts brolix on the host: the usage text and the command line go to runOnHost, which calls back
 * with the devices to run on. The program state is built on those devices and lives as long as the
 * run.
 */
#include "brolix/shell.h"
#include "tevrak/link/journal_step.h"
#include "tevrak/platform/host_devices.h"

namespace {

const tevrak::ProgramUsage usage{
    "brolix",
    "brolix measures the bulk and mass susceptibility of specimens with a QMB-5R,\n"
    "QMB-5, QMB-4, QMB-4W or QMF-5 bridge on COM1: or COM2:, or from readings typed\n"
    "in, calculates and prints them, and keeps them in .SUS files.",
    "  dorel.SAV           the bridges' settings (QMB-5 and QMB-5R), only read\n"
    "  NAME.SUS            the data files, one record per specimen\n",
    "  main menu           7 ends the program\n"
    "  a series            the specimen name 0 ends it, back to the main menu\n"
    "  the file browser    only by taking a file (Enter); Esc does nothing there\n"
    "  any screen          Ctrl-C ends the program; every record stored is kept\n",
};

}  // namespace

int main(int argc, char** argv) {
    return tevrak::runOnHost(usage, argc, argv, [](tevrak::Devices& devices) {
        // The journal is set up on the state before the first menu, so it is ready for the first
        // measurement. The value runProgram returns is passed back through runOnHost as main's
        // result.
        brolix::ProgramState state(devices);
        tevrak::link::configureJournalFromEnvironment(state);
        return brolix::runProgram(state);
    });
}
