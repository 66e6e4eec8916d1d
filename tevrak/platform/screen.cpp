/*
 * Keeps a grid of coloured cells with a cursor, and tells an attached view what changed. Text
 * passes from write to putChar cell by cell, with lineBreak and scrollUp called when a row ends. A
 * character in column 80 only marks a wrap as pending; the break happens when the next character
 * comes. Until then the stored cursor stays on the full row, while row() and column() already
 * answer for the place after the wrap, so code here must choose between the two with care.
 */
#include "tevrak/platform/screen.h"

#include <algorithm>

namespace tevrak {

Screen::Screen() = default;

void Screen::attach(ScreenView* view) {
    view_ = view;
    if (view_) {
        view_->rowsChanged(*this, 1, rows);
        view_->cursorMoved(*this);
    }
}

void Screen::show() {
    if (view_) view_->aboutToWait();
}

void Screen::changed(int first, int last) {
    if (view_) view_->rowsChanged(*this, first, last);
}

void Screen::clear() {
    for (auto& r : cells_)
        for (auto& c : r) c = Cell{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
    row_ = 1;
    col_ = 1;
    pendingWrap_ = false;
    changed(1, rows);
    if (view_) view_->cursorMoved(*this);
}

void Screen::locate(int row, int column) {
    row_ = std::clamp(row, 1, rows);
    col_ = std::clamp(column, 1, columns);
    pendingWrap_ = false;
    if (view_) view_->cursorMoved(*this);
}

// With a wrap pending after column 80 of row 5 this answers 6. On row 24 it stays 24, because the
// break to come scrolls instead of moving down.
int Screen::row() const {
    if (pendingWrap_ && row_ < scrollBottom) return row_ + 1;
    return row_;
}

int Screen::column() const { return pendingWrap_ ? 1 : col_; }

void Screen::color(int foreground) { fg_ = std::clamp(foreground, 0, 31); }

void Screen::color(int foreground, int background) {
    color(foreground);
    bg_ = std::clamp(background, 0, 15);
}

void Screen::scrollUp() {
    // From row 25 the whole screen moves up; from a row above it only rows 1 to 24 do.
    int last = row_ > scrollBottom ? rows : scrollBottom;
    for (int r = 1; r < last; ++r) cells_[r - 1] = cells_[r];
    cells_[last - 1].fill(Cell{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)});
    changed(1, last);
}

void Screen::lineBreak() {
    // Dropping the pending wrap first makes a full row and its line break count as one move.
    pendingWrap_ = false;
    if (row_ == scrollBottom || row_ == rows) {
        scrollUp();
    } else {
        ++row_;
    }
    col_ = 1;
    if (view_) view_->cursorMoved(*this);
}

// Does not report the cell it writes; write does that for the whole text.
void Screen::putChar(char c) {
    if (pendingWrap_) lineBreak();
    cells_[row_ - 1][col_ - 1] = Cell{c, static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
    if (col_ == columns) {
        pendingWrap_ = true;
    } else {
        ++col_;
    }
}

void Screen::write(std::string_view text) {
    if (text.empty()) return;
    // The range of rows touched, reported once at the end. Rows moved by a scroll are reported by
    // scrollUp itself.
    int lo = row_, hi = row_;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Line ends and the bell inside a text act as they did on the old
        // screen (replies from a bridge may carry them); CR LF is one break.
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lo = std::min(lo, row_);
            lineBreak();
            hi = std::max(hi, row_);
            continue;
        }
        if (c == '\a') {
            bell();
            continue;
        }
        putChar(c);
        lo = std::min(lo, row_);
        hi = std::max(hi, row_);
    }
    changed(lo, hi);
    if (view_) view_->cursorMoved(*this);
}

void Screen::writeLine(std::string_view text) {
    write(text);
    lineBreak();
    if (view_) view_->cursorMoved(*this);
}

void Screen::tab(int column) {
    column = std::clamp(column, 1, columns);
    // Asks column(), not col_: after a full row it is 1, so tab(6) writes five blanks and the
    // first of them makes the break.
    if (this->column() > column) {
        lineBreak();
    }
    int blanks = column - this->column();
    if (blanks > 0) write(std::string(static_cast<std::size_t>(blanks), ' '));
}

void Screen::nextZone() {
    int c = column();
    // From column 15 this gives (14 / 14 + 1) * 14 + 1 = 29; from 71 it gives 85, past the edge,
    // so the next line is taken.
    int next = ((c - 1) / zoneWidth + 1) * zoneWidth + 1;
    if (next > columns) {
        lineBreak();
        if (view_) view_->cursorMoved(*this);
        return;
    }
    tab(next);
}

void Screen::bell() {
    ++bells_;
    if (view_) view_->bell();
}

void Screen::tone(int frequency, double ticks) {
    ++tones_;
    if (view_) view_->tone(frequency, ticks / ticksPerSecond);
}

const Cell& Screen::cell(int row, int column) const {
    return cells_[static_cast<std::size_t>(std::clamp(row, 1, rows) - 1)]
                 [static_cast<std::size_t>(std::clamp(column, 1, columns) - 1)];
}

std::string Screen::rowText(int row) const { return text(row, 1, columns); }

std::string Screen::text(int row, int column, int length) const {
    std::string out;
    for (int c = column; c < column + length && c <= columns; ++c) out += cell(row, c).ch;
    return out;
}

}  // namespace tevrak
