#pragma once
// The command line of bridgesim.
#include "tevrak/models/bridge_models.h"
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace tevrak::sim {

// The simulated bridge plays one of the bridge models of the shared table.
using Model = tevrak::Instrument;

enum class ZeroingError { never, once, always };
enum class BlockError { none, withoutRange, positionError };

// One reading of a QMB-4 family bridge as it is sent: counts and range.
struct StaticReading {
    std::string counts;
    std::string range;
    bool operator==(const StaticReading&) const = default;
};

// What a measurement journal recorded of the bridges of the model's family,
// in the journal's order, for the bridge to send again before it measures.
struct Replay {
    std::string file;
    // QMB-5 family: the words of each block; an empty one for a "B" that
    // brought no block.
    std::vector<std::vector<std::int16_t>> blocks;
    std::vector<StaticReading> pairs;  // QMB-4 family, across lines
    std::vector<std::string> items;    // QMF-5, without their line ends
    bool empty() const { return blocks.empty() && pairs.empty() && items.empty(); }
};

struct SimOptions {
    Model model = Model::qmb5;
    // --model auto: every time the program sets the line, the bridge
    // answers as the model of the family whose speed it set.
    bool autoModel = false;
    Model autoQmb5 = Model::qmb5r;  // the QMB-5 family's model
    Model autoQmb4 = Model::qmb4;   // the QMB-4 family's model
    std::string linkPath;  // empty: no symbolic link (tests use the device itself)
    // --stdio BAUD: the line is standard input and output, set by the
    // program to BAUD (a Windows program's pipe; Windows has no
    // pseudo-terminal).
    std::optional<int> stdioBaud;

    // What the bridge measures.
    std::vector<double> kappa{1000.0};  // E-6 SI, one per measurement, the last repeated
    bool demoSeries = false;            // the values of DemoSeries instead of kappa
    std::string stepFile;               // where DemoSeries keeps its step (empty: nowhere)
    std::string tivanOptions;           // tivan.sav the series is read by (empty: none)
    std::string journalFolder;          // the programs' journal (empty: none)
    double calibration = 0.007;         // record 7 of dorel.SAV
    double resultFactor = 1.0;          // record 3 of dorel.SAV
    double noise = 0.0;                 // standard deviation of a sample, counts
    double drift = 0.0;                 // counts per sample step
    double offset = 0.0;                // base level of the samples, counts
    unsigned long long seed = 1;

    // Timing.
    double zeroingSeconds = 4.0;  // "Z" until "** END OF ZEROING"
    double measureSeconds = 2.0;  // "B" until "** BULK"; QMB-4 family: "M" until "E"
    std::optional<int> baud;      // pacing speed; the model's own when not given
    bool pace = true;
    bool exitWithParent = false;  // ends when the program that started it is gone

    // Faults.
    ZeroingError zeroingError = ZeroingError::never;
    // Keys are the QMB-5 commands ("R0" = first "R"), and for the QMB-4
    // family "G" (the answer to "G" in place of "M") and "E".
    std::map<std::string, std::string> replies;  // key -> line instead of the normal one
    std::map<std::string, double> delays;        // command -> extra seconds before the answer
    std::set<std::string> silent;                // commands never answered
    int endMarkerWords = -1;                     // >= 0: a broken-off block of this many data words first
    BlockError blockError = BlockError::none;
    int blockErrorAt = 200;                      // data word (1..400) replaced by the error word
    int cutBlockWords = -1;                      // >= 0: only this many words of the block are sent
    int faultMeasurement = 0;                    // block faults only in this measurement (1..); 0: in all
    int garbageBytes = 0;                        // random bytes after every answer

    // The QMB-4 family.
    int waitAnswers = 2;                  // "W" answers to "G" before the "M" of each reading
    int startRange = 5;                   // range switch at power-on
    std::vector<StaticReading> readings;  // sent instead of readings worked out from kappa

    // The QMF-5.
    double intervalSeconds = 3.0;  // from one value to the next while the port is open

    Replay replay;  // --replay

    bool verbose = false;
    bool help = false;
};

class OptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the arguments after the program name; OptionError for anything
// wrong. `warn` hears of journal lines skipped (standard error when none).
using Warn = std::function<void(const std::string&)>;
SimOptions parseOptions(const std::vector<std::string>& args, const Warn& warn = {});

std::string helpText();

// Where the demonstration series of these options learns its series.
struct DemoSources;
DemoSources demoSources(const SimOptions& options);

// The first number of records 3 and 7 of a settings file like dorel.SAV.
void readSettingsFile(const std::string& path, SimOptions& options);

}  // namespace tevrak::sim
