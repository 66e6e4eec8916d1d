#pragma once
// The instrument link as the programs call it.
#include <string>

#include "tevrak/link/link_session.h"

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
void loadInstrumentSettings(LinkSession& s);

void flushSerialInput(LinkSession& s);
void alarmBeeps(LinkSession& s);
// Closes all files, "< CR > abort program" at (1, 55), one key, and the
// program ends (ProgramEnd). Never returns.
[[noreturn]] void abortProgram(LinkSession& s);

// QMB-5 / QMB-5R: settings, serial channel, first contact, identification
// and zeroing. Uses s.instrument and s.portName. Returns with the screen cleared.
void startBridgeLink(LinkSession& s);

// ---- the QMB-5 family exchange ----
void sendCommand(LinkSession& s, const std::string& letter);
void readReplyLine(LinkSession& s);
void checkReply(LinkSession& s);

// ---- reading steps: each leaves the total susceptibility (E-6) in
// s.currentReading on a normal outcome ----
ReadingOutcome readBulkBridge(LinkSession& s);
ReadingOutcome readStaticBridge(LinkSession& s);
ReadingOutcome readMiniBridge(LinkSession& s);
void enterTotalSusceptibility(LinkSession& s);  // tivan manual, codes 1 and 4
void enterRangeAndReading(LinkSession& s);      // tivan manual, codes 2 and 3

// Looks a range number up in rangeFactorTable; a range that is none of
// 1 to 11 leaves s.rangeFactor as it was.
void takeRangeFactor(LinkSession& s, float rangeNumber);

}  // namespace tevrak::link
