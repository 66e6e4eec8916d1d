#include <cmath>
#include <optional>
#include <string>

#include "brolix/shell.h"
#include "brolix/sus_file.h"
#include "tevrak/console/line_input.h"
#include "tevrak/console/number_text.h"
#include "tevrak/console/text_field.h"

namespace brolix {

namespace {

// V0 x kappa / divisor, formed in double and kept in single precision;
// none when it is not finite (a stored zero is a given value, and dividing
// by it, or a result beyond the range of a single, gives no number).
std::optional<float> susceptibility(double product, float divisor) {
    const float result = static_cast<float>(product / static_cast<double>(divisor));
    if (!std::isfinite(result)) return std::nullopt;
    return result;
}

// A result that cannot be computed leaves no older one in its field.
std::string resultField(std::optional<float> result) {
    return result ? numberField(*result) : tevrak::fixedField(notGivenMarker, numberWidth);
}

void reportImpossible(ProgramState& st, const SusSpecimenRecord& rec, const char* why) {
    st.dev.screen.writeLine();
    st.dev.screen.writeLine("Specimen " + rec.name + why);
    tevrak::pauseSeconds(st.dev, 1);
}

}  // namespace

void runCalculation(ProgramState& st) {
    auto& s = st.dev.screen;
    DataFileLockUntilReturn lock(st);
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
            // A result that is no number: a division by zero, or one too
            // large for a single-precision real (a tiny volume, a huge total).
            // The other result, when it is one, is kept.
            bool zeroVolume = false, zeroMass = false, tooLarge = false;
            auto compute = [&](float divisor, bool& zero) {
                const std::optional<float> result = susceptibility(product, divisor);
                if (!result) (divisor == 0 ? zero : tooLarge) = true;
                return resultField(result);
            };
            if (withVolume) rec.bulk = compute(volume, zeroVolume);
            if (withMass) rec.massSusceptibility = compute(mass, zeroMass);
            if (zeroVolume && zeroMass) {
                reportImpossible(st, rec, "mass and volume are zero, calculation impossible");
            } else if (zeroVolume) {
                reportImpossible(st, rec, "volume is zero, bulk s. impossible");
            } else if (zeroMass) {
                reportImpossible(st, rec, "mass is zero, mass s. impossible");
            }
            if (tooLarge) reportImpossible(st, rec, "result too large, calculation impossible");
            s.writeLine("Specimen " + rec.name + "Bulk s. =" + rec.bulk + "Mass s. =" + rec.massSusceptibility);
            writeSpecimenRecord(st, k, rec);
        }
        closeDataFile(st);
    }
    s.writeLine();
    tevrak::inputText(st.dev, "For Continuation Press ENTER");
}

}  // namespace brolix
