/*
 * Draws a numbered list with a movable bar and waits until an item is chosen by its digit or by
 * Enter on the bar. Screen rows and list indices are tied together: item k stands at topRow + k +
 * 2 and at index k of the lines, with a blank line before and after the items. A change to the
 * layout must keep the drawing, the bar limits and the returned number in step.
 */
#include "tevrak/console/menu.h"

#include <algorithm>

#include "tevrak/console/text_field.h"
#include "tevrak/platform/cp437.h"

namespace tevrak {

namespace {
constexpr int bandColumn = 10;
constexpr int black = 0, lightGrey = 7, lightCyan = 11;
constexpr std::size_t widestBlankLine = 59;
}  // namespace

int selectFromMenu(Devices& dev, const std::string& title, const std::vector<std::string>& items, int count,
                   int topRow, int defaultItem) {
    Screen& s = dev.screen;
    s.locate(topRow, bandColumn);
    s.writeLine(title);

    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(count) + 2);
    lines.emplace_back();
    for (int k = 1; k <= count; ++k) {
        // A count above the number of items gives numbered lines without text.
        const std::string& text = k <= static_cast<int>(items.size()) ? items[static_cast<std::size_t>(k - 1)] : "";
        lines.push_back(" (" + std::to_string(k) + ") " + text);
    }
    // The first item sets the width of the blank lines, so count must be at least 1.
    std::string blank(std::min(lines[1].size(), widestBlankLine), ' ');
    lines.front() = blank;
    lines.push_back(blank);

    s.color(black, lightCyan);
    for (int i = 1; i <= count + 2; ++i) {
        s.locate(topRow + i + 1, bandColumn);
        s.writeLine(lines[static_cast<std::size_t>(i - 1)]);
    }

    auto lineOf = [&](int barRow) -> const std::string& {
        return lines[static_cast<std::size_t>(barRow - topRow - 2)];
    };
    // defaultItem must lie between 1 and count, or the bar starts on a line that is no item.
    int bar = topRow + defaultItem + 2;
    s.color(lightGrey, black);
    s.locate(bar, bandColumn);
    s.write(lineOf(bar));

    auto moveBar = [&](int to) {
        s.color(black, lightCyan);
        s.locate(bar, bandColumn);
        s.write(lineOf(bar));
        bar = to;
        s.color(lightGrey, black);
        s.locate(bar, bandColumn);
        s.write(lineOf(bar));
    };

    for (;;) {
        Key key = dev.keyboard.waitKey();
        for (char& c : key) c = upperCase(c);
        // Digits reach only items 1 to 9; later ones need the arrows and Enter.
        if (key.size() == 1 && key[0] >= '1' && key[0] <= '9' && key[0] - '0' <= count) return key[0] - '0';
        if (key == keys::down) {
            if (bar < topRow + count + 2) moveBar(bar + 1);
        } else if (key == keys::up) {
            if (bar > topRow + 3) moveBar(bar - 1);
        } else if (key == keys::enter) {
            s.color(lightGrey, black);
            return bar - topRow - 2;
        }
    }
}

std::vector<std::string> paddedItems(std::vector<std::string> items, std::size_t width) {
    // An item longer than width keeps its own length.
    for (auto& item : items) item = fixedField(item, std::max(width, item.size()));
    return items;
}

int askAboutExistingFile(Devices& dev) {
    static const std::vector<std::string> items = paddedItems({" append", " overwrite", " close the file"}, 39);
    return selectFromMenu(dev, "This file contains data of some specimens", items, 3, 16, 1);
}

}  // namespace tevrak
