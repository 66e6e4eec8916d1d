#include "tevrak/platform/terminal.h"

#include <algorithm>
#include <utility>

namespace tevrak {

Terminal::Terminal() : Terminal(stdout, stdin, nullptr) {}

Terminal::Terminal(std::FILE* output, std::FILE* input, const char* termType, Clock* progressClock)
    : host_(output, input, termType) {
    if (progressClock) progressClock_ = progressClock;
    tooSmall_ = !host_.fitsModel();
    redrawAll();
}

Terminal::~Terminal() { host_.leave(screen_); }

// A change is noted, not drawn; one that has waited long enough to be
// seen brings the terminal up to date, so that long output shows progress.
void Terminal::changed() {
    double t = progressClock_->now();
    if (!unshown_) {
        unshown_ = true;
        unshownSince_ = t;
    } else if (t - unshownSince_ >= progressSeconds) {
        show();
    }
}

// One update of the terminal: the rows that changed, the cursor, one flush.
void Terminal::show() {
    if (!unshown_) return;
    if (!tooSmall_ && screen_) {
        for (int r = 1; r <= Screen::rows; ++r)
            if (rowsToDraw_ & (1u << (r - 1))) host_.drawRow(r, &screen_->cell(r, 1));
        host_.placeCursor(screen_->row(), screen_->column());
    }
    rowsToDraw_ = 0;
    unshown_ = false;
    host_.flush();
}

void Terminal::redrawAll() {
    host_.clear();
    rowsToDraw_ = (1u << Screen::rows) - 1;
    unshown_ = true;
    show();
}

void Terminal::rowsChanged(const Screen& screen, int firstRow, int lastRow) {
    screen_ = &screen;
    for (int r = std::max(firstRow, 1); r <= std::min(lastRow, Screen::rows); ++r) rowsToDraw_ |= 1u << (r - 1);
    changed();
}

// The cursor is placed at every update: a move alone only asks for one.
void Terminal::cursorMoved(const Screen& screen) {
    screen_ = &screen;
    if (!unshown_) changed();
}

// A sound goes with what the screen shows at that moment.
void Terminal::bell() {
    show();
    host_.beep();
}

// There is no PC speaker to hold a note: a short beep stands for it.
void Terminal::tone(int, double) { bell(); }

std::optional<Key> Terminal::readKey(double timeoutSeconds) {
    if (pending_) return std::exchange(pending_, std::nullopt);
    // A key typed ahead answers at once: the program does not wait, and the
    // screen is drawn at the next wait, or when a change has waited long
    // enough, as during long output.
    if (!host_.keyTypedAhead()) show();
    const Deadline deadline(clock_, timeoutSeconds);
    for (;;) {
        TerminalHost::Input in = host_.nextInput(deadline);
        switch (in.kind) {
        case TerminalHost::Input::Kind::nothing:
            if (deadline.reached()) return std::nullopt;
            break;
        case TerminalHost::Input::Kind::resized:
            tooSmall_ = !host_.fitsModel();
            redrawAll();
            break;
        case TerminalHost::Input::Kind::key:
            // The notice hides what the key would act on.
            if (!tooSmall_) return in.key;
            host_.beep();
            break;
        }
    }
}

bool Terminal::keyWaiting(double timeoutSeconds) {
    if (!pending_) pending_ = readKey(timeoutSeconds);
    return pending_.has_value();
}

}  // namespace tevrak
