/*
 * Checks the line prompt at two levels: the parsers that accept or refuse one typed answer, and
 * the prompts that echo keys on a test screen and repeat the question after a refusal. The parser
 * tests need no devices. The prompt tests queue their answers first, then compare the returned
 * value, the text left on the screen and often the cursor, which the next prompt starts from.
 */
#include "tevrak/console/line_input.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tevrak/testing/test_devices.h"

namespace tevrak {
namespace {

// One typed answer with the number of values asked for. The values field is compared only when the
// answer is accepted, so refused cases leave it empty.
struct NumberCase {
    const char* answer;
    int count;
    bool accepted;
    std::vector<float> values;
};

class NumberAnswers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberAnswers, AcceptOrRefuse) {
    const auto& c = GetParam();
    std::vector<float> v;
    ASSERT_EQ(parseNumberAnswer(c.answer, c.count, &v), c.accepted) << c.answer;
    if (c.accepted) {
        EXPECT_EQ(v, c.values);
    }
}

// An empty field counts as 0, but a missing one is refused: with two values asked for, "5," gives
// 5 and 0 while "5" fails. An entirely empty answer gives 0 for each value. Blanks are allowed
// around a number but not inside it, and 1E99 is refused because it exceeds single precision.
INSTANTIATE_TEST_SUITE_P(
    Table, NumberAnswers,
    ::testing::Values(NumberCase{"12.5", 1, true, {12.5f}}, NumberCase{"   12.5  ", 1, true, {12.5f}},
                      NumberCase{"", 1, true, {0.0f}}, NumberCase{"   ", 1, true, {0.0f}},
                      NumberCase{"", 2, true, {0.0f, 0.0f}}, NumberCase{"-.5", 1, true, {-0.5f}},
                      NumberCase{"1E3", 1, true, {1000.0f}}, NumberCase{"+7", 1, true, {7.0f}},
                      NumberCase{"5,1234", 2, true, {5.0f, 1234.0f}}, NumberCase{" 4 , 100 ", 2, true, {4.0f, 100.0f}},
                      NumberCase{"5,", 2, true, {5.0f, 0.0f}}, NumberCase{"abc", 1, false, {}},
                      NumberCase{"12x", 1, false, {}}, NumberCase{"1 2", 1, false, {}},
                      NumberCase{"5", 2, false, {}}, NumberCase{"1,2,3", 2, false, {}},
                      NumberCase{"1,2", 1, false, {}}, NumberCase{"1E99", 1, false, {}},
                      NumberCase{".", 1, false, {}}));

// Trailing blanks are kept, unlike the leading ones. The text is not checked after the refusal.
TEST(TextAnswers, LeadingBlanksDroppedCommaRefused) {
    std::string s;
    EXPECT_TRUE(parseTextAnswer("   rock 1 ", &s));
    EXPECT_EQ(s, "rock 1 ");
    EXPECT_TRUE(parseTextAnswer("", &s));
    EXPECT_EQ(s, "");
    EXPECT_FALSE(parseTextAnswer("a,b", &s));
}

TEST(LinePrompt, QuestionEchoAndNextLine) {
    TestDevices t;
    t.screen.locate(5, 3);
    t.keyboard.answer("rock1");
    EXPECT_EQ(inputText(t.devices, "Name of File (max 8 char)"), "rock1");
    // The question takes 25 columns, "? " two and the answer five; the two blanks at the end show
    // that nothing follows it. The next line starts at column 1 although the question began at
    // column 3.
    EXPECT_EQ(t.screen.text(5, 3, 34), "Name of File (max 8 char)? rock1  ");
    EXPECT_EQ(t.screen.row(), 6);
    EXPECT_EQ(t.screen.column(), 1);
}

TEST(LinePrompt, EmptyQuestionShowsMark) {
    TestDevices t;
    t.keyboard.answer("");
    EXPECT_EQ(inputNumber(t.devices, ""), 0.0f);
    EXPECT_EQ(t.screen.text(1, 1, 3), "?  ");
}

TEST(LinePrompt, RefusedAnswerAsksAgain) {
    TestDevices t;
    t.keyboard.answer("abc");
    t.keyboard.answer("4,100");
    auto v = inputNumbers(t.devices, "RANGE NUMBER, SUSCEPTIBILITY READING (E-6)", 2);
    EXPECT_EQ(v, (std::vector<float>{4, 100}));
    EXPECT_EQ(t.screenText(1, 4),
              "RANGE NUMBER, SUSCEPTIBILITY READING (E-6)? abc\n"
              "Redo from start\n"
              "RANGE NUMBER, SUSCEPTIBILITY READING (E-6)? 4,100\n"
              "\n");
}

// An answer that reads but whose result the caller cannot use is refused
// the same way.
TEST(LinePrompt, AnswerTheCallerRefusesAsksAgain) {
    TestDevices t;
    t.keyboard.answer("1E38,100");
    t.keyboard.answer("4,100");
    // 1E38 can be read as a float, but its product with 100 is beyond the float range and becomes
    // infinite, so the callback refuses an answer that the parser took.
    auto v = inputNumbers(t.devices, "RANGE", 2, [](const std::vector<float>& x) { return std::isfinite(x[0] * x[1]); });
    EXPECT_EQ(v, (std::vector<float>{4, 100}));
    t.keyboard.answer("0");
    t.keyboard.answer("2");
    EXPECT_EQ(inputNumber(t.devices, "VOLUME", [](float x) { return x != 0; }), 2.0f);
    EXPECT_EQ(t.screenText(1, 7),
              "RANGE? 1E38,100\n"
              "Redo from start\n"
              "RANGE? 4,100\n"
              "VOLUME? 0\n"
              "Redo from start\n"
              "VOLUME? 2\n"
              "\n");
}

TEST(LinePrompt, CommaInTextRefused) {
    TestDevices t;
    t.keyboard.answer("a,b");
    t.keyboard.answer("ab");
    EXPECT_EQ(inputText(t.devices, "SPECIMEN NAME"), "ab");
    // The question with the refused answer fills row 1, so the message is on row 2.
    EXPECT_EQ(t.screen.rowText(2).substr(0, 15), "Redo from start");
}

// The text goes from "rokc" to "ro", "rock1", "ock1", "Rock1" and "Rock1x". Left then puts the
// cursor on the x, so Backspace removes the 1. Enter is pressed with the cursor before the x and
// must still return the whole line.
TEST(LinePrompt, EditingKeys) {
    TestDevices t;
    t.keyboard.type("rokc");
    t.keyboard.press(keys::backspace);
    t.keyboard.press(keys::backspace);
    t.keyboard.type("ck1");
    t.keyboard.press(keys::home);
    t.keyboard.press(keys::del);
    t.keyboard.type("R");
    t.keyboard.press(keys::end);
    t.keyboard.type("x");
    t.keyboard.press(keys::left);
    t.keyboard.press(keys::backspace);
    t.keyboard.press(keys::enter);
    EXPECT_EQ(inputText(t.devices, ""), "Rockx");
    // The screen shows what was returned, with the deleted characters blanked.
    EXPECT_EQ(t.screen.text(1, 1, 9), "? Rockx  ");
}

TEST(LinePrompt, LongAnswerWrapsAndScrolls) {
    TestDevices t;
    t.screen.locate(24, 1);
    std::string answer(100, 'a');
    t.keyboard.answer(answer);
    EXPECT_EQ(inputText(t.devices, "Q"), answer);
    // The answer started on row 24, which scrolled up to make room for its
    // second line, and Enter scrolled once more.
    EXPECT_EQ(t.screen.text(22, 1, 3), "Q? ");
    // "Q? " leaves 77 columns on the first line, so the other 23 of the 100 characters go to the
    // second.
    EXPECT_EQ(t.screen.text(22, 4, 77), std::string(77, 'a'));
    EXPECT_EQ(t.screen.text(23, 1, 24), std::string(23, 'a') + " ");
    EXPECT_EQ(t.screen.row(), 24);
    EXPECT_EQ(t.screen.column(), 1);
}

// The mark and its blank with 78 characters fill exactly 80 columns. The full line and Enter
// together must move the cursor down one row, not two.
TEST(LinePrompt, AnswerFillingColumn80BreaksOnce) {
    TestDevices t;
    t.keyboard.answer(std::string(78, 'b'));
    inputText(t.devices, "");
    EXPECT_EQ(t.screen.cell(1, 80).ch, 'b');
    EXPECT_EQ(t.screen.row(), 2);
    EXPECT_EQ(t.screen.column(), 1);
}

}  // namespace
}  // namespace tevrak
