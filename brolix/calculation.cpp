#include <cmath>
#include <string>

#include "brolix/shell.h"
#include "brolix/sus_file.h"
#include "tevrak/console/line_input.h"
#include "tevrak/console/number_text.h"

namespace brolix {

namespace {

// V0 x kappa / divisor, formed in double and kept in single precision.
float susceptibility(double product, float divisor) {
    return static_cast<float>(product / static_cast<double>(divisor));
}

void reportImpossible(ProgramState& st, const SusSpecimenRecord& rec, const char* why) {
    st.dev.screen.writeLine();
    st.dev.screen.writeLine("Specimen " + rec.name + why);
    tevrak::pauseSeconds(st.dev, 1);
}

}  // namespace

void runCalculation(ProgramState& st) {
    auto& s = st.dev.screen;
    s.clear();
    s.writeLine("Calculation of Bulk and Mass Susceptibility");
    tevrak::pauseSeconds(st.dev, 1);
    chooseDataFile(st);
    s.clear();
    if (st.recordCount < 2) {
        s.writeLine();
        s.writeLine("Empty File, No Calculation");
        closeDataFile(st);
    } else {
        st.nominalVolume = SusHeaderRecord::fromBytes(readRecord(st, 1)).nominalVolume();
        const int last = wholeRecordCount(st.recordCount);
        for (int k = 2; k <= last; ++k) {
            SusSpecimenRecord rec = readSpecimenRecord(st, k);
            const float volume = tevrak::fieldNumber(rec.volume);
            const float mass = tevrak::fieldNumber(rec.mass);
            const float total = tevrak::fieldNumber(rec.total);
            const bool withVolume = !isNotGiven(rec.volume);
            const bool withMass = !isNotGiven(rec.mass);
            if (isNotGiven(rec.total)) {
                reportImpossible(st, rec, "not measured, calculation impossible");
                continue;
            }
            if (!withVolume && !withMass) {
                reportImpossible(st, rec, "volume and mass unknown, calculation impossible");
                continue;
            }
            const double product = static_cast<double>(st.nominalVolume) * static_cast<double>(total);
            const float bulk = withVolume ? susceptibility(product, volume) : 0.0f;
            const float massSusceptibility = withMass ? susceptibility(product, mass) : 0.0f;
            // A stored zero is a given value; dividing by it (or by a value so
            // small that the result overflows) would put no number in the file.
            if (!std::isfinite(bulk) || !std::isfinite(massSusceptibility)) {
                reportImpossible(st, rec, "mass or volume is zero, calculation impossible");
                continue;
            }
            if (withVolume) rec.bulk = numberField(bulk);
            if (withMass) rec.massSusceptibility = numberField(massSusceptibility);
            s.writeLine("Specimen " + rec.name + "Bulk s. =" + rec.bulk + "Mass s. =" + rec.massSusceptibility);
            writeSpecimenRecord(st, k, rec);
        }
        closeDataFile(st);
    }
    s.writeLine();
    tevrak::inputText(st.dev, "For Continuation Press ENTER");
}

}  // namespace brolix
