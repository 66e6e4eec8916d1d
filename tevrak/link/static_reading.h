#pragma once
// Time limits of the reading steps that wait for a QMB-4, QMB-4W or QMF-5.
//
// A limit that passes shows the no-message screen and ends the program, so
// each one is set well beyond what a working bridge and a slow operator
// need; it is there for a bridge that is switched off or unplugged.

namespace tevrak::link {

// The answer to "G" ("W" or "M"). A ready bridge answers at once; the
// margin covers one that is still settling after a range change.
inline constexpr double staticAnswerLimit = 120.0;

// "E" after "M": the double beep asks the operator to insert the specimen
// and the bridge measures once it is in, so this wait includes the
// operator fetching and inserting the specimen.
inline constexpr double staticResultLimit = 600.0;

// The reading and the range follow "E" straight away.
inline constexpr double staticValueLimit = 60.0;

// The QMF-5 sends its value only after the operator has put a specimen in,
// unasked; the wait is as long as the operator's.
inline constexpr double miniBridgeLimit = 600.0;

}  // namespace tevrak::link
