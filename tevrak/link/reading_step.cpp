/*
 * Takes one reading from the session's bridge and decides whether it may stand. The reader chosen
 * by bridge family writes its result straight into the session, so the old value is saved first
 * and put back, with a notice on row 1, when a normal outcome brings an unusable number. Other
 * outcomes go to the caller unchanged.
 */
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "tevrak/link/link.h"

namespace tevrak::link {

namespace {

ReadingOutcome readingOfModel(LinkSession& s) {
    switch (bridgeModel(s.instrument).family) {
        case BridgeFamily::qmb5: return readBulkBridge(s);
        case BridgeFamily::qmb4: return readStaticBridge(s);
        case BridgeFamily::qmf5: return readMiniBridge(s);
    }
    return readMiniBridge(s);
}

// Said on row 1 as the bridge's own "** WITHOUT RANGE " is; the cursor
// stays where the reading step left it.
void reportUnusableReading(Screen& screen) {
    const int row = screen.row(), column = screen.column();
    screen.locate(1, 1);
    screen.write(std::string(79, ' '));
    for (int i = 0; i < 3; ++i) screen.bell();
    screen.locate(1, 1);
    screen.write("reading overflows, cannot be measured");
    screen.locate(row, column);
}

}  // namespace

bool usableReading(float reading, const ReadingCheck& check) {
    // Finiteness comes first, so a check is not called with an infinity or NaN; with an empty
    // check every finite value passes.
    return std::isfinite(reading) && (!check || check(reading));
}

ReadingOutcome readOnLine(LinkSession& s, const ReadingCheck& check) {
    const float before = s.currentReading;
    s.lastRaw = {};
    const ReadingOutcome outcome = readingOfModel(s);
    if (outcome != ReadingOutcome::normal || usableReading(s.currentReading, check)) return outcome;
    s.currentReading = before;
    reportUnusableReading(s.dev.screen);
    return ReadingOutcome::noReading;
}

}  // namespace tevrak::link
