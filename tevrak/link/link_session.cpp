/*
 * Sets up a session's fixed values and winds up a run. Both ways to end close the serial port and
 * files before they touch the screen, then return the exit status for the shell.
 */
#include "tevrak/link/link_session.h"

#include <nlohmann/json.hpp>

#include "tevrak/console/text_field.h"

namespace tevrak::link {

// Entry 0 is a filler so that a range number is its own index: range 5 gives 1, range 11 gives
// 100.
LinkSession::LinkSession(Devices& devices, ProgramKind kind)
    : dev(devices), program(kind), rangeFactorTable{0, 0.05f, 0.1f, 0.2f, 0.5f, 1, 2, 5, 10, 20, 50, 100} {}

LinkSession::~LinkSession() = default;

void closeAllFiles(LinkSession& s) {
    s.serialChannel.reset();
    s.dataChannel.close();
    // The lock goes only after the data file is closed, so it covers the file for as long as it is
    // open.
    s.dataFileLock.release();
    s.settingsChannel.close();
}

namespace {
// Broken between words: the screen itself would cut a word at column 80.
void writeOnANewLine(Screen& screen, const std::string& text) {
    if (screen.column() > 1) screen.lineBreak();
    for (const std::string& line : linesOfWords(text, Screen::columns)) screen.writeLine(line);
}
}  // namespace

int endOfRun(LinkSession& s, const ProgramEnd& end) {
    closeAllFiles(s);
    if (!end.notice.empty()) writeOnANewLine(s.dev.screen, end.notice);
    return end.status;
}

int stopOnFailure(LinkSession& s, const Failure& failure) {
    closeAllFiles(s);
    s.dev.screen.color(7, 0);
    writeOnANewLine(s.dev.screen, std::string(failure.what()) + " - the program stops; the files are closed.");
    for (const std::string& line : linesOfWords(failure.detail(), Screen::columns))
        if (!line.empty()) s.dev.screen.writeLine(line);
    return 1;
}

}  // namespace tevrak::link
