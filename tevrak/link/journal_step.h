#pragma once
// The journal's line of a reading step (docs/journal.md), written as the
// step ends. The link knows what the bridge sent; the program knows what
// the reading was for and what became of it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tevrak/journal/journal_schema.h"
#include "tevrak/journal/journal_writer.h"
#include "tevrak/link/link_session.h"

namespace tevrak::link {

using journal::Measured;
using StepOutcome = journal::Outcome;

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

// The program's part of a step (what the reading was for, what was typed
// for it) put into the link's.
void addProgramPart(JournalStep& step, const JournalStep& part);

// The line as the journal holds it.
nlohmann::ordered_json journalLine(const LinkSession& s, const JournalStep& step, StepOutcome outcome);

// Writes the step's line. What the journal has to say about it (lines
// dropped and why, written again) goes on row 1, the cursor staying where
// it was; the measurement goes on either way.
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

// An on-line reading step under way, with the program's part of its line.
// Cut short (a fatal screen of the link, the program ended in the middle of
// it), its line is still written, as "no reading" with what the bridge sent
// up to then; a fatal screen writes it before it waits for its key.
class StepUnderWay {
public:
    StepUnderWay(LinkSession& s, JournalStep part);
    ~StepUnderWay();
    StepUnderWay(const StepUnderWay&) = delete;
    StepUnderWay& operator=(const StepUnderWay&) = delete;

    // The reading came to its end: the program writes the line.
    void ended();
    void cutShort();

private:
    LinkSession& s_;
    JournalStep part_;
    StepUnderWay* outer_;
    bool underWay_ = true;
};

// For the fatal screens: the line of the step under way, if any.
void journalStepCutShort(LinkSession& s);

// readOnLine as a StepUnderWay: its outcome and the step of its line, with
// the program's part, for the program to write.
struct JournaledReading {
    ReadingOutcome outcome;
    JournalStep step;
};
JournaledReading readOnLineJournaled(LinkSession& s, const JournalStep& part,
                                     const std::function<bool(float)>& check = {});

// Turns the session's journal on as TEVRAK_JOURNAL says (see
// journal::journalPlace).
void configureJournalFromEnvironment(LinkSession& s);

}  // namespace tevrak::link
