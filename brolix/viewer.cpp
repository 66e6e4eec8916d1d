#include "brolix/shell.h"

namespace brolix {

void runFileViewer(ProgramState& st) {
    st.dev.screen.clear();
    st.dev.screen.writeLine("viewing the disk file: not yet available");
    tevrak::pauseSeconds(st.dev, 2);
}

}  // namespace brolix
