#pragma once
// The program-wide context of brolix: its start-up values, the data-file
// state and the measurement state, which every operation reads and writes
// and which survive from one operation to the next.
#include <cstdint>
#include <string>

#include "tevrak/link/link_session.h"
#include "tevrak/records/data_records.h"

namespace brolix {

inline const std::string susHeaderTextValue = tevrak::records::susCaptions();

struct ProgramState : tevrak::link::LinkSession {
    explicit ProgramState(tevrak::Devices& devices);

    std::string susHeaderText = susHeaderTextValue;
    float mainChoice = 0;  // main-menu item being carried out

    // The data file.
    std::string dataFileName;
    std::string dataFileSpec;
    float recordCount = 0;          // file length / 66, header included
    std::int16_t recordNumber = 1;  // last record written by a measurement
    std::int16_t flushCounter = 0;  // records written since the file was opened
    float nominalVolume = 10;

    // The measurement.
    float instrumentModel = 0;
    float vesselCorrectionMode = 0;
    float vesselSusceptibility = 0;
    std::string vesselAnswer;  // the vessel value as typed ("" when none was)
    std::string specimenName;
    float manualInputMode = 0;
};

}  // namespace brolix
