/*
 * Runs the reading steps for the QMB-4, QMB-4W and QMF-5, and tivan's manual entry steps, against
 * a scripted serial port, keyboard and clock. A test queues replies, the fixture feeds one for
 * each "G" the step sends, and the test then checks the reading, the screen, the bells and the
 * time passed on the test clock. Most tests run for both programs, whose prompts, rows and bells
 * differ. A step that ends the program throws ProgramEnd and takes the serial port with it, so
 * what was sent is also kept in the fixture.
 */
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tevrak/link/link.h"
#include "tevrak/platform/errors.h"
#include "tevrak/testing/test_devices.h"

namespace tevrak::link {
namespace {


struct Chunk {
    std::string bytes;
    double delay = 0;  // seconds after the "G" it answers
};
using Reply = std::vector<Chunk>;

// The whole answer to one "G": measured("1999", "10") sends "M", "E" and then " 1999, 10", all
// without delay. The numbers are texts so that a case fixes the exact digits on the line.
Reply measured(const std::string& reading, const std::string& range) {
    return {{"M\r\nE\r\n " + reading + ", " + range + "\r\n"}};
}

// Indexed by program (0 tivan, 1 brolix) and then by Ask, so the order within a row must follow
// that enum.
const std::string prompts[2][2] = {
    // tivan: row 3 from column 2
    {" reading is too high, change range, press ENTER and re-measure?",
     " reading is too low, change range, press ENTER and re-measure?"},
    // brolix: row 1
    {"reading is too high, change range, press CR and re-measure?",
     "reading is too low, change range, press CR and re-measure?"},
};

// Base of the fixtures here: a session of the given program with a scripted port already open. No
// test has to open a channel itself.
class LinkStepTest : public ::testing::Test {
protected:
    explicit LinkStepTest(ProgramKind kind) : s(dev.devices, kind) {
        auto p = std::make_unique<ScriptedSerialPort>(dev.clock);
        // Taken before the move, since the session owns the port from the next line on.
        port = p.get();
        s.serialChannel = std::move(p);
        // Answers each "G" with the next reply, as the QMB-4 does.
        port->onWrite = [this](ScriptedSerialPort& p, std::string_view bytes) {
            // Kept apart from the port's own record because the port may be gone by the time a
            // test looks.
            sent += bytes;
            // With no reply queued a "G" meets silence, which is how a case plays a bridge that
            // has stopped answering.
            if (bytes != "G\r" || replies.empty()) return;
            for (const Chunk& c : replies.front()) p.feed(c.bytes, c.delay);
            replies.pop_front();
        };
        // The log remembers texts that a step overwrites or clears before it returns, such as the
        // range prompts.
        dev.screen.attach(&log);
        start = dev.clock.now();
    }
    ~LinkStepTest() override { dev.screen.attach(nullptr); }

    double elapsed() { return dev.clock.now() - start; }
    bool tivan() const { return s.program == ProgramKind::tivan; }

    // Marks the rows so that a test can tell what a step cleared from what it left alone.
    void fillScreen() {
        for (int r = 1; r <= 12; ++r) {
            dev.screen.locate(r, 1);
            dev.screen.write(std::string(79, '#'));
        }
    }

    // Gives the tests of a program end an open file, to see that it gets closed.
    void openDataFile() { s.dataChannel.open(dev.files, "TEST.SUS", 80); }

    // Runs a step that must end the program; the serial port is gone after it.
    ProgramEnd expectProgramEnd(ReadingOutcome (*step)(LinkSession&)) {
        // Cleared before the step because the end of the program destroys the port it points to.
        // Anything a test wants to set on the port, such as unplugging it, has to come before this
        // call.
        port = nullptr;
        try {
            step(s);
        } catch (const ProgramEnd& end) {
            return end;
        }
        // ADD_FAILURE rather than FAIL, which returns without a value and so cannot stand in a
        // function that returns one.
        ADD_FAILURE() << "the program did not end";
        return {};
    }

