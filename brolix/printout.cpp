#include "brolix/shell.h"

namespace brolix {

void runPrintout(ProgramState& st) {
    st.dev.screen.clear();
    st.dev.screen.writeLine("printout: not yet available");
    tevrak::pauseSeconds(st.dev, 2);
}

}  // namespace brolix
