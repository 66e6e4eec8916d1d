#include "brolix/shell.h"

namespace brolix {

void runManualInput(ProgramState& st) {
    st.dev.screen.clear();
    st.dev.screen.writeLine("manual input of mass and volume: not yet available");
    tevrak::pauseSeconds(st.dev, 2);
}

}  // namespace brolix
