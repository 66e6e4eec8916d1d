#include "tivan/measurement.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "tevrak/console/line_input.h"
#include "tevrak/console/number_text.h"
#include "tevrak/console/text_field.h"
#include "tevrak/journal/journal_writer.h"
#include "tevrak/link/journal_step.h"
#include "tevrak/link/link.h"
#include "tevrak/platform/cp437.h"
#include "tevrak/platform/end_held.h"
#include "tevrak/platform/errors.h"
#include "tivan/data_file.h"
#include "tivan/outprint.h"
#include "tivan/shell.h"

namespace tivan {

using tevrak::link::JournalStep;
using tevrak::link::Measured;
using tevrak::link::PendingSteps;
using tevrak::link::ReadingOutcome;
using tevrak::link::StepOutcome;

namespace {

const std::string blankRowText(79, ' ');

int rowOf(float row) { return static_cast<int>(std::lround(row)); }

bool onLine(const Context& cx) { return cx.modeCode == 1; }
bool threeDirections(const Context& cx) { return cx.options[directionsOption] == "3"; }
bool outprint(const Context& cx) { return cx.options[outprintOption] == "Y"; }

void blankRow(Context& cx, int row) {
    cx.dev.screen.locate(row, 1);
    cx.dev.screen.write(blankRowText);
}

// The operator's go-ahead: a number question whose answer is not used.
void waitForEnter(Context& cx, const char* question) {
    cx.dev.screen.locate(1, 1);
    tevrak::inputNumber(cx.dev, question);
}

void prepareLink(Context& cx) {
    if (tevrak::bridgeModel(cx.instrument).family == tevrak::BridgeFamily::qmb5) {
        tevrak::link::startBridgeLink(cx);
    } else {
        tevrak::link::openSerialChannelTrapped(cx, cx.instrument);
    }
}

// A volume or mass of 0, or one so small that the scaling overflows, would
// make every result infinite: refused and asked again.
float askVolumeOrMass(Context& cx) {
    const char* question = cx.quantityCode == 1 ? "Specimen Volume (in ccm)" : "Specimen Mass (in grams)";
    // The check divides by the typed value, so cx.nominalVolume has to be set before the question;
    // the text as typed is kept for the journal.
    return tevrak::inputNumber(
        cx.dev, question, [&](float value) { return std::isfinite(cx.nominalVolume / value); },
        &cx.volumeOrMassAnswer);
}

// A specimen's reading is used only when its scaled result is finite.
tevrak::link::ReadingCheck scalesToFinite(const Context& cx) {
    // The lambda holds a reference to cx and reads the holder value and the volume or mass when it
    // is called, so both must be set before the reading starts.
    return [&cx](float reading) { return std::isfinite(normalisedReading(cx, reading)); };
}

// The float sum of three large values may overflow where their mean cannot.
float meanOf(const std::array<float, 3>& v) {
    const float mean = (v[0] + v[1] + v[2]) / 3;
    // Three values of 2e38 add up to 6e38, past the float limit of about 3.4e38; in double the sum
    // holds and the mean is 2e38 again.
    if (std::isfinite(mean)) return mean;
    return static_cast<float>((static_cast<double>(v[0]) + v[1] + v[2]) / 3);
}

void addTyped(JournalStep& step, const char* key, const std::string& answer) {
    if (!answer.empty()) tevrak::journal::setTyped(step.typed, key, tevrak::journal::journalText(answer));
}

// The program's part of a specimen's line: where its result goes and what
// was typed for it.
JournalStep specimenPart(Context& cx, const std::string& typedName, int direction) {
    JournalStep part;
    part.file = cx.dataFileSpec;
    part.record = cx.recordNumber;
    part.specimen = typedName;
    if (threeDirections(cx)) part.direction = direction;
    addTyped(part, "holder", cx.holderAnswer);
    addTyped(part, cx.quantityCode == 1 ? "volume" : "mass", cx.volumeOrMassAnswer);
    addTyped(part, "state", cx.stateAnswer);
    return part;
}

using Reading = tevrak::link::JournaledReading;

// takeReading with its journal step. On line, a fatal screen or the end of
// the program in the middle of the reading still leaves the step's line.
Reading journaledReading(Context& cx, const JournalStep& part, const tevrak::link::ReadingCheck& check = {}) {
    if (onLine(cx)) return tevrak::link::readOnLineJournaled(cx, part, check);
    Reading r{takeReading(cx, check), {}};
    r.step = tevrak::link::typedStep(cx, part.measured, cx.typedAnswer, cx.currentReading);
    tevrak::link::addProgramPart(r.step, part);
    return r;
}

void holderStep(Context& cx) {
    auto& s = cx.dev.screen;
    cx.holderAnswer.clear();
    if (cx.holderCode == 1) {
        cx.holderSusceptibility = 0;
        return;
    }
    // The reading last kept waits for the value typed after it.
    PendingSteps kept(cx);
    JournalStep holderPart;
    holderPart.measured = Measured::holder;
    if (cx.holderCode == 3) {
        blankRow(cx, 1);
        if (onLine(cx)) waitForEnter(cx, "Make Ready Empty Holder and press CR");
        cx.measurementLabel = "Empty Holder: ";
        cx.displayRow = 6;
        for (;;) {
            // The QMF-5 step takes its row from the cursor.
            s.locate(rowOf(cx.displayRow), 1);
            // A holder too strong to be read shows no line; the operator
            // may measure it again or type a value.
            auto [outcome, step] = journaledReading(cx, holderPart);
            const bool shown = outcome == ReadingOutcome::normal;
            if (shown) {
                s.locate(rowOf(cx.displayRow), 1);
                s.writeLine("Holder Susceptibility (in E-6) =" + tevrak::formOneDecimal(cx.currentReading));
            }
            blankRow(cx, 1);
            s.locate(1, 1);
            std::string again = tevrak::inputText(cx.dev, "measure the holder once more (y/n)");
            blankRow(cx, 1);
            blankRow(cx, 2);
            for (char& c : again) c = tevrak::upperCase(c);
            if (!shown) {
                tevrak::link::journalStep(cx, step, tevrak::link::outcomeOf(outcome));
            } else if (again == "Y") {
                tevrak::link::journalStep(cx, step, StepOutcome::abandoned);
            } else {
                kept.add(std::move(step));
            }
            if (again != "Y") break;
            if (shown) cx.displayRow += 1;
        }
    }
    cx.displayRow += 2;
    s.locate(rowOf(cx.displayRow), 1);
    cx.holderSusceptibility =
        tevrak::inputNumber(cx.dev, "Selected Holder Susceptibility (in E-6) ", {}, &cx.holderAnswer);
    for (JournalStep& step : kept.steps()) addTyped(step, "holder", cx.holderAnswer);
    kept.settle(StepOutcome::stored);
}

std::string resultText(const Context& cx) {
    return cx.measurementLabel + cx.typeLabel + " Susceptibility " + cx.unit + " =" +
           tevrak::formOneDecimal(cx.currentReading);
}

// Expects values already scaled: for three directions the array and its mean, for one the
// currentReading. Only the record of the chosen layout is filled, which is the one
// storeSpecimenRecord writes.
void fillRecord(Context& cx) {
    const std::string t = cx.options[quantityOption];
    const std::string vm = tevrak::fieldText(cx.volumeOrMass, 10);
    if (threeDirections(cx)) {
        SpecimenRecord3& r = cx.record3;
        r.specimen = cx.specimenName;
        r.t = t;
        r.vm = vm;
        r.state = cx.magneticState;
        r.mean = susceptibilityText(cx.meanValue);
        r.susc1 = susceptibilityText(cx.directionValues[0]);
        r.susc2 = susceptibilityText(cx.directionValues[1]);
        r.susc3 = susceptibilityText(cx.directionValues[2]);
    } else {
        SpecimenRecord1& r = cx.record1;
        r.specimen = cx.specimenName;
        r.t = t;
        r.vm = vm;
        r.state = cx.magneticState;
        r.susc = susceptibilityText(cx.currentReading);
    }
}

// A specimen that cannot be measured gives its record number back. After
// "specimen is too strong" the next name is asked where the reading step
// left the cursor, below its message; after a reading that gave nothing
// the table goes on below the last of its lines.
void abandonSpecimen(Context& cx, ReadingOutcome outcome, int lastTableRow) {
    cx.recordNumber = static_cast<std::int16_t>(cx.recordNumber - 1);
    if (outcome != ReadingOutcome::tooStrong) cx.dev.screen.locate(lastTableRow, 1);
}

// One specimen; false when the operator ends the series.
bool measureSpecimen(Context& cx) {
    auto& s = cx.dev.screen;
    s.writeLine();
    s.writeLine();
    int tableRow = s.row();
    if (tableRow > 19) {
        tableRow = 19;
        for (int i = 0; i < 5; ++i) s.writeLine();
    }
    cx.tableRow = static_cast<float>(tableRow);

    s.locate(tableRow, 1);
    std::string answer = tevrak::inputText(cx.dev, "Specimen Name (max.12 chars, 0->end) ");
    if (answer == "0") return false;
    cx.specimenName = answer.empty() ? std::string(12, ' ') : answer.substr(0, 12);
    if (cx.recordNumber == INT16_MAX) throw tevrak::Failure("Overflow");
    cx.recordNumber = static_cast<std::int16_t>(cx.recordNumber + 1);

    s.write("Magnetic State (max 7 chars, CR ->retain) " + cx.magneticState + "  ");
    std::string state = tevrak::inputText(cx.dev, "");
    if (!state.empty()) cx.magneticState = state;
    cx.stateAnswer = state;
    if (cx.volumeMassCode == 2) cx.volumeOrMass = askVolumeOrMass(cx);
    int lastTableRow = s.row() - 1;

    blankRow(cx, 1);
    if (onLine(cx)) waitForEnter(cx, "Put Specimen into Holder and press CR");
    cx.measurementLabel = threeDirections(cx) ? "Direction 1 " : std::string(11, ' ');
    Reading r = journaledReading(cx, specimenPart(cx, answer, 1), scalesToFinite(cx));
    if (r.outcome != ReadingOutcome::normal) {
        tevrak::link::journalStep(cx, r.step, tevrak::link::outcomeOf(r.outcome));
        abandonSpecimen(cx, r.outcome, lastTableRow);
        return true;
    }
    // The record is written with the last direction: the others' lines go
    // now, as taken.
    if (threeDirections(cx)) tevrak::link::journalStep(cx, r.step, StepOutcome::taken);
    normaliseReading(cx);
    cx.directionValues[0] = cx.currentReading;

    s.locate(tableRow, 1);
    s.write("Specimen Name");
    s.tab(18);
    s.write(cx.specimenName);
    s.tab(30);
    s.write(resultText(cx));
    blankRow(cx, tableRow + 1);
    blankRow(cx, tableRow + 2);
    s.locate(tableRow + 3, 1);
    lastTableRow = tableRow;

    if (threeDirections(cx)) {
        for (int k = 2; k <= 3; ++k) {
            blankRow(cx, 1);
            if (onLine(cx)) waitForEnter(cx, "Change Specimen Orientation and press CR");
            cx.measurementLabel = "Direction " + std::to_string(k) + " ";
            r = journaledReading(cx, specimenPart(cx, answer, k), scalesToFinite(cx));
            if (r.outcome != ReadingOutcome::normal) {
                tevrak::link::journalStep(cx, r.step, tevrak::link::outcomeOf(r.outcome));
                abandonSpecimen(cx, r.outcome, lastTableRow);
                return true;
            }
            if (k < 3) tevrak::link::journalStep(cx, r.step, StepOutcome::taken);
            normaliseReading(cx);
            s.locate(tableRow + k - 1, 30);
            s.write(resultText(cx));
            cx.directionValues[static_cast<std::size_t>(k - 1)] = cx.currentReading;
            lastTableRow = tableRow + k - 1;
        }
        cx.meanValue = meanOf(cx.directionValues);
    }

    {
        // The record and its line: a hang-up ends the program after both.
        tevrak::EndHeld held;
        PendingSteps pending(cx);
        JournalStep& last = pending.add(std::move(r.step));
        fillRecord(cx);
        storeSpecimenRecord(cx);
        last.stored = tevrak::fixedField(threeDirections(cx) ? cx.record3.susc3 : cx.record1.susc, 10);
        pending.settle(StepOutcome::stored);
    }
    if (outprint(cx)) printSpecimenLine(cx);
    return true;
}

}  // namespace

// Leaves the value in cx.currentReading, unscaled. Off line the check goes to the entry question,
// and the outcome is normal once that returns; other outcomes come from on-line readings only.
ReadingOutcome takeReading(Context& cx, const tevrak::link::ReadingCheck& check) {
    if (onLine(cx)) return tevrak::link::readOnLine(cx, check);
    if (tevrak::bridgeModel(cx.instrument).offlineEntry == tevrak::OfflineEntry::rangeAndReading) {
        tevrak::link::enterRangeAndReading(cx, check);
    } else {
        tevrak::link::enterTotalSusceptibility(cx, check);
    }
    return ReadingOutcome::normal;
}

// The holder is taken off before scaling: with holder 45, nominal volume 10 and a specimen of 5, a
// reading of 1000 becomes 955 * 10 / 5 = 1910.
float normalisedReading(const Context& cx, float reading) {
    return (reading - cx.holderSusceptibility) * cx.nominalVolume / cx.volumeOrMass;
}

// To be called once a reading; a second call would subtract the holder again.
void normaliseReading(Context& cx) { cx.currentReading = normalisedReading(cx, cx.currentReading); }

// The order matters: the nominal volume comes before the first volume question, and openDataFile
// sets the record number that measureSpecimen then counts up from.
void runMeasurement(Context& cx) {
    auto& s = cx.dev.screen;
    cx.recordNumber = 1;
    cx.volumeOrMassAnswer.clear();
    cx.stateAnswer.clear();
    cx.nominalVolume = tevrak::bridgeModel(cx.instrument).nominalVolume;
    if (onLine(cx)) prepareLink(cx);

    holderStep(cx);

    openDataFile(cx);
    if (outprint(cx)) printTitleBlock(cx);

    cx.typeLabel = cx.quantityCode == 1 ? "Bulk" : "Mass";
    cx.unit = cx.quantityCode == 1 ? "(E-6)" : "(E-9)";
    if (cx.volumeMassCode == 1) {
        s.writeLine();
        s.writeLine();
        cx.volumeOrMass = askVolumeOrMass(cx);
    } else {
        for (int i = 0; i < 3; ++i) s.writeLine();
    }
    // Cleared so that retaining the state at the first specimen gives a blank one, not that of an
    // earlier run.
    cx.magneticState.clear();

    while (measureSpecimen(cx)) {
    }

    cx.serialChannel.reset();
    cx.dataChannel.close();
}

}  // namespace tivan
