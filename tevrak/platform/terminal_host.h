#pragma once
// The host's side of the terminal: a window of character cells that rows
// are drawn into, a cursor, a bell and the keys typed, decoded into the old
// PC's keys. Each host defines it in its own folder (posix/: ncurses,
// windows/: the console API); what is drawn when is decided above it, once.
#include <cstdio>
#include <memory>
#include <optional>

#include "tevrak/platform/clock.h"
#include "tevrak/platform/keyboard.h"
#include "tevrak/platform/screen.h"

namespace tevrak {

class TerminalHost {
public:
    // The terminal of the given streams, which stay the caller's; `type`
    // names the kind of terminal where the host has kinds (nullptr: the
    // environment's). Failure when the streams are no terminal the host
    // can draw on.
    TerminalHost(std::FILE* output, std::FILE* input, const char* type);
    // Gives the terminal its modes back.
    ~TerminalHost();
    TerminalHost(const TerminalHost&) = delete;
    TerminalHost& operator=(const TerminalHost&) = delete;

    // The window holds the 80 by 25 model.
    bool fitsModel() const;
    // Begins drawing the whole model anew: when the window is too small for
    // it, shows the notice that says so and how large the window is.
    void clear();
    // Row `row` (1..25) of the model; placeCursor takes the model's
    // row and column (1-based). Both may wait for flush().
    void drawRow(int row, const Cell* cells);
    void placeCursor(int row, int column);
    // What was drawn reaches the terminal.
    void flush();
    // Sounds at once.
    void beep();
    // The window as the program leaves it: `last` (nullptr: none), as it
    // was last shown, stays in view with the cursor below it.
    void leave(const Screen* last);

    // A key has been typed and not read yet (or the keyboard has gone), so
    // that a read would not wait.
    bool keyTypedAhead();
    // What a wait until `deadline` brought: a key, a change of the window's
    // size, or nothing (the time ran out, or the wait was cut short). A
    // keyboard that is gone ends the program (ProgramEnd).
    struct Input {
        enum class Kind { nothing, key, resized };
        Kind kind = Kind::nothing;
        Key key;
    };
    Input nextInput(const Deadline& deadline);

    // The terminal shows sixteen colours (else eight, or none).
    bool sixteenColours() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tevrak
