#include "brolix/shell.h"

namespace brolix {

void runOffLineMeasurement(ProgramState& st) {
    st.dev.screen.clear();
    st.dev.screen.writeLine("off line measurement: not yet available");
    tevrak::pauseSeconds(st.dev, 2);
}

}  // namespace brolix
