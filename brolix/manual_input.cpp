#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "brolix/shell.h"
#include "brolix/sus_file.h"
#include "tevrak/console/line_input.h"
#include "tevrak/console/menu.h"

namespace brolix {

namespace {

std::vector<std::string> menuItems() {
    return tevrak::paddedItems({" mass and volume", " mass and density", " only mass", " only volume",
                                " only constant volume for all specimens "},
                               40);
}

void completeRecord(ProgramState& st, SusSpecimenRecord& rec) {
    switch (static_cast<int>(st.manualInputMode)) {
        case 1: {
            std::vector<float> v = tevrak::inputNumbers(st.dev, "mass (in grams), volume (in ccm)", 2);
            rec.mass = numberField(v[0]);
            rec.volume = numberField(v[1]);
            break;
        }
        case 2: {
            // A density that gives no volume (0, or one so small that the
            // volume overflows) is refused and asked again.
            std::vector<float> v = tevrak::inputNumbers(st.dev, "mass (in grams), density (in g/ccm)", 2,
                                                        [](const std::vector<float>& typed) {
                                                            return std::isfinite(typed[0] / typed[1]);
                                                        });
            rec.mass = numberField(v[0]);
            rec.volume = numberField(v[0] / v[1]);
            break;
        }
        case 3: rec.mass = numberField(tevrak::inputNumber(st.dev, "mass (in grams)")); break;
        default: rec.volume = numberField(tevrak::inputNumber(st.dev, "volume (in ccm)")); break;
    }
}

}  // namespace

void runManualInput(ProgramState& st) {
    auto& s = st.dev.screen;
    DataFileLockUntilReturn lock(st);
    s.clear();
    st.manualInputMode = static_cast<float>(
        tevrak::selectFromMenu(st.dev, "Input Manually the Following Data      ", menuItems(), 5, 3, 2));
    runFileViewer(st);
    const int lastRecord = wholeRecordCount(st.recordCount);

    if (st.manualInputMode == 5) {
        s.clear();
        s.writeLine();
        const float volume = tevrak::inputNumber(st.dev, "Constant Volume (in ccm)");
        openDataFile(st);
        for (int k = 2; k <= lastRecord; ++k) {
            SusSpecimenRecord rec = readSpecimenRecord(st, k);
            rec.volume = numberField(volume);
            writeSpecimenRecord(st, k, rec);
        }
        closeDataFile(st);
        return;
    }

    s.clear();
    s.writeLine();
    std::vector<float> range = tevrak::inputNumbers(st.dev, "succesive numbers of the first and last specimens", 2);
    // Specimen numbers start at 1: a smaller first number starts there and
    // never reaches the header.
    // The first number is rounded after the header is counted in, the last
    // one before (it is a whole number); doubles hold any typed value.
    const double first = std::max(2.0, std::nearbyint(static_cast<double>(range[0]) + 1.0));
    double last = std::nearbyint(static_cast<double>(range[1])) + 1.0;
    if (last > static_cast<double>(st.recordCount)) last = lastRecord;
    openDataFile(st);
    for (int k = static_cast<int>(std::min(first, 1e9)); k <= last; ++k) {
        SusSpecimenRecord rec = readSpecimenRecord(st, k);
        s.writeLine();
        s.writeLine("Specimen  " + rec.name);
        completeRecord(st, rec);
        writeSpecimenRecord(st, k, rec);
    }
    closeDataFile(st);
}

}  // namespace brolix
