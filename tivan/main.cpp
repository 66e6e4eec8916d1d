/*
 * Hands the usage texts and a callback to runOnHost. The callback builds one Context on the
 * devices it receives, configures the journal on it and returns what runProgram returns.
 */
#include "tevrak/link/journal_step.h"
#include "tevrak/platform/host_devices.h"
#include "tivan/shell.h"

namespace {

const tevrak::ProgramUsage usage{
    "tivan",
    "tivan follows the susceptibility of specimens through a demagnetization, with\n"
    "a QMB-5R, QMB-5, QMB-4, QMB-4W or QMF-5 bridge on COM1: or COM2:, or from\n"
    "readings typed in, one or three directions a specimen, in .SU1 and .SU3 files.",
    "  tivan.sav           the measurement options, saved when the form is left\n"
    "  dorel.SAV           the bridges' settings (QMB-5 and QMB-5R), only read\n"
    "  NAME.SU1, NAME.SU3  the data files of one and of three directions\n",
    "  the options form    Insert (or F2) saves the options and goes on\n"
    "  a series            the specimen name 0 ends it and the program\n"
    "  any screen          Ctrl-C ends the program; every record stored is kept\n",
};

}  // namespace

int main(int argc, char** argv) {
    return tevrak::runOnHost(usage, argc, argv, [](tevrak::Devices& devices) {
        tivan::Context cx(devices);
        // Comes before runProgram, so that the journal settings are already in the Context when
        // the first reading makes its step.
        tevrak::link::configureJournalFromEnvironment(cx);
        return tivan::runProgram(cx);
    });
}
