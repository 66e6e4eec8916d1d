#pragma once
// The journal's line of a reading step (docs/journal.md). The link knows
// what the bridge sent; the program knows what the reading was for and
// what became of it, which it may learn only steps later (tivan's three
// directions are stored together, or not at all).
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tevrak/journal/journal_writer.h"
#include "tevrak/link/link_session.h"

namespace tevrak::link {

enum class Measured { vessel, holder, specimen };
enum class StepOutcome { stored, tooStrong, noReading, abandoned };

struct JournalStep {
    journal::LocalTime at;
    Instrument instrument = Instrument::qmb4;
    bool typedReading = false;
    std::optional<float> reading;
    journal::Raw raw;  // none for a typed reading
    std::string port;            // "COM1"; "" for a typed reading
    std::string device;          // "" when not known
    // The program's part.
    std::optional<std::string> file;
    std::optional<long> record;
    std::optional<std::string> specimen;
    Measured measured = Measured::specimen;
    std::optional<int> direction;
    std::vector<std::pair<std::string, std::string>> typed;  // key and text, as the journal holds them
    std::string typedAnswer;  // the typed reading, last in `typed`
    std::optional<std::string> stored;
};

// The step a bridge reading just gave: its time, the reading on a normal
// outcome, what the bridge sent and the port.
JournalStep onLineStep(LinkSession& s, ReadingOutcome outcome, Measured measured);
// A reading the operator typed (`answer` as typed) that gave `reading`.
JournalStep typedStep(LinkSession& s, Measured measured, const std::string& answer, float reading);

// What became of a reading step that gave no reading.
StepOutcome outcomeOf(ReadingOutcome outcome);

// The line as the journal holds it.
nlohmann::ordered_json journalLine(const LinkSession& s, const JournalStep& step, StepOutcome outcome);

// Writes the step's line. The first time of the run the journal cannot be
// written, row 1 says so (the cursor stays where it was); the measurement
// goes on either way.
void journalStep(LinkSession& s, const JournalStep& step, StepOutcome outcome);

// Steps that wait for their outcome. Those still waiting when it goes (the
// program ended, a record could not be written) are journaled as abandoned.
class PendingSteps {
public:
    explicit PendingSteps(LinkSession& s) : s_(s) {}
    ~PendingSteps();
    PendingSteps(const PendingSteps&) = delete;
    PendingSteps& operator=(const PendingSteps&) = delete;

    JournalStep& add(JournalStep step);
    std::vector<JournalStep>& steps() { return steps_; }
    bool empty() const { return steps_.empty(); }
    // Journals every waiting step with `outcome`.
    void settle(StepOutcome outcome);

private:
    LinkSession& s_;
    std::vector<JournalStep> steps_;
};

// Turns the session's journal on as TEVRAK_JOURNAL says (see
// journal::journalPlace).
void configureJournalFromEnvironment(LinkSession& s);

}  // namespace tevrak::link