    ScreenLog log;
    // Declared before `s`, which is built from its devices and must be destroyed first.
    TestDevices dev;
    LinkSession s;
    // Borrowed from s.serialChannel, and valid only as long as that channel is.
    ScriptedSerialPort* port = nullptr;
    std::deque<Reply> replies;
    std::string sent;
    double start = 0;
};

// Runs its tests once for each program. They are spread over several sections below, and the one
// instantiation after the QMF-5 tests covers them all.
class ProgramVariant : public LinkStepTest, public ::testing::WithParamInterface<ProgramKind> {
protected:
    ProgramVariant() : LinkStepTest(GetParam()) {}
};

std::string kindName(const ::testing::TestParamInfo<ProgramKind>& info) {
    return info.param == ProgramKind::tivan ? "tivan" : "brolix";
}

// ---- range control ----

enum Ask { high, low };

// One run of the step: the measurements the bridge gives in turn, and the changes of range the
// operator must be asked for between them.
struct RangeCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> measurements;  // reading, range
    std::vector<Ask> asks;  // the range changes asked for, in order
    ReadingOutcome outcome;
    // Compared only when the outcome is normal.
    float reading;
    // The factor the session holds before the step; it shows in the result when the range matches
    // none of 1 to 11.
    float factorBefore;
};

// Above 1998 a higher range is asked for, but on range 11 there is none and the specimen is too
// strong; below 500 a lower one is asked for, except on range 1. Both limits themselves are
// accepted. So 1999 on range 10 is measured again, and 1500 on range 11 gives 1500 * 100 = 150000.
// Ranges 0 and 12 bring no prompt and keep the old factor: 2500 * 2 = 5000.
const RangeCase rangeCases[] = {
    {"oneAbove1998OnRange10", {{"1999", "10"}, {"1500", "11"}}, {high}, ReadingOutcome::normal, 150000, 0},
    {"oneAbove1998OnRange11", {{"1999", "11"}}, {}, ReadingOutcome::tooStrong, 0, 0},
    {"exactly1998OnRange11", {{"1998", "11"}}, {}, ReadingOutcome::normal, 199800, 0},
    {"exactly1998OnRange10", {{"1998", "10"}}, {}, ReadingOutcome::normal, 99900, 0},
    {"exactly500OnRange11", {{"500", "11"}}, {}, ReadingOutcome::normal, 50000, 0},
    {"exactly500OnRange2", {{"500", "2"}}, {}, ReadingOutcome::normal, 50, 0},
    {"below500OnRange1", {{"499", "1"}}, {}, ReadingOutcome::normal, 24.95f, 0},
    {"below500OnRange2", {{"499", "2"}, {"600", "1"}}, {low}, ReadingOutcome::normal, 30, 0},
    {"20OnRange5", {{"20", "5"}, {"1000", "3"}}, {low}, ReadingOutcome::normal, 200, 0},
    {"highThenLow", {{"2500", "5"}, {"300", "7"}, {"700", "6"}}, {high, low}, ReadingOutcome::normal, 1400, 0},
    {"range12UsesLastFactor", {{"2500", "12"}}, {}, ReadingOutcome::normal, 5000, 2},
    {"range12BeforeAnyMatch", {{"2500", "12"}}, {}, ReadingOutcome::normal, 0, 0},
    {"range0BelowMinimum", {{"100", "0"}}, {}, ReadingOutcome::normal, 50, 0.5f},
};

class RangeControl : public LinkStepTest,
                     public ::testing::WithParamInterface<std::tuple<ProgramKind, RangeCase>> {
protected:
    RangeControl() : LinkStepTest(std::get<0>(GetParam())) {}
};

// Proves the number of rounds from three sides: no reply is left over, no key is left over, and
// exactly one "G" went out for each measurement.
TEST_P(RangeControl, MeasuresAgainAfterEachRangeChange) {
    const RangeCase& c = std::get<1>(GetParam());
    s.rangeFactor = c.factorBefore;
    for (const auto& [reading, range] : c.measurements) replies.push_back(measured(reading, range));
    // One bare ENTER for each prompt expected. A prompt too few leaves a key behind, which the
    // check of the empty keyboard finds.
    for (std::size_t i = 0; i < c.asks.size(); ++i) dev.keyboard.answer("");

    ReadingOutcome outcome = readStaticBridge(s);

    EXPECT_EQ(outcome, c.outcome);
    if (outcome == ReadingOutcome::normal) {
        EXPECT_FLOAT_EQ(s.currentReading, c.reading);
    }
    EXPECT_TRUE(replies.empty()) << "not every measurement was taken";
    EXPECT_TRUE(dev.keyboard.empty());
    std::string gs;
    for (std::size_t i = 0; i < c.measurements.size(); ++i) gs += "G\r";
    EXPECT_EQ(sent, gs);

    const int promptRow = tivan() ? 3 : 1;
    for (Ask a : c.asks) EXPECT_TRUE(log.showed(promptRow, prompts[tivan() ? 0 : 1][a])) << a;
    // Two bells for each measurement; brolix adds three for each change of range and three for a
    // specimen that is too strong. The case highThenLow, with three measurements and two changes,
    // gives 6 bells in tivan and 6 + 6 = 12 in brolix.
    int bells = 2 * static_cast<int>(c.measurements.size());
    if (!tivan()) bells += 3 * static_cast<int>(c.asks.size()) + (outcome == ReadingOutcome::tooStrong ? 3 : 0);
    EXPECT_EQ(dev.screen.bellCount(), bells);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, RangeControl,
                         ::testing::Combine(::testing::Values(ProgramKind::tivan, ProgramKind::brolix),
                                            ::testing::ValuesIn(rangeCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == ProgramKind::tivan ? "tivan_"
                                                                                              : "brolix_") +
                                    std::get<1>(info.param).name;
                         });

// ---- screens of readStaticBridge ----

TEST_P(ProgramVariant, StaticReadingScreen) {
    // On a marked screen tivan leaves its instruction on row 1 and blanks rows 3 to 5. brolix
    // blanks only row 1, and the 15 characters of its reading line leave 79 - 15 = 64 marks
    // standing on row 2.
    fillScreen();
    dev.screen.locate(12, 1);
    replies.push_back(measured("1000", "5"));

    ASSERT_EQ(readStaticBridge(s), ReadingOutcome::normal);

    EXPECT_FLOAT_EQ(s.currentReading, 1000);
    if (tivan()) {
        EXPECT_EQ(dev.screenText(1, 6),
                  "Insert Specimen into Measuring Coils after Double Beeping\n"
                  "1000          5\n"
                  "\n\n\n" +
                      std::string(79, '#') + "\n");
        EXPECT_EQ(dev.screen.row(), 3);
    } else {
        EXPECT_TRUE(log.showed(1, "After Beep Insert Specimen/Vessel into Measuring Coils"));
        EXPECT_EQ(dev.screenText(1, 3), "\n1000          5" + std::string(64, '#') + "\n" + std::string(79, '#') + "\n");
        // brolix saves the row it was called from and goes back to it, while tivan always ends
        // this step on row 3.
        EXPECT_FLOAT_EQ(s.displayRow, 12);
        EXPECT_EQ(dev.screen.row(), 12);
    }
    EXPECT_EQ(dev.screen.column(), 1);
}

// tivan holds the message for 5 s before it returns; brolix returns at once with the message still
// on row 1.
TEST_P(ProgramVariant, TooStrongScreen) {
    replies.push_back(measured("2000", "11"));

    ASSERT_EQ(readStaticBridge(s), ReadingOutcome::tooStrong);

    if (tivan()) {
        EXPECT_EQ(trimmed(dev.screen.rowText(3)), " specimen is too strong, cannot be measured");
        EXPECT_DOUBLE_EQ(elapsed(), 5.0);
    } else {
        EXPECT_EQ(trimmed(dev.screen.rowText(1)), "specimen is too strong, cannot be measured");
        EXPECT_EQ(dev.screen.row(), 2);
        EXPECT_DOUBLE_EQ(elapsed(), 0.0);
    }
}

// 100 on range 5 is too low, so a prompt comes between the two measurements; the second gives 1000
// * 0.5 = 500. The prompt moves the cursor, and brolix must still return to row 9, not to the row
// of the prompt. In tivan the prompt's own row must be blank again.
TEST_P(ProgramVariant, RangeMessageKeepsTheSavedRow) {
    dev.screen.locate(9, 1);
    replies.push_back(measured("100", "5"));
    replies.push_back(measured("1000", "4"));
    dev.keyboard.answer("");

    ASSERT_EQ(readStaticBridge(s), ReadingOutcome::normal);

    EXPECT_FLOAT_EQ(s.currentReading, 500);
    if (!tivan()) {
        EXPECT_FLOAT_EQ(s.displayRow, 9);
        EXPECT_EQ(dev.screen.row(), 9);
    } else {
        EXPECT_EQ(trimmed(dev.screen.rowText(3)), "");
    }
}

// Three answers of "W" cost three more "G" and no time, as the step does not pause between them. A
// blank before the "W" is skipped. The reading is 800 * 2 = 1600.
TEST_P(ProgramVariant, SendsGAgainAfterEachW) {
    replies = {{{"W\r\n"}}, {{"W\r\n"}}, {{" W\r\n"}}, measured("800", "6")};

    ASSERT_EQ(readStaticBridge(s), ReadingOutcome::normal);

    EXPECT_EQ(port->written, "G\rG\rG\rG\r");
    EXPECT_DOUBLE_EQ(elapsed(), 0.0);
    EXPECT_FLOAT_EQ(s.currentReading, 1600);
}

// The cuts fall between CR and LF and inside the number, so "12" at 3 s must not be taken as the
// reading before "34" arrives at 4 s. A line end separates the reading from the range as a comma
// does: 1234 * 10 = 12340.
TEST_P(ProgramVariant, ItemsMayComeOnSeparateLinesAndInPieces) {
    replies.push_back({{"M\r"}, {"\nE\r\n12", 3}, {"34\r\n", 4}, {" 8\r\n", 4.5}});

    ASSERT_EQ(readStaticBridge(s), ReadingOutcome::normal);

    EXPECT_FLOAT_EQ(s.currentReading, 12340);
    EXPECT_DOUBLE_EQ(elapsed(), 4.5);
}

// ---- answers the exchange has no place for ----

struct UnexpectedCase {
    const char* name;
    Instrument model;
    std::vector<Reply> replies;
    std::string notice;
};

// "WAIT" shows that the whole item is compared and not just its first letter. A control character
// appears in the notice as its code in angle brackets.
const UnexpectedCase unexpectedCases[] = {
    {"afterG", Instrument::qmb4, {{{"X\r\n"}}},
     "QMB-4 answered \"X\" after G where W or M was expected; the program stops."},
    {"afterW", Instrument::qmb4w, {{{"W\r\n"}}, {{"WAIT\r\n"}}},
     "QMB-4W answered \"WAIT\" after G where W or M was expected; the program stops."},
    {"afterM", Instrument::qmb4, {{{"M\r\nQ\r\n"}}},
     "QMB-4 answered \"Q\" after M where E was expected; the program stops."},
    {"controlCharacter", Instrument::qmb4, {{{"\x07M\r\n"}}},
     "QMB-4 answered \"<7>M\" after G where W or M was expected; the program stops."},
};

class UnexpectedAnswer : public LinkStepTest,
                         public ::testing::WithParamInterface<std::tuple<ProgramKind, UnexpectedCase>> {
protected:
    UnexpectedAnswer() : LinkStepTest(std::get<0>(GetParam())) {}
};

// No key is queued: unlike the no-message screen, this end does not wait for the operator, and its
// text travels in the ProgramEnd.
TEST_P(UnexpectedAnswer, EndsTheProgramWithANoticeAndClosedFiles) {
    const UnexpectedCase& c = std::get<1>(GetParam());
    s.instrument = c.model;
    for (const Reply& r : c.replies) replies.push_back(r);
    openDataFile();

    ProgramEnd end = expectProgramEnd(readStaticBridge);

    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.notice, c.notice);
    EXPECT_EQ(s.serialChannel, nullptr);
    EXPECT_FALSE(s.dataChannel.isOpen());
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, UnexpectedAnswer,
                         ::testing::Combine(::testing::Values(ProgramKind::tivan, ProgramKind::brolix),
                                            ::testing::ValuesIn(unexpectedCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == ProgramKind::tivan ? "tivan_"
                                                                                              : "brolix_") +
                                    std::get<1>(info.param).name;
                         });

