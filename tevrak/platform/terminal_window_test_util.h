#pragma once
// A window of the host's own terminal for the terminal's contract tests:
// the streams a Terminal is made on, what the window shows, and keys typed
// and size changes made in it. Each host defines openTestWindow in its
// folder (posix/: a pseudo-terminal, windows/: a console screen buffer).
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace tevrak {

class TestWindow {
public:
    virtual ~TestWindow() = default;
    virtual std::FILE* output() = 0;
    virtual std::FILE* input() = 0;
    // The terminal type to make the Terminal with (nullptr: none).
    virtual const char* type() const = 0;
    // From here on shows() looks only at what is drawn after this point.
    virtual void mark() = 0;
    // The window shows `text` (ASCII), drawn since the mark; waits a little
    // for it unless `now`.
    virtual bool shows(std::string_view text, bool now = false) = 0;
    // The cursor stands at `row`, `column` (1-based); waits a little for it.
    virtual bool cursorAt(int row, int column) = 0;
    virtual void type(char character) = 0;
    // The window's new size, told to the terminal as the host tells it.
    virtual void resize(int columns, int rows) = 0;
};

// A window of `columns` by `rows`; nullptr, with the reason in `whyNot`,
// where the host cannot give one here.
std::unique_ptr<TestWindow> openTestWindow(int columns, int rows, std::string& whyNot);

}  // namespace tevrak
