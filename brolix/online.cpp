#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "brolix/instrument_menu.h"
#include "brolix/shell.h"
#include "brolix/sus_file.h"
#include "tevrak/console/line_input.h"
#include "tevrak/console/menu.h"
#include "tevrak/console/number_text.h"
#include "tevrak/link/link.h"

namespace brolix {

namespace {

using tevrak::link::Instrument;
using tevrak::link::ReadingOutcome;

Instrument instrumentOf(int model) {
    switch (model) {
        case 1: return Instrument::qmb5r;
        case 2: return Instrument::qmb5;
        case 3: return Instrument::qmb4;
        case 4: return Instrument::qmb4w;
        default: return Instrument::qmf5;
    }
}

void openInstrumentLink(ProgramState& st) {
    int model = static_cast<int>(st.instrumentModel);
    st.instrument = instrumentOf(model);
    if (model <= 2) {
        tevrak::link::startBridgeLink(st);
    } else {
        // A port that cannot be opened continues at the main menu.
        tevrak::link::openSerialChannelTrapped(st, st.instrument);
    }
}

bool isYes(const std::string& answer) {
    return answer.size() == 1 && std::toupper(static_cast<unsigned char>(answer[0])) == 'Y';
}

void vesselStep(ProgramState& st) {
    auto& s = st.dev.screen;
    int mode = static_cast<int>(st.vesselCorrectionMode);
    if (mode == 1) {
        st.vesselSusceptibility = 0;
        return;
    }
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
            bool measured = tevrak::link::readOnLine(st) == ReadingOutcome::normal;
            s.locate(static_cast<int>(st.displayRow), 1);
            if (measured) s.writeLine("Vessel Susceptibility (in E-6) =" + tevrak::formOneDecimal(st.currentReading));
            std::string again = tevrak::inputText(st.dev, "measure the vessel once more (y/n)");
            st.displayRow = static_cast<float>(s.row());
            s.locate(static_cast<int>(st.displayRow) - 1, 1);
            s.writeLine(std::string(79, ' '));
            if (!isYes(again)) break;
            s.writeLine();
        }
    }
    s.writeLine();
    st.vesselSusceptibility = tevrak::inputNumber(st.dev, "Selected Vessel Susceptibility (in E-6) ");
}

void specimenLoop(ProgramState& st) {
    auto& s = st.dev.screen;
    for (;;) {
        s.writeLine();
        s.writeLine();
        int r = s.row();
        s.write("Specimen name (max.12 chars, 0->end) ");
        std::string name = tevrak::inputText(st.dev, "");
        if (name == "0") {
            tevrak::link::closeAllFiles(st);
            return;
        }
        if (name.size() > 12) name.resize(12);
        if (name.empty()) name = std::string(12, ' ');
        st.specimenName = name;

        takeNextRecordNumber(st);
        SusSpecimenRecord rec = SusSpecimenRecord::fresh(name);
        const auto vesselCorrectable = [&st](float reading) { return std::isfinite(reading - st.vesselSusceptibility); };
        if (tevrak::link::readOnLine(st, vesselCorrectable) != ReadingOutcome::normal) {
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
        storeSpecimenRecord(st, rec);
    }
}

}  // namespace

void runOnLineMeasurement(ProgramState& st) {
    auto& dev = st.dev;
    st.recordNumber = 1;
    st.flushCounter = 0;
    dev.screen.clear();
    st.instrumentModel =
        static_cast<float>(tevrak::selectFromMenu(dev, "ON LINE MEASUREMENT", instrumentMenuItems(), 5, 1, 1));
    st.nominalVolume = st.instrumentModel == 4 ? 65.0f : 10.0f;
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
