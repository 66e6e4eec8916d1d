#include <string>

#include "brolix/shell.h"
#include "brolix/sus_file.h"
#include "tevrak/console/line_input.h"
#include "tevrak/platform/errors.h"

namespace brolix {

namespace {

// The next item of the text, or false at its end: a file shorter than its
// record count (a record without its line end) ends the listing early.
bool nextItem(tevrak::TextReader& in, std::string& item) {
    try {
        item = in.readItem();
        return true;
    } catch (const tevrak::Failure&) {
        return false;
    }
}

}  // namespace

void runFileViewer(ProgramState& st) {
    auto& s = st.dev.screen;
    chooseDataFile(st);
    closeDataFile(st);
    tevrak::TextReader in;
    in.open(st.dev.files, st.dataFileSpec);

    s.clear();
    s.writeLine("File: " + st.dataFileName);
    std::string item;
    if (nextItem(in, item)) {
        s.tab(6);
        s.writeLine(item);
        int counter = 0;
        const int items = wholeRecordCount(st.recordCount) - 1;
        for (int i = 1; i <= items; ++i) {
            ++counter;
            if (!nextItem(in, item)) break;
            s.write(std::to_string(i));
            s.tab(6);
            s.writeLine(item);
            if (counter == 20) {
                s.writeLine();
                counter = 0;
                tevrak::inputText(st.dev, "For Continuation Press ENTER");
            }
        }
    }
    in.close();
    s.writeLine();
    tevrak::inputText(st.dev, "For Continuation Press ENTER");
}

}  // namespace brolix
