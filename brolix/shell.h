#pragma once
#include "brolix/program_state.h"

namespace brolix {

// The title screen, the main menu and the dispatch to the operations,
// until "end of work", a "close the file" answer or a fatal screen ends
// the program. Returns the exit status.
int runProgram(ProgramState& st);

// Continue at the main menu without clearing the screen or writing the
// title (after the communication-error lines). Never returns.
[[noreturn]] void reenterMainMenu();

// Closes every file and ends the program with exit status 0.
[[noreturn]] void endProgram(ProgramState& st);

void runOnLineMeasurement(ProgramState& st);
void runOffLineMeasurement(ProgramState& st);
void runManualInput(ProgramState& st);
void runCalculation(ProgramState& st);
void runPrintout(ProgramState& st);
void runFileViewer(ProgramState& st);

}  // namespace brolix
