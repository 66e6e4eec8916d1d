#pragma once
// The instrument link as the programs call it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tevrak/link/link_session.h"
#include "tevrak/link/static_reading.h"

namespace tevrak::link {

// ---- serial channel, settings, screens ----

// The parameter text that follows the port name for each model.
std::string serialParameters(Instrument model);

// Opens portName + the model's parameter text as the serial channel.
// A port that cannot be opened is a Failure (not trapped here).
void openSerialChannel(LinkSession& s, Instrument model);

// The same under the communication-error trap of the QMB-4, QMB-4W and
// QMF-5: on failure it writes the four error lines (tivan or brolix form)
// and raises ReturnToTop.
void openSerialChannelTrapped(LinkSession& s, Instrument model);

float readSetting(LinkSession& s, int recordNumber);
void writeSetting(LinkSession& s, int recordNumber, float value, const std::string& comment);
// Records 1, 2, 3, 4, 5 and 7; 3 becomes resultFactor, 7 calibrationFactor.
// A record 3 or 7 that the file does not hold up to the end of its value,
// or that holds no number, ends the run on the damaged-file screen.
void loadInstrumentSettings(LinkSession& s);

// Discards what the line sends until it has been quiet for more than 0.1 s.
// A line that keeps sending is given up after `limitSeconds`: false then.
[[nodiscard]] bool flushSerialInput(LinkSession& s, double limitSeconds);
// Returns once more than `seconds` have passed; keys do not shorten it.
void waitSeconds(LinkSession& s, float seconds);
void alarmBeeps(LinkSession& s);

// Exit status of a run ended by abortProgram.
inline constexpr int abortStatus = 1;
// Closes all files, "< CR > abort program" at (1, 55), one key, and the
// program ends (ProgramEnd{abortStatus}). Never returns.
[[noreturn]] void abortProgram(LinkSession& s);

// QMB-5 / QMB-5R: settings, serial channel, first contact, identification
// and zeroing. Uses s.instrument and s.portName. Returns with the screen cleared.
void startBridgeLink(LinkSession& s);
// Its last part: identification ("i", or "h" and "t"), "R" and zeroing,
// from the cursor at row 3; returns with the screen cleared.
void identifyAndZero(LinkSession& s);

// ---- the QMB-5 family exchange ----
void sendCommand(LinkSession& s, const std::string& letter);
void readReplyLine(LinkSession& s);
void checkReply(LinkSession& s);

// Seconds the link waits for the next word of a bulk data block before it
// shows the no-message screen (a block that stops arriving).
inline constexpr double blockWordTimeout = 5.0;

// Receives and fits one bulk data block (after "** BULK").
struct BulkMeasurement {
    float susceptibility = 0.0f;  // SI
    float drift = 0.0f;
    float standardError = 0.0f;
    int status = 0;  // 0, or -1 when the block broke off after an error screen
};
BulkMeasurement measureBulkBlock(LinkSession& s);

// Receives a block of a range word and 2n data words into D(1..2n).
struct BlockTransfer {
    float blockScale = 0.0f;
    int endMarkerFlag = 0;  // -1 when an end marker came before the last block
    int status = 0;         // 0, or -1 after "** WITHOUT RANGE " / "E4 POSITION ERROR"
    // Every word as received, the breaking word included, and the last
    // range word: the journal keeps them.
    std::vector<std::int16_t> words;
    std::int16_t range = 0;
};
BlockTransfer transferBlock(LinkSession& s, int n, RealVector& D);

// ---- reading steps: each leaves the total susceptibility (E-6) in
// s.currentReading on a normal outcome ----

// A reading that is not finite is never used. A caller that goes on
// computing with the reading (holder, volume, vessel) adds a check that
// its own result is finite as well; an empty check adds nothing.
using ReadingCheck = std::function<bool(float reading)>;
bool usableReading(float reading, const ReadingCheck& check);

// noReading when the block broke off ("** WITHOUT RANGE ", "E4 POSITION
// ERROR") or no block came at all: currentReading is left as it was and the
// error text stays on row 1.
ReadingOutcome readBulkBridge(LinkSession& s);
ReadingOutcome readStaticBridge(LinkSession& s);
ReadingOutcome readMiniBridge(LinkSession& s);
// tivan's manual steps, codes 1 and 4 and codes 2 and 3. A typed answer
// whose reading is not usable is refused with "Redo from start".
void enterTotalSusceptibility(LinkSession& s, const ReadingCheck& check = {});
void enterRangeAndReading(LinkSession& s, const ReadingCheck& check = {});

// The on-line reading step of s.instrument: the bulk block of the QMB-5
// family, the static reading of the QMB-4 family or the QMF-5's item.
// A reading that is not usable is no reading: row 1 says so,
// currentReading keeps its old value and the outcome is noReading.
ReadingOutcome readOnLine(LinkSession& s, const ReadingCheck& check = {});

// The factor a range number gives: its rangeFactorTable entry, or
// s.rangeFactor for a range that is none of 1 to 11.
float rangeFactorFor(const LinkSession& s, float rangeNumber);
// Looks a range number up in rangeFactorTable; a range that is none of
// 1 to 11 leaves s.rangeFactor as it was.
void takeRangeFactor(LinkSession& s, float rangeNumber);

}  // namespace tevrak::link
