/*
 * Stores specimens whose readings the operator types in from a bridge that is not connected. The
 * instrument, its nominal volume and the vessel's susceptibility are settled first, then the data
 * file, and after that each specimen adds one record and one journal step. The vessel value is
 * subtracted from each reading, so a reading of 200 with a vessel of 50 is stored as 150.
 */
#include <cmath>
#include <string>
#include <vector>

#include "brolix/instrument_menu.h"
#include "brolix/shell.h"
#include "brolix/sus_file.h"
#include "tevrak/console/line_input.h"
#include "tevrak/console/menu.h"
#include "tevrak/journal/journal_writer.h"
#include "tevrak/link/journal_step.h"
#include "tevrak/link/link.h"
#include "tevrak/platform/end_held.h"

namespace brolix {

void runOffLineMeasurement(ProgramState& st) {
    auto& s = st.dev.screen;
    s.clear();
    st.instrumentModel =
        static_cast<float>(tevrak::selectFromMenu(st.dev, "OFF LINE MEASUREMENT", instrumentMenuItems(), 5, 3, 1));
    s.clear();
    // This must come before the data file is chosen, because a new file's header carries the
    // nominal volume.
    st.nominalVolume = bridgeOfItem(st.instrumentModel).nominalVolume;
    s.writeLine();
    st.vesselSusceptibility =
        tevrak::inputNumber(st.dev, "Total Susceptibility of Vessel (in E-6) ", {}, &st.vesselAnswer);

    chooseDataFile(st);
    st.flushCounter = 0;
    openDataFile(st);

    const bool withRange = bridgeOfItem(st.instrumentModel).offlineEntry == tevrak::OfflineEntry::rangeAndReading;
    for (;;) {
        s.writeLine();
        std::string name = tevrak::inputText(st.dev, "SPECIMEN NAME (max 12 chars, 0 -> end of work)");
        // Only the exact text "0" ends the series. The file is closed before its lock is released,
        // so the lock covers everything written.
        if (name == "0") {
            closeDataFile(st);
            st.dataFileLock.release();
            return;
        }
        takeNextRecordNumber(st);
        st.specimenName = name;
        SusSpecimenRecord rec = SusSpecimenRecord::fresh(name);
        // A reading whose total overflows is refused and asked again: a
        // stored "INF" would read back as 0.
        const auto totalOf = [&st](float reading) { return reading - st.vesselSusceptibility; };
        float total;
        float reading;
        std::string answer;
        s.writeLine();
        if (withRange) {
            std::vector<float> v = tevrak::inputNumbers(
                st.dev, "RANGE NUMBER, SUSCEPTIBILITY READING (E-6)", 2,
                [&](const std::vector<float>& typed) {
                    // The check only looks up the factor for the typed range; the state's factor
                    // changes in takeRangeFactor once the answer is accepted, so a refused answer
                    // leaves it alone.
                    return std::isfinite(totalOf(tevrak::link::rangeFactorFor(st, typed[0]) * typed[1]));
                },
                &answer);
            // A range number that matches none keeps the factor last found.
            tevrak::link::takeRangeFactor(st, v[0]);
            reading = st.rangeFactor * v[1];
        } else {
            reading = tevrak::inputNumber(
                st.dev, "SUSCEPTIBILITY (E-6)", [&](float typed) { return std::isfinite(totalOf(typed)); }, &answer);
        }
        total = totalOf(reading);
        // The record and its line: a hang-up ends the program after both.
        tevrak::EndHeld held;
        // Locals are destroyed in reverse order, so held, declared first, outlasts the pending
        // step.
        tevrak::link::PendingSteps pending(st);
        tevrak::link::JournalStep& step =
            pending.add(tevrak::link::typedStep(st, tevrak::link::Measured::specimen, answer, reading));
        step.instrument = instrumentOf(st.instrumentModel);
        step.file = st.dataFileSpec;
        step.record = st.recordNumber;
        step.specimen = name;
        tevrak::journal::setTyped(step.typed, "vessel", tevrak::journal::journalText(st.vesselAnswer));
        rec.total = numberField(total);
        storeSpecimenRecord(st, rec);
        // The journal gets the very text put in the record. The step is settled as stored only
        // after storeSpecimenRecord has returned, so an exception there never reaches that line.
        step.stored = rec.total;
        pending.settle(tevrak::link::StepOutcome::stored);
    }
}

}  // namespace brolix
