#pragma once
// The real terminal: draws the 80 by 25 screen model with ncurses and reads
// keys from it, decoded into the old PC's keys.
//
// The model changes freely; the terminal is brought up to date, with only
// the cells that changed, when the program is about to wait (it reads or
// looks for a key, or calls aboutToWait()) and, during long output, when a
// change has waited `progressSeconds` to be shown. At every wait the
// terminal's cursor stands where the model's does.
//
// The terminal stays in cbreak mode, so Ctrl-C still ends the program. A
// signal that ends the program (sent, like SIGTERM or SIGHUP, or a fault,
// like SIGSEGV) and exit() give the terminal its modes back first.
//
// A keyboard that is gone (end of input, a hung-up terminal) ends the
// program: readKey throws ProgramEnd with a non-zero status, so that the
// shell closes the files as at any other end.
//
// The screen model and the keys are code page 437; the terminal speaks the
// encoding of LC_CTYPE as it is when the terminal is made, and stays while
// it lives (UTF-8 in practice). A cell's byte is drawn as its character in that encoding, '?'
// where the encoding has none; a typed character becomes its byte, and one
// that the code page does not hold is ignored like any key without a
// meaning. In an ASCII locale (C, POSIX) keys are the bytes typed.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tevrak/platform/clock.h"
#include "tevrak/platform/cp437.h"
#include "tevrak/platform/keyboard.h"
#include "tevrak/platform/screen.h"

struct screen;  // ncurses' SCREEN

namespace tevrak {

// The key that an ncurses key code stands for; nullopt for codes that are
// no key of the old PC (they are ignored).
std::optional<Key> decodeKey(int code);
// The key of a character read in a multibyte encoding: ASCII as decodeKey
// has it, a character of the code page's upper half as its byte; nullopt for
// one the code page does not hold.
std::optional<Key> decodeCharacter(char32_t character);

// Escape sequences bound to ncurses key codes for terminals whose terminfo
// entry misses them (xterm, tmux/screen, rxvt and Linux console forms).
const std::vector<std::pair<std::string, int>>& extraKeySequences();

// The model's rows with ANSI colours, as left in the terminal when the
// program ends: trailing blanks on black cut, rows after the last one that
// shows something left out, each row ending in a colour reset and a line
// break. Without `sixteenColours` bright foregrounds are bold and bright
// backgrounds their base colour. The characters are in `encoding`.
std::string ansiScreenText(const Screen& screen, bool sixteenColours = true,
                           const Cp437Encoding& encoding = Cp437Encoding::ascii());

class CursesTerminal : public ScreenView, public Keyboard {
public:
    static constexpr double escapeDelaySeconds = 0.025;
    static constexpr double progressSeconds = 0.02;

    // The program's own terminal (stdout, stdin, $TERM).
    CursesTerminal();
    // A terminal on the given streams, of type `termType` (nullptr: $TERM);
    // the streams stay the caller's. Failure when the type is unknown.
    // `progressClock` (nullptr: the coarse monotonic clock) times the
    // progress of long output; it must outlive the terminal.
    CursesTerminal(std::FILE* output, std::FILE* input, const char* termType, Clock* progressClock = nullptr);
    // Restores the terminal and writes the last screen to the output; the
    // Screen it showed must still exist then.
    ~CursesTerminal() override;
    CursesTerminal(const CursesTerminal&) = delete;
    CursesTerminal& operator=(const CursesTerminal&) = delete;

    void rowsChanged(const Screen& screen, int firstRow, int lastRow) override;
    void cursorMoved(const Screen& screen) override;
    void bell() override;
    void tone(int frequency, double seconds) override;
    void aboutToWait() override { show(); }

    std::optional<Key> readKey(double timeoutSeconds) override;
    bool keyWaiting(double timeoutSeconds) override;

    // False while the terminal is smaller than 80 by 25 and shows the notice.
    bool showsModel() const { return !tooSmall_; }
    bool sixteenColours() const { return colourMode_ == ColourMode::sixteen; }

private:
    enum class ColourMode { none, eight, sixteen };
    // What curses gives: a key code, or a character.
    struct Input {
        int code = 0;
        bool character = true;
    };

    void setUpColours();
    void drawRow(int row);
    void changed();
    void show();
    void redrawAll();
    bool skipUnknownSequence();
    bool nextInput(int milliseconds, Input& input);

    ::screen* term_ = nullptr;
    std::FILE* output_ = nullptr;
    int inputFd_ = -1;
    const Screen* screen_ = nullptr;
    Cp437Encoding encoding_ = Cp437Encoding::ofLocale();
    bool wide_ = false;  // characters come in a multibyte encoding
    ColourMode colourMode_ = ColourMode::none;
    unsigned long attributes_[32][16] = {};  // attr_t per foreground, background
    short pairs_[32][16] = {};               // colour pair per foreground, background
    bool tooSmall_ = false;
    std::optional<Key> pending_;
    // Milliseconds are fine enough for progress, and this clock is read at
    // every change of a row: the coarse one costs a quarter of the fine one.
    class CoarseClock : public Clock {
    public:
        double now() override;
        void sleepUntil(double time) override { MonotonicClock().sleepUntil(time); }
    };
    CoarseClock coarseClock_;
    Clock* progressClock_ = &coarseClock_;
    bool unshown_ = false;        // the terminal lags behind the model
    double unshownSince_ = 0;     // on the progress clock
    std::uint32_t rowsToDraw_ = 0;  // bit r - 1 for row r
};

}  // namespace tevrak
