// The command and reply exchange of the QMB-5 family: commands, reply lines
// and their classes, zeroing and its recovery, and the bulk reading step.
#include <string>
#include <string_view>

#include "tevrak/journal/journal_lines.h"
#include "tevrak/link/journal_step.h"
#include "tevrak/link/link.h"
#include "tevrak/link/link_detail.h"
#include "tevrak/platform/errors.h"

namespace tevrak::link {

namespace {

std::string withoutTrailingBlanks(std::string t) {
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

void blanks(Screen& sc, int row, int count) {
    sc.locate(row, 1);
    sc.write(std::string(count, ' '));
}

// The old PC's tone held the program for its length, and the recovery's
// timing counts on it; the terminal's bell that stands for it takes none.
void zeroingTone(LinkSession& s) {
    constexpr double ticks = 10;
    s.dev.screen.tone(1000, ticks);
    tevrak::waitSeconds(s.dev, ticks / Screen::ticksPerSecond);
}

// "E7 ZEROING ERROR": tones, a second zeroing and, when it ends well, the
// "B" exchange the bridge expects after it. True when it ended well.
bool recoverFromZeroingError(LinkSession& s) {
    Screen& sc = s.dev.screen;
    sc.locate(1, 1);
    sc.color(15);
    sc.write(s.replyText + "   --> Some Disturbing");
    sc.color(7);
    zeroingTone(s);
    waitSeconds(s, 1.0f);
    zeroingTone(s);
    waitSeconds(s, 1.0f);
    zeroingTone(s);

    s.serialChannel->write("Z\r");
    s.replyTimeout = 15;
    readReplyLine(s);
    std::string kept = s.replyLine.substr(0, 17);
    sc.locate(1, 1);
    sc.write(kept + std::string(60, ' '));
    if (kept != "** END OF ZEROING") return false;
    pauseSeconds(s.dev, 1);
    blanks(sc, 1, 70);
    sendCommand(s, "B");
    return true;
}

}  // namespace

void sendCommand(LinkSession& s, const std::string& letter) {
    Screen& sc = s.dev.screen;
    const int row = sc.row(), column = sc.column();
    s.replyTimeout = (letter == "B" || letter == "Z") ? 20.0f : 15.0f;
    // A line that never falls quiet is a bridge that gives no reply.
    if (!flushSerialInput(s, s.replyTimeout)) showNoMessageScreen(s);
    s.serialChannel->write(letter + "\r");
    readReplyLine(s);
    checkReply(s);
    sc.locate(row, column);
}

void readReplyLine(LinkSession& s) {
    s.replyLine.clear();
    std::optional<std::string> line = collectSerialLine(s, Deadline(s.dev.clock, s.replyTimeout));
    if (!line) showNoMessageScreen(s);
    // Without its CR LF; a lone line feed leaves an empty line.
    s.replyLine = line->size() >= 2 ? line->substr(0, line->size() - 2) : std::string();
}

void checkReply(LinkSession& s) {
    s.replyText = withoutTrailingBlanks(s.replyLine);
    if (s.statusMessageList.find(s.replyText) != std::string::npos) return;
    if (!s.replyText.empty() && s.replyText[0] == 'E') {
        if (s.replyText == "E7 ZEROING ERROR" && recoverFromZeroingError(s)) return;
        showErrorMessageScreen(s);
    }
    if (s.replyText == "** BULK") {
        s.dev.screen.locate(1, 1);
        s.dev.screen.write("** BULK" + std::string(20, ' '));
        BulkMeasurement m = measureBulkBlock(s);
        s.bulkReading = m.susceptibility;
        s.bulkState = m.status == 0 ? BulkState::measured : BulkState::failed;
        return;
    }
    showIllegalMessageScreen(s);
}

void identifyAndZero(LinkSession& s) {
    Screen& sc = s.dev.screen;
    if (s.instrument == Instrument::qmb5r) {
        sendCommand(s, "i");
        sc.writeLine(s.replyLine);
    } else {
        sendCommand(s, "h");
        sc.writeLine(s.replyLine);
        sendCommand(s, "t");
        sc.writeLine(s.replyLine);
    }
    sendCommand(s, "R");
    sc.writeLine(s.replyLine);
    const int zeroRow = sc.row();
    pauseSeconds(s.dev, 1);
    sc.write("Zeroing of QMB-5 in progress ...         (timeout 20 s)");
    pauseSeconds(s.dev, 1);
    sendCommand(s, "Z");
    sc.locate(zeroRow, 1);
    sc.writeLine(s.replyLine + std::string(50, ' '));
    pauseSeconds(s.dev, 1);
    sc.clear();
}

ReadingOutcome readBulkBridge(LinkSession& s) {
    Screen& sc = s.dev.screen;
    const bool brolix = s.program == ProgramKind::brolix;
    if (brolix) {
        s.displayRow = static_cast<float>(sc.row());
        blanks(sc, 1, 79);
        blanks(sc, 2, 79);
    } else {
        blanks(sc, 1, 79);
    }
    sc.locate(1, 1);
    sc.write("Zeroing in progress ...");
    s.bulkState = BulkState::none;
    // Until a block comes: the journal still says what was in use.
    journal::BlockRaw none;
    none.calibration = s.calibrationFactor;
    none.resultFactor = s.resultFactor;
    s.lastRaw = std::move(none);
    sendCommand(s, "B");
    if (s.bulkState != BulkState::measured) {
        // The bridge said why on row 1; leave it there and store nothing.
        sc.locate(brolix ? static_cast<int>(s.displayRow) : 2, 1);
        return ReadingOutcome::noReading;
    }
    s.currentReading = s.bulkReading * 1000000.0f;
    if (brolix) {
        blanks(sc, 1, 79);
        blanks(sc, 2, 79);
        sc.locate(static_cast<int>(s.displayRow), 1);
    } else {
        sc.locate(1, 1);
        sc.writeLine(std::string(79, ' '));
    }
    return ReadingOutcome::normal;
}

// ---- the screens ----

namespace {

// A reply too long for the screen would scroll the screen's own lines away:
// what is shown of it stops where it would leave `rows` rows, written from
// `column` of the first.
std::string_view cutToRows(std::string_view text, int column, int rows) {
    int row = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (++row > rows) return text.substr(0, i);
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            column = 1;
        } else if (c != '\a') {
            if (column > Screen::columns) {
                if (++row > rows) return text.substr(0, i);
                column = 1;
            }
            ++column;
        }
    }
    return text;
}

}  // namespace

