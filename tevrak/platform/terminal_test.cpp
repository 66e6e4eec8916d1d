// The terminal's contract on the host's own terminal: what reaches the
// window after a batch and when, where the cursor stands, keys, and the
// small-window notice under which keys are refused.
#include "tevrak/platform/terminal.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tevrak/platform/terminal_window_test_util.h"

namespace tevrak {
namespace {

class TerminalContract : public ::testing::Test {
protected:
    void open(int columns = 80, int rows = 25) {
        std::string whyNot;
        window = openTestWindow(columns, rows, whyNot);
        if (!window) GTEST_SKIP() << whyNot;
        term = std::make_unique<Terminal>(window->output(), window->input(), window->type(), &clock);
        screen.attach(term.get());
        // The first read sets the keyboard up, and shows the blank model.
        EXPECT_EQ(term->readKey(0), std::nullopt);
        window->mark();
    }
    void TearDown() override {
        screen.attach(nullptr);
        term.reset();
        window.reset();
    }

    FakeClock clock;
    Screen screen;
    std::unique_ptr<TestWindow> window;
    std::unique_ptr<Terminal> term;
};

TEST_F(TerminalContract, AWaitShowsTheBatchAndPlacesTheCursor) {
    open();
    if (!window) return;
    screen.locate(5, 3);
    screen.write("ROW TEXT");
    screen.locate(12, 33);
    EXPECT_FALSE(window->shows("ROW TEXT", true)) << "drawn before the program waits";
    term->aboutToWait();
    EXPECT_TRUE(window->shows("ROW TEXT"));
    EXPECT_TRUE(window->cursorAt(12, 33));

    window->mark();
    screen.locate(1, 1);
    screen.write("QUICK");
    screen.locate(20, 40);
    EXPECT_EQ(term->readKey(0.05), std::nullopt);
    EXPECT_TRUE(window->shows("QUICK"));
    EXPECT_TRUE(window->cursorAt(20, 40));
}

// During long output a change is shown once it has waited 20 ms.
TEST_F(TerminalContract, LongOutputShowsProgress) {
    open();
    if (!window) return;
    screen.writeLine("FIRST");
    clock.advance(0.015);
    screen.writeLine("SECOND");
    EXPECT_FALSE(window->shows("SECOND", true));
    clock.advance(0.006);
    screen.writeLine("THIRD");
    EXPECT_TRUE(window->shows("THIRD"));
    EXPECT_TRUE(window->shows("FIRST", true));
}

TEST_F(TerminalContract, ASmallWindowShowsTheNoticeAndRefusesKeysUntilEnlarged) {
    open();
    if (!window) return;
    window->type('k');
    EXPECT_EQ(term->readKey(1), "k");

    window->resize(60, 20);
    EXPECT_EQ(term->readKey(0.3), std::nullopt);  // the resize is no key
    EXPECT_FALSE(term->showsModel());
    EXPECT_TRUE(window->shows("at least 80 by 25"));
    EXPECT_TRUE(window->shows("60x20"));
    window->mark();
    screen.write("LATER TEXT");
    // The key would act on a screen the operator cannot see.
    window->type('q');
    EXPECT_EQ(term->readKey(0.3), std::nullopt);
    EXPECT_FALSE(window->shows("LATER TEXT", true));

    window->resize(80, 25);
    EXPECT_EQ(term->readKey(0.3), std::nullopt);
    EXPECT_TRUE(term->showsModel());
    EXPECT_TRUE(window->shows("LATER TEXT"));
    window->type('z');
    EXPECT_EQ(term->readKey(1), "z");
}

}  // namespace
}  // namespace tevrak
