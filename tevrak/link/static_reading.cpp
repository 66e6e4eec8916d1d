// Reading steps of the QMB-4 family and the QMF-5, and tivan's manual ones.
#include "tevrak/link/static_reading.h"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tevrak/console/line_input.h"
#include "tevrak/console/number_text.h"
#include <nlohmann/json.hpp>

#include "tevrak/journal/journal_writer.h"
#include "tevrak/link/link.h"
#include "tevrak/link/link_detail.h"
#include "tevrak/platform/errors.h"
#include "tevrak/platform/serial_item.h"

namespace tevrak::link {

namespace {

const std::string blankRow(79, ' ');

// Both limits are themselves accepted: counts of 1998 and 500 pass, and only those beyond them
// lead to a message.
constexpr float highestCount = 1998.0f;
constexpr float lowestCount = 500.0f;

// The exchange reaches the port through here, so a session without an open channel ends in a
// Failure, not in a null dereference.
SerialPort& channel(LinkSession& s) {
    if (!s.serialChannel) throw Failure("Bad file mode");
    return *s.serialChannel;
}

void clearTopRows(Screen& screen) {
    for (int row = 1; row <= 5; ++row) {
        screen.locate(row, 1);
        screen.write(blankRow);
    }
}

int rowOf(float displayRow) {
    return static_cast<int>(std::lround(displayRow));
}

// Relies on showNoMessageScreen not returning, as there is no item to hand back after it.
std::string itemOrNoMessage(LinkSession& s, double limit) {
    std::optional<std::string> item = readSerialItem(channel(s), Deadline(s.dev.clock, limit));
    if (!item) showNoMessageScreen(s);
    return *item;
}

// Control characters in an answer would garble the notice; show their codes.
std::string shownText(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Where char is signed, a byte of 200 would be -56 and print as such; as unsigned it
        // becomes "<200>", and a carriage return "<13>".
        auto u = static_cast<unsigned char>(c);
        if (u < 32 || u >= 127) {
            out += '<' + std::to_string(u) + '>';
        } else {
            out += c;
        }
    }
    return out;
}

std::string modelName(Instrument model) { return std::string(bridgeModel(model).name); }

// An answer the exchange has no place for: stop cleanly, files closed.
[[noreturn]] void unexpectedAnswer(LinkSession& s, const std::string& item, std::string_view after,
                                   std::string_view expected) {
    std::string notice = modelName(s.instrument) + " answered \"" + shownText(item) + "\" after " +
                         std::string(after) + " where " + std::string(expected) +
                         " was expected; the program stops.";
    closeAllFiles(s);
    throw ProgramEnd{1, notice};
}

void send(LinkSession& s, std::string_view command) {
    channel(s).write(std::string(command) + "\r");
}

// Both programs hold here until the user has answered, so the next measurement does not start
// before the range can be changed. For tivan the text is itself the prompt; brolix writes it on
// row 1 after three bells and waits with an empty prompt.
void rangeMessage(LinkSession& s, std::string_view tivanText, std::string_view brolixText) {
    Screen& screen = s.dev.screen;
    if (s.program == ProgramKind::tivan) {
        screen.locate(3, 2);
        inputText(s.dev, tivanText);
        screen.locate(3, 2);
        screen.write(blankRow);
    } else {
        screen.locate(1, 1);
        screen.writeLine(blankRow);
        for (int i = 0; i < 3; ++i) screen.bell();
        screen.locate(1, 1);
        screen.write(brolixText);
        inputText(s.dev, "");
    }
}

}  // namespace

// Looks the factor up without changing the session, so a value can be tried before it is accepted.
// A number that is not exactly one of 1 to 11, such as 12 or 2.5, gives the factor now in force.
float rangeFactorFor(const LinkSession& s, float rangeNumber) {
    float factor = s.rangeFactor;
    for (int n = 1; n <= 11; ++n) {
        if (rangeNumber == static_cast<float>(n)) factor = s.rangeFactorTable[static_cast<std::size_t>(n)];
    }
    return factor;
}

void takeRangeFactor(LinkSession& s, float rangeNumber) { s.rangeFactor = rangeFactorFor(s, rangeNumber); }

