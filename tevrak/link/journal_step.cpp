#include "tevrak/link/journal_step.h"

#include <cstdlib>

#include "tevrak/journal/journal_lines.h"

namespace tevrak::link {

namespace {

using nlohmann::ordered_json;

std::string instrumentName(Instrument model) { return std::string(bridgeModel(model).name); }

const char* measuredName(Measured m) {
    switch (m) {
        case Measured::vessel: return "vessel";
        case Measured::holder: return "holder";
        case Measured::specimen: return "specimen";
    }
    return "specimen";
}

const char* outcomeName(StepOutcome o) {
    switch (o) {
        case StepOutcome::stored: return "stored";
        case StepOutcome::tooStrong: return "too strong";
        case StepOutcome::noReading: return "no reading";
        case StepOutcome::abandoned: return "abandoned";
    }
    return "abandoned";
}

ordered_json textOrNull(const std::optional<std::string>& text) {
    return text ? ordered_json(journal::journalText(*text)) : ordered_json();
}

ordered_json textOrNull(const std::string& text) { return text.empty() ? ordered_json() : ordered_json(text); }

// "COM1:" as the journal names it.
std::string dosPort(std::string name) {
    while (!name.empty() && (name.back() == ':' || name.back() == ' ')) name.pop_back();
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
    return StepOutcome::noReading;
}

JournalStep onLineStep(LinkSession& s, ReadingOutcome outcome, Measured measured) {
    JournalStep step = stepNow(s, measured);
    if (!s.journal.on()) return step;  // nothing to copy for a journal that is off
    if (outcome == ReadingOutcome::normal) step.reading = s.currentReading;
    step.raw = s.lastRaw ? *s.lastRaw : nlohmann::ordered_json();
    step.port = dosPort(s.portName);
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

ordered_json journalLine(const LinkSession& s, const JournalStep& step, StepOutcome outcome) {
    ordered_json line = ordered_json::object();
    line["time"] = journal::isoTime(step.at);
    line["program"] = s.program == ProgramKind::tivan ? "tivan" : "brolix";
    line["instrument"] = instrumentName(step.instrument);
    line["port"] = step.typedReading ? ordered_json() : textOrNull(step.port);
    line["device"] = step.typedReading ? ordered_json() : textOrNull(step.device);
    line["file"] = textOrNull(step.file);
    line["record"] = step.record ? ordered_json(*step.record) : ordered_json();
    line["specimen"] = textOrNull(step.specimen);
    line["measured"] = measuredName(step.measured);
    line["direction"] = step.direction ? ordered_json(*step.direction) : ordered_json();
    line["outcome"] = outcomeName(outcome);
    line["reading"] = step.reading ? ordered_json(journal::floatValue(*step.reading).get<double>()) : ordered_json();
    line["stored"] = textOrNull(step.stored);
    line["typed"] = step.typed;
    if (step.typedReading) line["typed"]["reading"] = journal::journalText(step.typedAnswer);
    line["raw"] = step.typedReading ? ordered_json() : step.raw;
    return line;
}

void journalStep(LinkSession& s, const JournalStep& step, StepOutcome outcome) {
    if (!s.journal.on()) return;
    s.journal.append(journalLine(s, step, outcome), step.at);
    if (std::optional<std::string> why = s.journal.failureToShow()) {
        Screen& screen = s.dev.screen;
        const int row = screen.row(), column = screen.column();
        std::string text = "Journal not written: " + *why;
        text.resize(79, ' ');
        screen.locate(1, 1);
        screen.write(text);
        screen.locate(row, column);
    }
}

PendingSteps::~PendingSteps() {
    // Unwinding (the program ends): journaled, but nothing shown any more.
    if (!s_.journal.on()) return;
    try {
        for (const JournalStep& step : steps_) s_.journal.append(journalLine(s_, step, StepOutcome::abandoned), step.at);
    } catch (...) {
        // The journal is evidence only; the end of the program goes on.
    }
}

JournalStep& PendingSteps::add(JournalStep step) {
    steps_.push_back(std::move(step));
    return steps_.back();
}

void PendingSteps::settle(StepOutcome outcome) {
    for (const JournalStep& step : steps_) journalStep(s_, step, outcome);
    steps_.clear();
}

void configureJournalFromEnvironment(LinkSession& s) {
    if (std::optional<journal::JournalPlace> place = journal::journalPlace(std::getenv("TEVRAK_JOURNAL"), s.dev.files))
        s.journal.configure(*place);
    else
        s.journal.turnOff();
}

}  // namespace tevrak::link
