/*
 * Runs the program from title screen to exit status. Start-up values are set, then options are
 * edited until they pass the check, and the measurement follows. ReturnToTop closes the files and
 * goes back to the options, while ProgramEnd and Failure leave the loop and become the exit
 * status.
 */
#include "tivan/shell.h"

#include "tevrak/platform/errors.h"
#include "tivan/measurement.h"
#include "tivan/outprint.h"

namespace tivan {

namespace {

const char* const titleLines[] = {
    "PROGRAM TIVAN (ver. 2.2)",
    "",
    "Program serves for on-line or off-line measurement and calculation of bulk or",
    "mass susceptibility in 1 direction or in 3 perpendicular directions by the",
    "QMB-5R/QMB-5 Zentrograph, QMB-4 Zentrograph or QMF-5 mini-Zentrograph and",
    "an IBM-PC type computer. The measured data can be printed on line printer and",
    "written on disk in a random access ASCII file (ext SU1, SU3). The first line",
    "of this file contains description of the stored data. The program was primarily",
    "developed for monitoring susceptibility changes due to demagnetization.",
};

// Options until every code is allowed; a rejected set is reported on row 3
// and stays above the form while it is corrected.
void setOptions(Context& cx) {
    auto& s = cx.dev.screen;
    for (;;) {
        editMeasurementOptions(cx);
        s.clear();
        if (!checkMeasurementOptions(cx)) return;
        s.writeLine();
        s.writeLine();
        s.writeLine("wrong input, repeat it, please");
    }
}

}  // namespace

Context::Context(tevrak::Devices& devices) : LinkSession(devices, tevrak::link::ProgramKind::tivan) {
    // runProgram sets these values again, so a context changed before the run still starts from
    // them.
    setStartUpValues(*this);
}

void setStartUpValues(Context& cx) {
    cx.statusMessageList = tevrak::link::statusMessageListText;
    cx.settingsFileName = "dorel.SAV";
    cx.resultFactor = 1.0f;
    cx.displayRow = 1.0f;
    // Index 0 holds 0; the factors run from 0.05 at index 1 to 100 at index 11.
    cx.rangeFactorTable = {0, 0.05f, 0.1f, 0.2f, 0.5f, 1, 2, 5, 10, 20, 50, 100};
    fillTitleRecords(cx);
}

int runProgram(Context& cx) {
    auto& s = cx.dev.screen;
    try {
        setStartUpValues(cx);
        s.clear();
        for (const char* line : titleLines) s.writeLine(line);
        for (;;) {
            try {
                // Inside the loop, so that a return after a communication error lets the user
                // change the port or the mode before the next attempt.
                setOptions(cx);
                runMeasurement(cx);
                break;
            } catch (const tevrak::ReturnToTop&) {
                // The communication-error lines stay above the form.
                tevrak::link::closeAllFiles(cx);
            }
        }
        // Reached only when runMeasurement returns normally; runs ended by an exception print no
        // form feed.
        if (cx.options[outprintOption] == "Y") printFormFeed(cx);
        tevrak::link::closeAllFiles(cx);
        return 0;
    } catch (const tevrak::ProgramEnd& end) {
        return tevrak::link::endOfRun(cx, end);
    } catch (const tevrak::Failure& f) {
        return tevrak::link::stopOnFailure(cx, f);
    }
}

}  // namespace tivan