// One pass is "G", any number of "W", then "M", "E", the count and the range. A count outside the
// limits of its range starts the pass again after a message; the loop ends with a usable count,
// with tooStrong, or by a throw.
ReadingOutcome readStaticBridge(LinkSession& s) {
    Screen& screen = s.dev.screen;
    const bool tivan = s.program == ProgramKind::tivan;
    if (!tivan) s.displayRow = static_cast<float>(screen.row());
    // Set outside the loop, so the pairs of repeated measurements add up. The std::get below needs
    // this alternative in place and would throw without it.
    s.lastRaw = journal::PairsRaw{};

    for (;;) {
        if (tivan) {
            clearTopRows(screen);
            screen.locate(1, 1);
            screen.writeLine("Insert Specimen into Measuring Coils after Double Beeping");
        } else {
            screen.locate(1, 1);
            screen.write(blankRow);
            screen.locate(1, 1);
            screen.writeLine("After Beep Insert Specimen/Vessel into Measuring Coils");
        }

        send(s, "G");
        std::string item = itemOrNoMessage(s, staticAnswerLimit);
        // "W" means asking again. Each "G" gets a new time limit, so the number of repeats has no
        // bound of its own.
        while (item == "W") {
            send(s, "G");
            item = itemOrNoMessage(s, staticAnswerLimit);
        }
        if (item != "M") unexpectedAnswer(s, item, "G", "W or M");
        screen.bell();
        screen.bell();

        // No limit here, because the specimen is put in by hand after the two bells.
        item = itemOrNoMessage(s, withoutLimit);
        if (item != "E") unexpectedAnswer(s, item, "M", "E");

        std::string readingText = itemOrNoMessage(s, staticValueLimit);
        std::string rangeText = itemOrNoMessage(s, staticValueLimit);
        // Recorded before the count is judged, so refused measurements are in the raw data as
        // well.
        std::get<journal::PairsRaw>(s.lastRaw).pairs.push_back(
            {journal::journalText(readingText), journal::journalText(rangeText)});
        screen.write(readingText);
        screen.nextZone();
        screen.writeLine(rangeText);

        const float reading = fieldNumber(readingText);
        const float range = fieldNumber(rangeText);

        // Below range 11 another range can still help; on 11 the specimen is too strong. A range
        // above 11 matches neither test: "1E39,12" goes on to the multiplication, and readOnLine
        // refuses the product if it is not finite.
        if (reading > highestCount && range < 11) {
            rangeMessage(s, "reading is too high, change range, press ENTER and re-measure",
                         "reading is too high, change range, press CR and re-measure");
            continue;
        }
        if (reading > highestCount && range == 11) {
            if (tivan) {
                screen.locate(3, 2);
                screen.writeLine("specimen is too strong, cannot be measured");
                pauseSeconds(s.dev, 5);
            } else {
                screen.locate(1, 1);
                screen.writeLine(blankRow);
                for (int i = 0; i < 3; ++i) screen.bell();
                screen.locate(1, 1);
                screen.writeLine("specimen is too strong, cannot be measured");
            }
            // currentReading is not touched on this path.
            return ReadingOutcome::tooStrong;
        }
        // Range 1 has nothing below it, so a count of 300 is taken there but sent back on range 2.
        if (reading < lowestCount && range > 1) {
            rangeMessage(s, "reading is too low, change range, press ENTER and re-measure",
                         "reading is too low, change range, press CR and re-measure");
            continue;
        }

        // The factor must be taken first, as the product uses it: a count of 1200 with a factor of
        // 0.5 gives 600.
        takeRangeFactor(s, range);
        s.currentReading = s.rangeFactor * reading;
        // Only brolix saved its row on entry, so only its cursor is put back; tivan's stays below
        // the printed values.
        if (!tivan) {
            screen.locate(1, 1);
            screen.write(blankRow);
            screen.locate(rowOf(s.displayRow), 1);
        }
        return ReadingOutcome::normal;
    }
}

// Sends no command: it prompts, beeps after a second and waits without limit for the one item the
// bridge sends.
ReadingOutcome readMiniBridge(LinkSession& s) {
    Screen& screen = s.dev.screen;
    const bool tivan = s.program == ProgramKind::tivan;
    s.displayRow = static_cast<float>(screen.row());

    screen.locate(1, 1);
    if (tivan) {
        screen.writeLine(blankRow);
    } else {
        screen.write(blankRow);
    }
    screen.locate(1, 1);
    if (tivan) {
        screen.write(s.measurementLabel + "After Beep Insert Specimen/Holder into Measuring Coil");
    } else {
        screen.write("After Beep Insert Specimen/Vessel into Measuring Coil");
    }
    pauseSeconds(s.dev, 1);
    screen.bell();

    std::string item = itemOrNoMessage(s, withoutLimit);
    s.lastRaw = journal::ItemRaw{journal::journalText(item)};
    // Converts to units of E-6. "1E31" becomes 1E37, but "-1E33" would be -1E39, beyond a float,
    // and turns into minus infinity, which readOnLine then refuses.
    s.currentReading = fieldNumber(item) * 1000000.0f;

    screen.locate(1, 1);
    screen.write(blankRow);
    screen.locate(2, 1);
    screen.write(blankRow);
    screen.locate(rowOf(s.displayRow), 1);
    return ReadingOutcome::normal;
}

void enterTotalSusceptibility(LinkSession& s, const ReadingCheck& check) {
    clearTopRows(s.dev.screen);
    s.dev.screen.locate(1, 1);
    // The test goes along with the prompt, so a typed value is judged before it reaches
    // currentReading.
    s.currentReading = inputNumber(
        s.dev, "(Total) Susceptibility (in E-6)", [&](float reading) { return usableReading(reading, check); },
        &s.typedAnswer);
}

void enterRangeAndReading(LinkSession& s, const ReadingCheck& check) {
    clearTopRows(s.dev.screen);
    s.dev.screen.locate(1, 1);
    std::vector<float> values = inputNumbers(s.dev, "Range Number, Data Reading", 2, [&](const std::vector<float>& v) {
        // Uses rangeFactorFor, not takeRangeFactor, so that trying a pair leaves the session's
        // factor alone. An unknown range number is judged with the factor in force, the same one
        // the lines below then use.
        return usableReading(rangeFactorFor(s, v[0]) * v[1], check);
    }, &s.typedAnswer);
    // Only the accepted pair changes the factor, and it must do so before the product is formed.
    takeRangeFactor(s, values[0]);
    s.currentReading = s.rangeFactor * values[1];
}

}  // namespace tevrak::link
