/*
 * Turns keystrokes into an edited line on the screen, then into a text or a list of floats, and
 * asks again until the answer is usable. The question must be written before the line is read,
 * because the editor takes the cursor position at that moment as the start of the answer. The
 * parsers touch neither screen nor keyboard: they refuse by returning false, and the prompt loop
 * turns that into a new question.
 */
#include "tevrak/console/line_input.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tevrak/console/number_text.h"

namespace tevrak {

namespace {

constexpr std::size_t maxAnswer = 255;

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::string_view dropLeadingBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

// Screen position of character i of an answer that starts at (row0, col0).
struct Place {
    int row;
    int col;
};

class LineEditor {
public:
    explicit LineEditor(Screen& s) : screen_(s), row0_(s.row()), col0_(s.column()) {}

    // Counts cells from the left edge of the starting row, so the answer wraps at the full screen
    // width. With 80 columns, a start in column 4 puts character 77 at 3 + 77 = 80, which is
    // column 1 of the next row.
    Place place(std::size_t i) const {
        int linear = col0_ - 1 + static_cast<int>(i);
        return {row0_ + linear / Screen::columns, linear % Screen::columns + 1};
    }

    // Scrolls the printing area until character i has a row on the screen.
    void makeRoom(std::size_t i) {
        // The line break on the last scrolling row moves the shown text up by one, so row0_ has to
        // follow or later positions would be a row too low. The loop gives up once the answer
        // starts on row 1.
        while (place(i).row > Screen::scrollBottom && row0_ > 1) {
            screen_.locate(Screen::scrollBottom, 1);
            screen_.lineBreak();
            --row0_;
        }
    }

    // blanks is the number of cells past the new end that still show old characters, 1 after a
    // single deletion.
    void redrawFrom(std::size_t from, std::size_t blanks) {
        makeRoom(text.size() + blanks);
        for (std::size_t i = from; i < text.size() + blanks; ++i) {
            Place p = place(i);
            if (p.row > Screen::rows) break;
            screen_.locate(p.row, p.col);
            screen_.write(std::string(1, i < text.size() ? text[i] : ' '));
        }
        showCursor();
    }

    void showCursor() {
        makeRoom(cursor);
        Place p = place(cursor);
        screen_.locate(std::min(p.row, Screen::rows), p.col);
    }

    // Goes to the end of the text first, wherever the cursor was, so that the break cannot land
    // inside a wrapped answer.
    void finish() {
        if (text.empty()) {
            screen_.locate(row0_, col0_);
        } else {
            // Rewrite the last character so that a line filled to column 80
            // breaks only once.
            Place p = place(text.size() - 1);
            screen_.locate(p.row, p.col);
            screen_.write(std::string(1, text.back()));
        }
        screen_.lineBreak();
    }