// ---- time limits, and waits on the operator ----

constexpr double hour = 3600;
// No real unplug time is negative, so -1 can stand for a device that stays connected.
constexpr double plugged = -1;

// A case either ends in a normal reading of 1000 or, with noMessage set, on the screen that ends
// the program.
struct LimitCase {
    const char* name;
    Reply reply;
    double unplugAt;  // seconds after the start when the device goes away
    bool noMessage;
    double elapsed;  // until the reading, or until the no-message screen
};

// The same loss of the device ends differently by what is awaited. Gone at 5 s, before the answer
// to "G", it is noticed only at the 120 s limit; gone while "E" is awaited, it ends the wait at
// once, at 10 + 3600 s. An operator who takes 8 hours is far past both limits and still gets the
// reading.
const LimitCase limitCases[] = {
    {"silentBridge", {}, plugged, true, staticAnswerLimit},
    {"lateAnswerToG", {{"M\r\n", staticAnswerLimit + 1}}, plugged, true, staticAnswerLimit},
    {"answerToGInTime", {{"M\r\nE\r\n1000,5\r\n", staticAnswerLimit - 1}}, plugged, false, staticAnswerLimit - 1},
    // Between the double beep and the specimen the operator may be called away.
    {"operatorTakesHours", {{"M\r\n", 10}, {"E\r\n1000,5\r\n", 10 + 8 * hour}}, plugged, false, 10 + 8 * hour},
    {"unpluggedWhileWaitingForE", {{"M\r\n", 10}}, 10 + hour, true, 10 + hour},
    // No operator action is pending: a device that is gone is silence up to the limit.
    {"unpluggedBeforeTheAnswerToG", {{"M\r\n", 10}}, 5, true, staticAnswerLimit},
    {"rangeMissing", {{"M\r\nE\r\n1000,"}}, plugged, true, staticValueLimit},
    {"unpluggedBeforeTheRange", {{"M\r\nE\r\n1000,"}}, 1, true, staticValueLimit},
};

