#pragma once
// One measurement run: the link, the holder, the data file, then one
// specimen after another until the name "0".
#include "tevrak/link/link_session.h"

namespace tivan {

struct Context;

// The reading step of the mode and instrument code; on a normal outcome
// cx.currentReading holds the total susceptibility (E-6).
tevrak::link::ReadingOutcome takeReading(Context& cx);

// currentReading corrected for the holder and scaled to the specimen's
// volume (E-6 SI) or mass (E-9 m3/kg).
void normaliseReading(Context& cx);

// Returns when the operator ends the series. May end the program
// (ProgramEnd) or go back to the options (ReturnToTop).
void runMeasurement(Context& cx);

}  // namespace tivan
