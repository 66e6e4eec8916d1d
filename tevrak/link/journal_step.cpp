/*
 * Builds journal lines from bridge and typed readings and appends them to the session's journal. A
 * step starts with the link's half (time, instrument, reading, raw data, port), takes the
 * program's half through addProgramPart, and becomes JSON in journalLine once its outcome is
 * known. PendingSteps holds steps whose outcome is still open, while StepUnderWay covers the time
 * a reading is running. Both write their line from the destructor if the normal path is never
 * reached, so an exception still leaves a record.
 */
#include "tevrak/link/journal_step.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "tevrak/journal/journal_lines.h"
#include "tevrak/platform/host_settings.h"
#include "tevrak/link/link.h"

namespace tevrak::link {

namespace {

using nlohmann::ordered_json;

std::string instrumentName(Instrument model) { return std::string(bridgeModel(model).name); }

// A text of the old PC as the journal holds it.
std::optional<std::string> textOf(const std::optional<std::string>& text) {
    return text ? std::optional<std::string>(journal::journalText(*text)) : std::nullopt;
}

std::optional<std::string> textOrNone(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// "COM1:" as the journal names it.
std::string dosPort(std::string name) {
    while (!name.empty() && (name.back() == ':' || name.back() == ' ')) name.pop_back();
    // "COM1: " gives "COM1"; a name of nothing but colons and spaces gives "", which journalLine
    // turns into no port.
    return name;
}

JournalStep stepNow(LinkSession& s, Measured measured) {
    JournalStep step;
    step.at = s.journal.now();
    step.instrument = s.instrument;
    step.measured = measured;
    return step;
}

}  // namespace

StepOutcome outcomeOf(ReadingOutcome outcome) {
    switch (outcome) {
        case ReadingOutcome::normal: return StepOutcome::stored;
        case ReadingOutcome::tooStrong: return StepOutcome::tooStrong;
        case ReadingOutcome::noReading: return StepOutcome::noReading;
    }
    // Reached only by a value outside the enumeration; it counts as no reading.
    return StepOutcome::noReading;
}

JournalStep onLineStep(LinkSession& s, ReadingOutcome outcome, Measured measured) {
    JournalStep step = stepNow(s, measured);
    if (!s.journal.on()) return step;  // nothing to copy for a journal that is off
    // On other outcomes currentReading may still hold an earlier value, which must not be
    // journaled as this step's.
    if (outcome == ReadingOutcome::normal) step.reading = s.currentReading;
    step.raw = s.lastRaw;
    step.port = dosPort(s.portName);
    // Without an open channel the device stays "" and the line holds none.
    if (s.serialChannel) step.device = s.serialChannel->hostDevice();
    return step;
}

JournalStep typedStep(LinkSession& s, Measured measured, const std::string& answer, float reading) {
    JournalStep step = stepNow(s, measured);
    step.typedReading = true;
    step.reading = reading;
    step.typedAnswer = answer;
    return step;
}

// Overwrites the program's fields and leaves time, instrument, reading, raw, port, device,
// typedAnswer and stored as they are.
void addProgramPart(JournalStep& step, const JournalStep& part) {
    step.measured = part.measured;
    step.file = part.file;
    step.record = part.record;
    step.specimen = part.specimen;
    step.direction = part.direction;
    step.typed = part.typed;
}

ordered_json journalLine(const LinkSession& s, const JournalStep& step, StepOutcome outcome) {
    journal::JournalLine line;
    line.time = journal::isoTime(step.at);
    line.program = s.program == ProgramKind::tivan ? "tivan" : "brolix";
    line.instrument = instrumentName(step.instrument);
    if (!step.typedReading) {
        line.port = textOrNone(step.port);
        line.device = textOrNone(step.device);
        line.raw = step.raw;
    }
    line.file = textOf(step.file);
    line.record = step.record;
    line.specimen = textOf(step.specimen);
    line.measured = step.measured;
    line.direction = step.direction;
    line.outcome = outcome;
    line.reading = step.reading;
    line.stored = textOf(step.stored);
    line.typed = step.typed;
    // Goes into the line's copy after the program's entries, so the step itself is unchanged.
    if (step.typedReading) journal::setTyped(line.typed, "reading", journal::journalText(step.typedAnswer));
    return line;
}

void journalStep(LinkSession& s, const JournalStep& step, StepOutcome outcome) {
    if (!s.journal.on()) return;
    s.journal.append(journalLine(s, step, outcome), step.at);
    if (std::optional<std::string> notice = s.journal.noticeToShow()) {
        Screen& screen = s.dev.screen;
        const int row = screen.row(), column = screen.column();
        std::string text = std::move(*notice);
        // Padding wipes older text on row 1: a notice of 30 characters gets 49 blanks, and one
        // longer than 79 is cut.
        text.resize(79, ' ');
        screen.locate(1, 1);
        screen.write(text);
        screen.locate(row, column);
    }
}

PendingSteps::~PendingSteps() {
    // Unwinding (the program ends): journaled, but nothing shown any more.
    if (!s_.journal.on()) return;
    // An exception leaving a destructor would terminate the program, so a failed append is
    // swallowed here.
    try {
        for (const JournalStep& step : steps_) s_.journal.append(journalLine(s_, step, StepOutcome::abandoned), step.at);
    } catch (...) {
        // The journal is evidence only; the end of the program goes on.
    }
}

// The returned reference holds only until the next add or settle, since the vector may move its
// elements.
JournalStep& PendingSteps::add(JournalStep step) {
    steps_.push_back(std::move(step));
    return steps_.back();
}

void PendingSteps::settle(StepOutcome outcome) {
    for (const JournalStep& step : steps_) journalStep(s_, step, outcome);
    steps_.clear();
}

// Steps may nest: the previous one is kept in outer_ and comes back when this one is destroyed, so
// they must end in reverse order.
StepUnderWay::StepUnderWay(LinkSession& s, JournalStep part)
    : s_(s), part_(std::move(part)), outer_(s.stepUnderWay) {
    s.stepUnderWay = this;
}

StepUnderWay::~StepUnderWay() {
    s_.stepUnderWay = outer_;
    // Unwinding: journaled, but nothing shown any more.
    try {
        cutShort();
    } catch (...) {
        // The journal is evidence only; the end of the program goes on.
    }
}

void StepUnderWay::ended() { underWay_ = false; }

void StepUnderWay::cutShort() {
    if (!underWay_) return;
    // Cleared before the append, so a fatal screen's call followed by the destructor's writes one
    // line, not two.
    underWay_ = false;
    if (!s_.journal.on()) return;
    JournalStep step = onLineStep(s_, ReadingOutcome::noReading, part_.measured);
    addProgramPart(step, part_);
    s_.journal.append(journalLine(s_, step, StepOutcome::noReading), step.at);
}

void journalStepCutShort(LinkSession& s) {
    if (s.stepUnderWay) s.stepUnderWay->cutShort();
}

JournaledReading readOnLineJournaled(LinkSession& s, const JournalStep& part, const ReadingCheck& check) {
    StepUnderWay underWay(s, part);
    // If readOnLine throws, ended() is not reached and underWay's destructor journals the step as
    // no reading.
    JournaledReading r{readOnLine(s, check), {}};
    underWay.ended();
    r.step = onLineStep(s, r.outcome, part.measured);
    addProgramPart(r.step, part);
    return r;
}

void configureJournalFromEnvironment(LinkSession& s) {
    const std::optional<std::string> setting = hostSetting("JOURNAL");
    auto journalSetting = [&] { return setting ? setting->c_str() : nullptr; };
    if (std::optional<journal::JournalPlace> place = journal::journalPlace(journalSetting(), s.dev.files))
        s.journal.configure(*place);
    else
        s.journal.turnOff();
}

}  // namespace tevrak::link
