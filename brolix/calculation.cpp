#include "brolix/shell.h"

namespace brolix {

void runCalculation(ProgramState& st) {
    st.dev.screen.clear();
    st.dev.screen.writeLine("calculation: not yet available");
    tevrak::pauseSeconds(st.dev, 2);
}

}  // namespace brolix
