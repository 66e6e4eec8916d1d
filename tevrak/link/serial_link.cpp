// The serial channel, the first contact with a QMB-5 family bridge, the
// shared timing and sound operations and the screens that end a run.
#include <string>

#include "tevrak/console/text_field.h"
#include "tevrak/link/journal_step.h"
#include "tevrak/link/link.h"
#include "tevrak/link/link_detail.h"
#include "tevrak/link/settings_file.h"
#include "tevrak/platform/errors.h"
#include "tevrak/platform/host_settings.h"

namespace tevrak::link {

namespace {

// Bounds what collectSerialLine keeps of one line. Bytes past it are still read from the port but
// dropped; only the closing newline is added regardless, so a result can be 4097 bytes long.
constexpr std::size_t maxSerialLine = 4096;

// Exactly 17 characters, blanks included: firstContact cuts the answer to 17 before comparing, so
// a prefix of another length could never match unless that cut changes with it.
const std::string firstContactPrefix = "** AUTO RANGE    ";
// Limits two waits in turn: the wait for the line to fall quiet and the wait for the answer to
// "R".
constexpr double firstContactSeconds = 3.0;

// The port digit of "COM1:".
std::string portDigit(const LinkSession& s) { return s.portName.size() > 3 ? s.portName.substr(3, 1) : ""; }

// portName without its colon: "COM1".
std::string portWithoutColon(const LinkSession& s) {
    return s.portName.empty() ? s.portName : s.portName.substr(0, s.portName.size() - 1);
}

}  // namespace

// ---- channel and timing ----

std::string serialParameters(Instrument model) { return std::string(bridgeModel(model).lineSettings); }

// The old channel goes first: the assignment alone would open the new port while the old one is
// still held, which matters when both are the same device. If the open throws, serialChannel stays
// null.
void openSerialChannel(LinkSession& s, Instrument model) {
    s.serialChannel.reset();
    s.serialChannel = s.dev.serialPorts.open(s.portName + serialParameters(model));
}

// Turns a failed open into text on the screen and a ReturnToTop, so the Failure itself does not
// reach the caller. The wording differs between the programs only in its blanks. startBridgeLink
// uses the plain openSerialChannel instead, where the Failure goes on up.
void openSerialChannelTrapped(LinkSession& s, Instrument model) {
    try {
        openSerialChannel(s, model);
    } catch (const Failure& failure) {
        Screen& sc = s.dev.screen;
        if (s.program == ProgramKind::tivan) {
            sc.writeLine("####  RS-232 COMMUNICATION ERROR");
            sc.writeLine("Current communication port : " + portWithoutColon(s));
        } else {
            sc.writeLine("####  RS-232  COMMUNICATION  ERROR");
            sc.writeLine("Current communication  port : " + portWithoutColon(s));
        }
        sc.writeLine("Check serial channel connection");
        sc.writeLine("Switch off and on the instrument and run the program again");
        // Which host device the port is and why it failed.
        for (const std::string& line : linesOfWords(failure.detail(), Screen::columns))
            if (!line.empty()) sc.writeLine(line);
        throw ReturnToTop{};
    }
}

// The bytes are counted before the deadline is looked at, so input that is already there counts
// even when the limit has passed. What waitForBytes reports is not used; the loop counts again
// after it.
bool awaitSerialBytes(LinkSession& s, std::size_t count, const Deadline& deadline) {
    SerialPort& port = *s.serialChannel;
    for (;;) {
        if (port.bytesWaiting() >= count) return true;
        if (deadline.passed()) return false;
        port.waitForBytes(count, deadline.remainingPastIt());
    }
}

// Takes one byte at a time so that whatever follows the newline stays in the port for the next
// read. The line is returned with its newline; at the deadline nullopt is returned and the bytes
// collected so far are lost.
std::optional<std::string> collectSerialLine(LinkSession& s, const Deadline& deadline) {
    SerialPort& port = *s.serialChannel;
    std::string line;
    for (;;) {
        if (port.bytesWaiting() > 0) {
            // A line that never ends keeps only its start, as an item does.
            const std::string byte = port.read(1);
            if (byte == "\n" || line.size() < maxSerialLine) line += byte;
            if (byte == "\n") return line;
            // While bytes keep coming awaitSerialBytes is not reached, so the deadline has to be
            // checked here too; without this a stream with no newline would hold the loop forever.
            if (deadline.passed()) return std::nullopt;
        } else if (!awaitSerialBytes(s, 1, deadline)) {
            return std::nullopt;
        }
    }
}

// Drops input until the line has been quiet for 0.1 s, counted from the call or from the last
// bytes dropped. A silent line therefore costs 0.1 s; with a limit of 3, a device sending a byte
// every 0.05 s gives false after 3 s.
bool flushSerialInput(LinkSession& s, double limitSeconds) {
    SerialPort& port = *s.serialChannel;
    const Deadline giveUp(s.dev.clock, limitSeconds);
    double quietSince = s.dev.clock.now();
    for (;;) {
        if (port.bytesWaiting() > 0) {
            while (port.bytesWaiting() > 0 && !giveUp.passed()) port.read(port.bytesWaiting());
            if (giveUp.passed()) return false;
            quietSince = s.dev.clock.now();
        }
        if (!awaitSerialBytes(s, 1, Deadline(s.dev.clock, quietSince, 0.1))) return true;
    }
}

void waitSeconds(LinkSession& s, float seconds) { tevrak::waitSeconds(s.dev, seconds); }

void alarmBeeps(LinkSession& s) {
    s.dev.screen.bell();
    pauseSeconds(s.dev, 1);
    s.dev.screen.bell();
    pauseSeconds(s.dev, 1);
    s.dev.screen.bell();
}

// Does not return: it ends in a ProgramEnd, and callers build on that. The files are closed before
// the key is awaited, so they do not stay open while the prompt stands unanswered.
void abortProgram(LinkSession& s) {
    journalStepCutShort(s);
    closeAllFiles(s);
    s.dev.screen.locate(1, 55);
    s.dev.screen.write("< CR > abort program");
    s.dev.keyboard.waitKey();
    throw ProgramEnd{abortStatus, {}};
}

// ---- the screens that end a run ----

void showMissingFileScreen(LinkSession& s) {
    Screen& sc = s.dev.screen;
    sc.clear();
    sc.color(23, 0);
    sc.writeLine("####  MISSING FILE  DOREL.SAV");
    sc.color(7);
    alarmBeeps(s);
    abortProgram(s);
}

// The caller passes the reason in `why`; usedSetting goes on after its checks as if the record
// were good, so this must not return either.
void showDamagedSettingsScreen(LinkSession& s, const std::string& why) {
    Screen& sc = s.dev.screen;
    sc.clear();
    sc.color(23, 0);
    sc.writeLine("####  DAMAGED FILE  DOREL.SAV");
    sc.color(7);
    // Which file on the host, like the device lines of the ports.
    std::string file = s.settingsFileName;
    if (auto host = s.dev.files.find(s.settingsFileName)) file += " (" + host->string() + ")";
    for (const std::string& line : linesOfWords(file + ": " + why, Screen::columns)) sc.writeLine(line);
    alarmBeeps(s);
    abortProgram(s);
}

void showFirstContactErrorScreen(LinkSession& s) {
    Screen& sc = s.dev.screen;
    sc.clear();
    sc.color(15);
    sc.writeLine("####  RS-232  COMMUNICATION  ERROR");
    alarmBeeps(s);
    // For "COM1:" tivan shows "port : COM1" and the other program "port :COM1:".
    if (s.program == ProgramKind::tivan)
        sc.writeLine("Current communication  port : COM" + portDigit(s));
    else
        sc.writeLine("Current communication  port :" + s.portName);
    sc.writeLine();
    sc.color(15);
    sc.writeLine("Check serial channel connection");
    sc.writeLine("Switch off and on the QMB-5 and run program again");
    // The port opened: which host device it is and what maps it there.
    if (const std::string device = s.serialChannel ? s.serialChannel->hostDevice() : ""; !device.empty()) {
        const std::string port = portWithoutColon(s);
        for (const std::string& line :
             linesOfWords(port + ": is " + device + " (" + settingSource(port) + ")", Screen::columns))
            sc.writeLine(line);
    }
    sc.color(7);
    abortProgram(s);
}

// Writes from row 2 down without clearing the screen first, unlike the other screens here.
void showUnexpectedMessageScreen(LinkSession& s, const std::string& kept) {
    Screen& sc = s.dev.screen;
    sc.locate(2, 1);
    sc.write("Unexpected message : ");
    sc.color(23, 0);
    sc.writeLine(kept);
    sc.color(15);
    sc.writeLine();
    sc.write("Switch off and on QMB-5 and run program again");
    alarmBeeps(s);
    pauseSeconds(s.dev, 3);
    sc.color(7);
    abortProgram(s);
}

// ---- start of a QMB-5 family measurement ----

namespace {

// dorel.SAV must be there and hold something; opening it never creates it.
bool settingsFilePresent(LinkSession& s) {
    // A file that cannot be opened or read counts as missing, like an empty one or one whose first
    // record is all blanks. The value and item read are thrown away; whether the factors are
    // usable is left to loadInstrumentSettings.
    try {
        if (!s.dev.files.find(s.settingsFileName)) return false;
        openSettings(s, RandomFile::Access::readOnly);
        if (s.settingsChannel.lengthBytes() <= 0) return false;
        float value = 0;
        std::string item;
        return SettingRecord::readNumberAndItem(s.settingsChannel.readRecord(1), &value, &item);
    } catch (const Failure&) {
        return false;
    }
}

// Both error screens throw, which is why `line` can be used unchecked after the first. An answer
// shorter than 17 characters is kept whole and cannot match.
void firstContact(LinkSession& s) {
    s.serialChannel->write("R\r");
    std::optional<std::string> line = collectSerialLine(s, Deadline(s.dev.clock, firstContactSeconds));
    if (!line) showFirstContactErrorScreen(s);
    std::string kept = line->substr(0, 17);
    if (kept != firstContactPrefix) showUnexpectedMessageScreen(s, kept);
}

}  // namespace

// The settings come before the port, so a missing or damaged file ends the run with no port
// opened. The flush comes before "R" is sent, so that leftover bytes are not taken for the answer
// to it.
void startBridgeLink(LinkSession& s) {
    s.dev.screen.clear();
    if (!settingsFilePresent(s)) showMissingFileScreen(s);
    loadInstrumentSettings(s);
    // A model outside the QMB-5 family is opened with the line settings of the QMB-5.
    openSerialChannel(s, bridgeModel(s.instrument).family == BridgeFamily::qmb5 ? s.instrument : Instrument::qmb5);
    // A line that never falls quiet (another device, a stream) gets no longer
    // than the first contact itself would.
    if (!flushSerialInput(s, firstContactSeconds)) showFirstContactErrorScreen(s);
    firstContact(s);
    s.dev.screen.locate(3, 1);
    identifyAndZero(s);
}

}  // namespace tevrak::link
