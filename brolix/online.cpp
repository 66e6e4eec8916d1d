/*
 * Measures specimens on a connected bridge and stores each total, the reading less the vessel's
 * susceptibility. The menus set the instrument, port and vessel mode in the state; then the link
 * is opened, the vessel value settled, the data file chosen and the specimens measured one by one.
 * Each reading comes back with a journal step that is written only when its fate is known: stored,
 * abandoned or failed.
 */
#include <cmath>
#include <string>
#include <vector>

#include "brolix/instrument_menu.h"
#include "brolix/shell.h"
#include "brolix/sus_file.h"
#include "tevrak/console/line_input.h"
#include "tevrak/console/menu.h"
#include "tevrak/console/number_text.h"
#include "tevrak/link/journal_step.h"
#include "tevrak/link/link.h"
#include "tevrak/platform/cp437.h"
#include "tevrak/platform/end_held.h"

namespace brolix {

namespace {

using tevrak::link::JournalStep;
using tevrak::link::Measured;
using tevrak::link::PendingSteps;
using tevrak::link::ReadingOutcome;
using tevrak::link::StepOutcome;

// What the operator typed that goes with every specimen's line.
void addTypedVessel(const ProgramState& st, JournalStep& step) {
    // The answer is empty when no correction was chosen, and then the step carries no vessel entry
    // at all.
    if (!st.vesselAnswer.empty()) tevrak::journal::setTyped(step.typed, "vessel", tevrak::journal::journalText(st.vesselAnswer));
}

void openInstrumentLink(ProgramState& st) {
    st.instrument = instrumentOf(st.instrumentModel);
    if (bridgeOfItem(st.instrumentModel).family == tevrak::BridgeFamily::qmb5) {
        tevrak::link::startBridgeLink(st);
    } else {
        // A port that cannot be opened continues at the main menu.
        tevrak::link::openSerialChannelTrapped(st, st.instrument);
    }
}

// Takes a single y or Y only; a longer answer such as "yes" counts as no.
bool isYes(const std::string& answer) {
    return answer.size() == 1 && tevrak::upperCase(answer[0]) == 'Y';
}

void vesselStep(ProgramState& st) {
    auto& s = st.dev.screen;
    int mode = static_cast<int>(st.vesselCorrectionMode);
    // The state outlives one measurement, so an answer typed in an earlier one is dropped before
    // it can reach this one's journal steps.
    st.vesselAnswer.clear();
    if (mode == 1) {
        st.vesselSusceptibility = 0;
        return;
    }
    // The reading last kept waits for the value typed after it.
    PendingSteps kept(st);
    if (mode == 3) {
        s.locate(1, 1);
        s.write("Make the Vessel Ready and press CR");
        tevrak::inputText(st.dev, "");
        s.writeLine();
        s.writeLine();
        for (;;) {
            // A vessel reading that gave no value (too strong, no range)
            // shows no result line; the question below lets the operator
            // measure again or go on to the typed value.
            JournalStep part;
            part.measured = Measured::vessel;
            auto [outcome, step] = tevrak::link::readOnLineJournaled(st, part);
            bool measured = outcome == ReadingOutcome::normal;
            s.locate(static_cast<int>(st.displayRow), 1);
            if (measured) s.writeLine("Vessel Susceptibility (in E-6) =" + tevrak::formOneDecimal(st.currentReading));
            std::string again = tevrak::inputText(st.dev, "measure the vessel once more (y/n)");
            // A failed reading is journaled at once with its own outcome, and a good one that is
            // to be repeated as abandoned. Only a good reading that the operator accepts is kept,
            // and that ends the loop, so kept holds at most one step.
            if (!measured) {
                tevrak::link::journalStep(st, step, tevrak::link::outcomeOf(outcome));
            } else if (isYes(again)) {
                tevrak::link::journalStep(st, step, StepOutcome::abandoned);
            } else {
                kept.add(std::move(step));
            }
            st.displayRow = static_cast<float>(s.row());
            // Blanks out the question line above the cursor so that the next round or the next
            // question does not stand beside an old answer.
            s.locate(static_cast<int>(st.displayRow) - 1, 1);
            s.writeLine(std::string(79, ' '));
            if (!isYes(again)) break;
            s.writeLine();
        }
    }
    s.writeLine();
    // The typed value is what gets subtracted, even after a measurement. With a vessel reading of
    // 1000 and 50 typed here, a specimen reading of 1500 is stored as 1450.
    st.vesselSusceptibility =
        tevrak::inputNumber(st.dev, "Selected Vessel Susceptibility (in E-6) ", {}, &st.vesselAnswer);
    for (JournalStep& step : kept.steps()) addTypedVessel(st, step);
    kept.settle(StepOutcome::stored);
}

void specimenLoop(ProgramState& st) {
    auto& s = st.dev.screen;
    for (;;) {
        s.writeLine();
        s.writeLine();
        // The prompt's row is remembered so that the result line can be drawn over it later.
        int r = s.row();
        s.write("Specimen name (max.12 chars, 0->end) ");
        std::string name = tevrak::inputText(st.dev, "");
        if (name == "0") {
            tevrak::link::closeAllFiles(st);
            return;
        }
        // The journal gets the name as typed, while the record gets it cut to 12 characters, or as
        // 12 blanks if it is empty.
        const std::string typedName = name;
        if (name.size() > 12) name.resize(12);
        if (name.empty()) name = std::string(12, ' ');
        st.specimenName = name;

        takeNextRecordNumber(st);
        SusSpecimenRecord rec = SusSpecimenRecord::fresh(name);
        // Passed to the reading so that an overflowing total counts as a failed reading. With a
        // vessel of -3E38, a reading of 3E38 would give 6E38, beyond a float.
        const auto vesselCorrectable = [&st](float reading) { return std::isfinite(reading - st.vesselSusceptibility); };
        JournalStep part;
        part.file = st.dataFileSpec;
        part.record = st.recordNumber;
        part.specimen = typedName;
        addTypedVessel(st, part);
        auto [outcome, step] = tevrak::link::readOnLineJournaled(st, part, vesselCorrectable);
        if (outcome != ReadingOutcome::normal) {
            tevrak::link::journalStep(st, step, tevrak::link::outcomeOf(outcome));
            // The record number was taken before the reading, so it has to be given back here. If
            // A is stored and the next specimen fails, the one after it still becomes the record
            // right behind A.
            giveUpSpecimen(st);
            continue;
        }
        float total = st.currentReading - st.vesselSusceptibility;
        if (r > 23) --r;
        s.locate(r, 1);
        s.write("Specimen name :  " + name);
        s.tab(42);
        s.writeLine("Total Susc.(in E-6) =" + tevrak::formOneDecimal(total));
        rec.total = numberField(total);
        // The record and its line: a hang-up ends the program after both.
        tevrak::EndHeld held;
        PendingSteps pending(st);
        // The step is moved into pending, so from here on it must be reached through last and not
        // through step.
        JournalStep& last = pending.add(std::move(step));
        storeSpecimenRecord(st, rec);
        last.stored = rec.total;
        pending.settle(StepOutcome::stored);
    }
}

}  // namespace

// The link is opened and the vessel settled before a data file is chosen, so a port that fails to
// open leaves by exception without having made a file. The nominal volume is set earlier still
// because a new file's header takes it, for instance 65 for the QMB-4W.
void runOnLineMeasurement(ProgramState& st) {
    auto& dev = st.dev;
    st.recordNumber = 1;
    st.flushCounter = 0;
    dev.screen.clear();
    st.instrumentModel =
        static_cast<float>(tevrak::selectFromMenu(dev, "ON LINE MEASUREMENT", instrumentMenuItems(), 5, 1, 1));
    st.nominalVolume = bridgeOfItem(st.instrumentModel).nominalVolume;
    int port = tevrak::selectFromMenu(dev, "INSTRUMENT IS CONNECTED TO",
                                      tevrak::paddedItems({" serial port No. 1", " serial port No. 2"}, 39), 2, 10, 1);
    st.portName = port == 2 ? "COM2:" : "COM1:";
    st.vesselCorrectionMode = static_cast<float>(tevrak::selectFromMenu(
        dev, "CORRECTION FOR SUSCEPTIBILITY OF VESSEL",
        tevrak::paddedItems({" no correction", " input known vessel susceptibility", " measure vessel susceptibility"}, 39), 3,
        17, 2));
    dev.screen.clear();
    openInstrumentLink(st);
    vesselStep(st);
    chooseDataFile(st);
    openDataFile(st);
    specimenLoop(st);
}

}  // namespace brolix
