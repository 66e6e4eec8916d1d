#pragma once
// The program-wide context of tivan and its shell: the title screen, the
// options, one measurement run, the final form feed and every way to end.
#include <array>
#include <cstdint>
#include <string>

#include "tevrak/link/link_session.h"
#include "tivan/data_file.h"
#include "tivan/options.h"

namespace tivan {

struct Context : tevrak::link::LinkSession {
    explicit Context(tevrak::Devices& devices);

    // The options and their decoded forms.
    MeasurementOptions options;
    bool invalidOptions = false;
    int modeCode = 0;        // 1 on line, 2 manual
    int instrumentCode = 0;  // 1 QMB-5/QMB-5R, 2 QMB-4, 3 QMB-4W, 4 QMF-5
    int portNumber = 0;
    int quantityCode = 0;    // 1 bulk, 2 mass
    int volumeMassCode = 0;  // 1 constant, 2 variable
    int holderCode = 0;      // 1 none, 2 typed in, 3 measured

    // The data file.
    std::string dataFileSpec;
    float recordCount = 0;
    std::int16_t recordNumber = 1;  // last record written
    SpecimenRecord1 titleRecord1;
    SpecimenRecord3 titleRecord3;
    SpecimenRecord1 record1;
    SpecimenRecord3 record3;

    // The measurement.
    float nominalVolume = 10;
    float holderSusceptibility = 0;
    std::string typeLabel;
    std::string unit;
    float volumeOrMass = 0;
    std::string specimenName;
    std::string magneticState;
    float tableRow = 0;
    std::array<float, 3> directionValues{};
    float meanValue = 0;

    // Values as typed, for the journal ("" when none was).
    std::string holderAnswer;
    std::string volumeOrMassAnswer;
    std::string stateAnswer;
};

// Runs the program from the title screen to its end and returns the exit
// status: 0 after a normal end or "close the file", the status of a fatal
// screen, 1 after a failure no guard caught.
int runProgram(Context& cx);

// The values every run starts from (status list, range factors, settings
// file, result factor, display row) and the two title records.
void setStartUpValues(Context& cx);

}  // namespace tivan
