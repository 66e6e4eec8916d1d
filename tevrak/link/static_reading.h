#pragma once
// Time limits of the reading steps that wait for a QMB-4, QMB-4W or QMF-5.
//
// A limit that passes, or a device that is gone (unplugged, hung up),
// shows the no-message screen and ends the program. Where the bridge
// answers by itself the limit is set well beyond what a working bridge
// needs; where it waits on the operator there is none.

namespace tevrak::link {

// The answer to "G" ("W" or "M"). A ready bridge answers at once; the
// margin covers one that is still settling after a range change.
inline constexpr double staticAnswerLimit = 120.0;

// The reading and the range follow "E" straight away.
inline constexpr double staticValueLimit = 60.0;

// "E" after "M" (the double beep asks for the specimen, and the bridge
// measures once it is in) and the QMF-5's item (sent once a specimen is
// in) wait on the operator, who may be called away meanwhile: only a
// device that is gone ends these waits.
inline constexpr double withoutLimit = -1.0;

}  // namespace tevrak::link