    std::string text;
    std::size_t cursor = 0;
    bool insertMode = true;

private:
    Screen& screen_;
    int row0_;
    int col0_;
};

}  // namespace

std::string readTypedLine(Devices& dev) {
    LineEditor ed(dev.screen);
    for (;;) {
        Key k = dev.keyboard.waitKey();
        if (k == keys::enter) break;
        if (k == keys::backspace) {
            if (ed.cursor > 0) {
                ed.text.erase(ed.cursor - 1, 1);
                --ed.cursor;
                ed.redrawFrom(ed.cursor, 1);
            }
        } else if (k == keys::del) {
            if (ed.cursor < ed.text.size()) {
                ed.text.erase(ed.cursor, 1);
                ed.redrawFrom(ed.cursor, 1);
            }
        } else if (k == keys::left) {
            if (ed.cursor > 0) --ed.cursor;
            ed.showCursor();
        } else if (k == keys::right) {
            if (ed.cursor < ed.text.size()) ++ed.cursor;
            ed.showCursor();
        } else if (k == keys::home) {
            ed.cursor = 0;
            ed.showCursor();
        } else if (k == keys::end) {
            ed.cursor = ed.text.size();
            ed.showCursor();
        } else if (k == keys::insert) {
            ed.insertMode = !ed.insertMode;
        } else if (k == keys::escape) {
            std::size_t old = ed.text.size();
            ed.text.clear();
            ed.cursor = 0;
            ed.redrawFrom(0, old);
        } else if (k.size() == 1 && static_cast<unsigned char>(k[0]) >= 32 && k[0] != 127) {
            // At the end of the text overwrite mode has nothing to replace and appends, so the
            // length limit applies there too. Replacing a character in a full line still works.
            if (ed.insertMode || ed.cursor == ed.text.size()) {
                if (ed.text.size() >= maxAnswer) {
                    dev.screen.bell();
                    continue;
                }
                ed.text.insert(ed.cursor, 1, k[0]);
            } else {
                ed.text[ed.cursor] = k[0];
            }
            ++ed.cursor;
            ed.redrawFrom(ed.cursor - 1, 0);
        }
    }
    ed.finish();
    return ed.text;
}

bool parseTextAnswer(std::string_view answer, std::string* text) {
    std::string_view a = dropLeadingBlanks(answer);
    if (a.find(',') != std::string_view::npos) return false;
    if (text) *text = std::string(a);
    return true;
}

// Splits at commas into a local list, so a refused answer leaves *values as it was. An empty field
// counts as 0: "5," with count 2 gives 5 and 0, because the second search starts at the end of the
// answer and yields an empty field.
bool parseNumberAnswer(std::string_view answer, int count, std::vector<float>* values) {
    std::vector<float> out;
    if (trimBlanks(answer).empty()) {
        // Enter alone gives 0 to every number asked for.
        if (values) values->assign(static_cast<std::size_t>(count), 0.0f);
        return true;
    }
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = answer.find(',', start);
        std::string_view field =
            trimBlanks(answer.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (field.empty()) {
            out.push_back(0.0f);
        } else {
            NumberScan scan = scanNumber(field);
            if (scan.used != field.size()) return false;
            // Tested before the cast, since converting a value beyond the float range, such as
            // 1E99, is undefined.
            if (!std::isfinite(scan.value) || std::fabs(scan.value) > std::numeric_limits<float>::max()) return false;
            out.push_back(static_cast<float>(scan.value));
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (static_cast<int>(out.size()) != count) return false;
    if (values) *values = std::move(out);
    return true;
}

namespace {

// Relies on readTypedLine leaving the cursor at the start of a line, which gives the refusal text
// a line of its own.
template <class Parse>
void askUntilGiven(Devices& dev, std::string_view question, Parse parse) {
    for (;;) {
        dev.screen.write(question);
        dev.screen.write("? ");
        std::string line = readTypedLine(dev);
        if (parse(line)) return;
        dev.screen.writeLine("Redo from start");
    }
}

}  // namespace

std::string inputText(Devices& dev, std::string_view question) {
    std::string result;
    askUntilGiven(dev, question, [&](const std::string& line) { return parseTextAnswer(line, &result); });
    return result;
}

std::vector<float> inputNumbers(Devices& dev, std::string_view question, int count) {
    return inputNumbers(dev, question, count, [](const std::vector<float>&) { return true; });
}

std::vector<float> inputNumbers(Devices& dev, std::string_view question, int count,
                                const std::function<bool(const std::vector<float>&)>& accept, std::string* answer) {
    std::vector<float> result;
    askUntilGiven(dev, question, [&](const std::string& line) {
        // accept sees only lists that parsed, so it can count on exactly count values. A list it
        // refuses stays in result until the next answer that parses replaces it.
        if (!parseNumberAnswer(line, count, &result) || (accept && !accept(result))) return false;
        if (answer) *answer = line;
        return true;
    });
    return result;
}

float inputNumber(Devices& dev, std::string_view question) { return inputNumbers(dev, question, 1).front(); }

float inputNumber(Devices& dev, std::string_view question, const std::function<bool(float)>& accept,
                  std::string* answer) {
    std::function<bool(const std::vector<float>&)> acceptOne;
    // An empty accept leaves acceptOne empty too; wrapping it would give a callable that throws
    // when used.
    if (accept) acceptOne = [&](const std::vector<float>& v) { return accept(v.front()); };
    return inputNumbers(dev, question, 1, acceptOne, answer).front();
}

}  // namespace tevrak