class TimeLimit : public LinkStepTest, public ::testing::WithParamInterface<std::tuple<ProgramKind, LimitCase>> {
protected:
    TimeLimit() : LinkStepTest(std::get<0>(GetParam())) {}
};

TEST_P(TimeLimit, StaticBridge) {
    const LimitCase& c = std::get<1>(GetParam());
    replies.push_back(c.reply);
    // Set before the step runs, as the clock only reaches that moment inside it.
    if (c.unplugAt != plugged) port->unplug(c.unplugAt);
    openDataFile();
    if (!c.noMessage) {
        ASSERT_EQ(readStaticBridge(s), ReadingOutcome::normal);
        EXPECT_DOUBLE_EQ(elapsed(), c.elapsed);
        EXPECT_FLOAT_EQ(s.currentReading, 1000);
        return;
    }
    // Queued ahead, since the step does not return between showing the prompt and waiting for the
    // key.
    dev.keyboard.press(keys::enter);  // for "< CR > abort program"

    expectProgramEnd(readStaticBridge);
    double limitPassed = elapsed();

    EXPECT_EQ(dev.screen.text(1, 1, 19), "No message received");
    EXPECT_EQ(trimmed(dev.screen.rowText(2)), "F A T A L  E R R O R");
    EXPECT_GE(dev.screen.bellCount(), 3);
    // A range and not an exact time: the pauses between the alarm bells come on top of the limit.
    EXPECT_GE(limitPassed, c.elapsed);
    EXPECT_LE(limitPassed, c.elapsed + 3);  // the alarm beeps
    EXPECT_EQ(s.serialChannel, nullptr);
    EXPECT_FALSE(s.dataChannel.isOpen());
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, TimeLimit,
                         ::testing::Combine(::testing::Values(ProgramKind::tivan, ProgramKind::brolix),
                                            ::testing::ValuesIn(limitCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == ProgramKind::tivan ? "tivan_"
                                                                                              : "brolix_") +
                                    std::get<1>(info.param).name;
                         });