void showNoMessageScreen(LinkSession& s) {
    journalStepCutShort(s);
    Screen& sc = s.dev.screen;
    sc.clear();
    sc.locate(1, 1);
    sc.color(15);
    sc.writeLine("No message received");
    sc.write("F A T A L  E R R O R ");
    sc.color(7);
    alarmBeeps(s);
    abortProgram(s);
}

void showErrorMessageScreen(LinkSession& s) {
    journalStepCutShort(s);
    Screen& sc = s.dev.screen;
    sc.locate(1, 1);
    sc.write(cutToRows(s.replyText, 1, Screen::scrollBottom));
    alarmBeeps(s);
    sc.color(15);
    abortProgram(s);
}

void showIllegalMessageScreen(LinkSession& s) {
    journalStepCutShort(s);
    Screen& sc = s.dev.screen;
    sc.locate(1, 1);
    sc.color(15);
    const std::string lead = "Illegal message : ";
    // The last row that does not scroll is for the line after it.
    sc.writeLine(lead +
                 std::string(cutToRows(s.replyLine, static_cast<int>(lead.size()) + 1, Screen::scrollBottom - 1)));
    sc.write("F A T A L  E R R O R ");
    sc.color(7);
    alarmBeeps(s);
    abortProgram(s);
}

}  // namespace tevrak::link
