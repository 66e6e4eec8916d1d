#include "tivan/shell.h"

namespace tivan {

Context::Context(tevrak::Devices& devices) : LinkSession(devices, tevrak::link::ProgramKind::tivan) {}

int runProgram(Context& cx) {
    auto& s = cx.dev.screen;
    s.clear();
    s.writeLine("PROGRAM TIVAN (ver. 2.2)");
    return 0;
}

}  // namespace tivan
