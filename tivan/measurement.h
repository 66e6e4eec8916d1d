#pragma once
// One measurement run: the link, the holder, the data file, then one
// specimen after another until the name "0".
#include "tevrak/link/link.h"

namespace tivan {

struct Context;

// The reading step of the mode and instrument code; on a normal outcome
// cx.currentReading holds the total susceptibility (E-6). A reading that
// `check` refuses is no reading (on line) or asked again (manual).
tevrak::link::ReadingOutcome takeReading(Context& cx, const tevrak::link::ReadingCheck& check = {});

// A reading corrected for the holder and scaled to the specimen's volume
// (E-6 SI) or mass (E-9 m3/kg).
float normalisedReading(const Context& cx, float reading);
void normaliseReading(Context& cx);  // currentReading, in place

// Returns when the operator ends the series. May end the program
// (ProgramEnd) or go back to the options (ReturnToTop).
void runMeasurement(Context& cx);

}  // namespace tivan
