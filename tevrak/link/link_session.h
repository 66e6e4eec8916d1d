#pragma once
// The state the instrument link shares with the program that drives it.
// Each program's context derives from LinkSession, so the link reads and
// writes the same values the program sees (currentReading, displayRow,
// the channels) and a fatal screen can close every open file.
#include <array>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "tevrak/models/bridge_models.h"
#include "tevrak/journal/journal_schema.h"
#include "tevrak/journal/journal_writer.h"
#include "tevrak/link/block_fit.h"
#include "tevrak/platform/devices.h"
#include "tevrak/platform/errors.h"

namespace tevrak::link {

// The two programs write some link screens differently.
enum class ProgramKind { tivan, brolix };

using tevrak::BridgeFamily;
using tevrak::Instrument;
using tevrak::bridgeModel;

// Result of a reading step. Anything but `normal` leaves no reading: the
// caller abandons the specimen (or repeats the vessel/holder reading).
enum class ReadingOutcome {
    normal,
    tooStrong,  // QMB-4 family: above 1998 counts on range 11
    noReading,  // the block reported no range or a position error, or the
                // reading was not usable (not finite)
};

// What the last "B" exchange of a QMB-5 family bridge gave.
enum class BulkState {
    none,      // no block has come since readBulkBridge asked for one
    measured,  // bulkReading holds the block's result
    failed,    // the block broke off with "no range" or a position error
};

inline const std::string statusMessageListText =
    std::string("** AUTO RANGE ** MANUAL RANGE ** BELT DISABLE ** STOP ** LEVEL SET") +
    " ** END OF ZEROING ** LEVEL HALT ** COOLING IS OK ** READY";

class StepUnderWay;

struct LinkSession {
    LinkSession(Devices& devices, ProgramKind kind);
    virtual ~LinkSession();
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    Devices& dev;
    ProgramKind program;

    // Set at start-up.
    std::string statusMessageList = statusMessageListText;
    std::array<float, 12> rangeFactorTable{};  // indexed by range 1..11
    std::string settingsFileName = "dorel.SAV";
    float resultFactor = 1.0f;
    float calibrationFactor = 0.0f;

    // The range factor last found for a range number; one per program,
    // kept across specimens and operations (0 until the first match).
    float rangeFactor = 0.0f;

    // The measurement.
    Instrument instrument = Instrument::qmb4;
    std::string portName = "COM1:";
    float currentReading = 0.0f;
    float displayRow = 1.0f;
    std::string measurementLabel;  // tivan only

    // The exchange with a QMB-5 family bridge.
    std::string replyLine;
    std::string replyText;
    float replyTimeout = 15.0f;
    float bulkReading = 0.0f;
    BulkState bulkState = BulkState::none;

    // Channels: 1 the serial port, 2 the data file, 3 the settings file.
    std::unique_ptr<SerialPort> serialChannel;
    RandomFile dataChannel;
    RandomFile settingsChannel;
    // Held on the data file while a measurement writes into it.
    FileLock dataFileLock;

    // The fits keep their matrices for the whole run.
    BlockFits fits;

    // The measurement journal (off unless the program turns it on) and
    // what the bridge sent in the reading step under way, in the journal's
    // `raw` form: none until something came.
    journal::JournalWriter journal;
    journal::Raw lastRaw;
    // The reading step under way, for a fatal screen to journal.
    StepUnderWay* stepUnderWay = nullptr;
    // The answer of tivan's last typed reading, as typed.
    std::string typedAnswer;
};

// Closes the serial channel, the data file (and lets its lock go) and the
// settings file.
void closeAllFiles(LinkSession& s);

// The two ends of a run as both programs' shells take them: files closed,
// the stop notice (if any) or a one-line report of a failure that no guard
// caught; the result is the exit status.
int endOfRun(LinkSession& s, const ProgramEnd& end);
int stopOnFailure(LinkSession& s, const Failure& failure);

}  // namespace tevrak::link