// ---- QMF-5 ----

TEST_P(ProgramVariant, MiniBridgeReadsSiAndRestoresTheRow) {
    struct {
        const char* item;
        float reading;
    } cases[] = {{"1.234E-05\r\n", 12.34f}, {" -2.5E-06\r\n", -2.5f}, {"3.1E-4,", 310}, {"garbage\r\n", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        fillScreen();
        dev.screen.locate(10, 1);
        s.measurementLabel = "Empty Holder: ";
        port->feed(c.item, 30);
        int bells = dev.screen.bellCount();

        ASSERT_EQ(readMiniBridge(s), ReadingOutcome::normal);

        EXPECT_NEAR(s.currentReading, c.reading, 1e-4);
        if (tivan()) {
            EXPECT_TRUE(log.showed(1, "Empty Holder: After Beep Insert Specimen/Holder into Measuring Coil"));
        } else {
            EXPECT_TRUE(log.showed(1, "After Beep Insert Specimen/Vessel into Measuring Coil"));
        }
        EXPECT_EQ(dev.screenText(1, 3), "\n\n" + std::string(79, '#') + "\n");
        EXPECT_FLOAT_EQ(s.displayRow, 10);
        EXPECT_EQ(dev.screen.row(), 10);
        EXPECT_EQ(dev.screen.column(), 1);
        EXPECT_EQ(dev.screen.bellCount(), bells + 1);
    }
    // Nothing is sent to the QMF-5 in the whole test; the step only listens.
    EXPECT_EQ(port->written, "");
}

// The item comes after 28801 s, well past the limits that hold for the QMB-4.
TEST_P(ProgramVariant, MiniBridgeWaitsForTheOperatorWithoutLimit) {
    port->feed("1E-06\r\n", 1 + 8 * hour);

    ASSERT_EQ(readMiniBridge(s), ReadingOutcome::normal);

    EXPECT_NEAR(s.currentReading, 1, 1e-6);
    EXPECT_DOUBLE_EQ(elapsed(), 1 + 8 * hour);
}

// The device goes at 3601 s, before its item is due at 7201 s, so the wait must end on the loss
// and not on the item.
TEST_P(ProgramVariant, MiniBridgeUnpluggedEndsOnTheNoMessageScreen) {
    port->feed("1E-06\r\n", 1 + 2 * hour);
    port->unplug(1 + hour);
    openDataFile();
    dev.keyboard.press(keys::enter);  // also cuts the 1 s pause short

    expectProgramEnd(readMiniBridge);

    EXPECT_EQ(dev.screen.text(1, 1, 19), "No message received");
    EXPECT_GE(elapsed(), 1 + hour);
    EXPECT_LE(elapsed(), 1 + hour + 3);
    EXPECT_EQ(s.serialChannel, nullptr);
    EXPECT_FALSE(s.dataChannel.isOpen());
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ProgramVariant, ::testing::Values(ProgramKind::tivan, ProgramKind::brolix),
                         kindName);

// ---- range factor and tivan's manual steps ----

TEST(TakeRangeFactor, OnlyWholeRangesOneToElevenMatch) {
    TestDevices dev;
    LinkSession s(dev.devices, ProgramKind::brolix);
    const float factors[] = {0.05f, 0.1f, 0.2f, 0.5f, 1, 2, 5, 10, 20, 50, 100};
    for (int n = 1; n <= 11; ++n) {
        s.rangeFactor = -1;
        takeRangeFactor(s, static_cast<float>(n));
        EXPECT_FLOAT_EQ(s.rangeFactor, factors[n - 1]) << n;
    }
    for (float range : {0.0f, 12.0f, 2.5f, -1.0f, 10.999f}) {
        s.rangeFactor = 7;
        takeRangeFactor(s, range);
        EXPECT_FLOAT_EQ(s.rangeFactor, 7) << range;
    }
}

// Starts on a marked screen, so that the blank row expected after a step really was cleared by it.
class ManualStep : public LinkStepTest {
protected:
    ManualStep() : LinkStepTest(ProgramKind::tivan) { fillScreen(); }
};

// An empty answer counts as 0 and is not asked again, while "abc" brings the redo line and a
// second question. The number typed is already in E-6 and is stored unscaled.
TEST_F(ManualStep, TotalSusceptibility) {
    struct {
        std::vector<std::string> answers;
        float reading;
        bool redo;
    } cases[] = {{{"12.5"}, 12.5f, false}, {{"abc", "12.5"}, 12.5f, true}, {{""}, 0, false}, {{"-3E2"}, -300, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers.front());
        fillScreen();
        // Without this the redo line of an earlier case would still be found in the log.
        log.seen.clear();
        for (const auto& a : c.answers) dev.keyboard.answer(a);

        enterTotalSusceptibility(s);

        EXPECT_FLOAT_EQ(s.currentReading, c.reading);
        EXPECT_TRUE(dev.keyboard.empty());
        EXPECT_TRUE(log.showed(1, trimmed("(Total) Susceptibility (in E-6)? " + c.answers.front())));
        EXPECT_EQ(log.showed(2, "Redo from start"), c.redo);
        EXPECT_EQ(trimmed(dev.screen.rowText(5)), "");
    }
}

// The reading is multiplied by the factor of the range typed before it: "4, 100" gives 100 * 0.5 =
// 50. 3000 on range 5 is taken as it is, with no prompt to change range. A single number where two
// are wanted is asked for again.
TEST_F(ManualStep, RangeAndReading) {
    struct {
        std::vector<std::string> answers;
        float factorBefore;
        float reading;
        bool redo;
    } cases[] = {
        {{"5,1234"}, 0, 1234, false},
        {{"4, 100"}, 0, 50, false},
        {{"1,499"}, 0, 24.95f, false},
        {{"12,100"}, 2, 200, false},  // no range check, last factor kept
        {{"5,3000"}, 0, 3000, false},
        {{"abc", "5,1234"}, 0, 1234, true},
        {{"5", "5,1234"}, 0, 1234, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers.front());
        fillScreen();
        log.seen.clear();
        s.rangeFactor = c.factorBefore;
        for (const auto& a : c.answers) dev.keyboard.answer(a);

        enterRangeAndReading(s);

        EXPECT_FLOAT_EQ(s.currentReading, c.reading);
        EXPECT_TRUE(dev.keyboard.empty());
        EXPECT_TRUE(log.showed(1, trimmed("Range Number, Data Reading? " + c.answers.front())));
        EXPECT_EQ(log.showed(2, "Redo from start"), c.redo);
    }
    // The whole entry goes without the bridge, so no "G" may have been sent.
    EXPECT_EQ(sent, "");
}

}  // namespace
}  // namespace tevrak::link
