/*
 * Runs the main loop of the program: title, main menu, chosen operation, and back again.
 * Operations leave early by throwing, and the loop turns what it catches either into another turn
 * at the menu or into the exit status. The chosen item stays in st.mainChoice, where the file step
 * reads it to decide how to get the data file.
 */
#include "brolix/shell.h"

#include <vector>

#include "tevrak/console/menu.h"
#include "tevrak/platform/errors.h"

namespace brolix {

using tevrak::Failure;
using tevrak::ProgramEnd;
using tevrak::ReturnToTop;

ProgramState::ProgramState(tevrak::Devices& devices)
    : LinkSession(devices, tevrak::link::ProgramKind::brolix) {}

namespace {

const char* const titleLines[] = {
    "PROGRAM BROLIX (ver. 3.1)",
    "",
    "Program serves for on-line or off-line measurement and calculation",
    "of bulk or mass susceptibility using the QMB-5R/QMB-5 Zentrograph,",
    "QMB-4 Zentrograph or QMF-5 mini-Zento and an IBM-PC type computer.",
    "The calculated data is printed on line printer and written on disk",
    "in a random access ASCII file. The first line of this file contains",
    "description of the stored data. The extension of this file is SUS.",
};

// The position in this list is the item number. The cases of runChoice and the tests of mainChoice
// in the file step depend on this order.
const std::vector<std::string> mainMenuItems = {
    " on line measurement of susceptibility      ", " off line measurement of susceptibility     ",
    " manual inputting mass and volume data      ", " calculation of bulk or mass susceptibility ",
    " print calculated data on line printer      ", " viewing the disk file                      ",
    " end of work                                ",
};

void runChoice(ProgramState& st) {
    switch (static_cast<int>(st.mainChoice)) {
        case 1: runOnLineMeasurement(st); break;
        case 2: runOffLineMeasurement(st); break;
        case 3: runManualInput(st); break;
        case 4: runCalculation(st); break;
        case 5: runPrintout(st); break;
        case 6: runFileViewer(st); break;
        default: break;
    }
}

}  // namespace

// The exception unwinds the running operation, so its local objects are destroyed before the menu
// returns.
void reenterMainMenu() { throw ReturnToTop{}; }

void endProgram(ProgramState& st) {
    tevrak::link::closeAllFiles(st);
    throw ProgramEnd{0, {}};
}

int runProgram(ProgramState& st) {
    auto& s = st.dev.screen;
    bool withTitle = true;
    for (;;) {
        try {
            if (withTitle) {
                s.clear();
                for (const char* line : titleLines) s.writeLine(line);
            }
            // Set back before the menu runs, so that one return without the title does not
            // suppress it on later turns.
            withTitle = true;
            st.mainChoice = static_cast<float>(selectFromMenu(st.dev, "MAIN MENU", mainMenuItems, 7, 12, 1));
            // Throws ProgramEnd inside this try block; the handler below turns it into the return
            // value.
            if (st.mainChoice == 7) endProgram(st);
            runChoice(st);
        } catch (const ReturnToTop&) {
            withTitle = false;
        } catch (const ProgramEnd& end) {
            return tevrak::link::endOfRun(st, end);
        } catch (const Failure& f) {
            return tevrak::link::stopOnFailure(st, f);
        }
    }
}

}  // namespace brolix
