#include "brolix/shell.h"

namespace brolix {

void runOnLineMeasurement(ProgramState& st) {
    st.dev.screen.clear();
    st.dev.screen.writeLine("on line measurement: not yet available");
    tevrak::pauseSeconds(st.dev, 2);
}

}  // namespace brolix
