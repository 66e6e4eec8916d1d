// The terminal's test window on POSIX: a pseudo-terminal with xterm's type,
// whose output is what the window shows.
#include <csignal>

#include "tevrak/platform/posix/pty_test_util.h"
#include "tevrak/platform/terminal_window_test_util.h"

namespace tevrak {

namespace {

class PtyWindow : public TestWindow {
public:
    PtyWindow(int columns, int rows) : pty_(rows, columns) {}
    std::FILE* output() override { return pty_.out; }
    std::FILE* input() override { return pty_.in; }
    const char* type() const override { return "xterm"; }
    void mark() override { mark_ = pty_.settled().size(); }
    bool shows(std::string_view text, bool now) override {
        if (now) return pty_.settled().find(text, mark_) != std::string::npos;
        return pty_.waitFor(text, mark_);
    }
    // xterm's absolute move: the cursor's jumps in these tests are long.
    bool cursorAt(int row, int column) override {
        return pty_.waitFor("\033[" + std::to_string(row) + ";" + std::to_string(column) + "H", mark_);
    }
    void type(char character) override { pty_.type(std::string(1, character)); }
    void resize(int columns, int rows) override {
        pty_.resize(rows, columns);
        std::raise(SIGWINCH);
    }

private:
    Pty pty_;
    std::size_t mark_ = 0;
};

}  // namespace

std::unique_ptr<TestWindow> openTestWindow(int columns, int rows, std::string& whyNot) {
    if (!terminfoHas("xterm")) {
        whyNot = "no terminfo entry xterm";
        return nullptr;
    }
    return std::make_unique<PtyWindow>(columns, rows);
}

}  // namespace tevrak
