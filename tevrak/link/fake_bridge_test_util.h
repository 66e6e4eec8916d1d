#pragma once
// For tests: a QMB-5 family bridge scripted on a ScriptedSerialPort, and
// bulk data blocks built word by word.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "tevrak/link/block_transfer.h"
#include "tevrak/link/link.h"
#include "tevrak/link/link_session.h"
#include "tevrak/testing/test_devices.h"

namespace tevrak::link::testing {

inline std::string wordBytes(std::int16_t w) {
    auto u = static_cast<std::uint16_t>(w);
    return std::string{static_cast<char>(u & 0xff), static_cast<char>(u >> 8)};
}

inline std::string wordsBytes(const std::vector<std::int16_t>& words) {
    std::string out;
    for (auto w : words) out += wordBytes(w);
    return out;
}

// The data words of a pure step of `step` counts around `base` in the
// three-block pattern (minus 1..100, plus 101..300, minus 301..400), or in
// the two-block pattern (plus 1..200, minus 201..400).
inline std::vector<std::int16_t> stepWords(int step, int base = 0, bool twoBlock = false) {
    std::vector<std::int16_t> w;
    for (int k = 1; k <= 400; ++k) {
        bool plus = twoBlock ? k <= 200 : (k > 100 && k <= 300);
        int sample = base + (plus ? step / 2 : -(step / 2));
        w.push_back(static_cast<std::int16_t>(sample + blockWord::sampleOffset));
    }
    return w;
}

inline std::string blockBytes(std::int16_t range, const std::vector<std::int16_t>& data) {
    return wordBytes(range) + wordsBytes(data);
}

// Answers each command ("X\r") with the next of its scripted answers; the
// last answer of a command is repeated. A command without answers gets none.
class FakeBridge {
public:
    // Bytes that arrive `delay` seconds after the command.
    struct Piece {
        std::string bytes;
        double delay = 0;
    };
    using Answer = std::vector<Piece>;

    // The answers of a working QMB-5 or QMB-5R: a block of 2000 counts on
    // range 5.
    FakeBridge() {
        answer("R", "** AUTO RANGE       \r\n");
        answer("i", "** COOLING IS OK    \r\n");
        answer("h", "** LEVEL SET        \r\n");
        answer("t", "** READY            \r\n");
        answer("Z", "** END OF ZEROING   \r\n", 2.0);
        answer("B", "** BULK\r\n" + blockBytes(5, stepWords(2000)), 1.0);
    }

    // Replaces the answers of a command by one.
    void answer(const std::string& command, std::string bytes, double delay = 0) {
        answers_[command] = {Answer{Piece{std::move(bytes), delay}}};
    }
    void answerInPieces(const std::string& command, Answer pieces) { answers_[command] = {std::move(pieces)}; }
    // Replaces the answers of a command by a sequence of answers.
    void answers(const std::string& command, std::vector<Answer> list) {
        answers_[command] = std::deque<Answer>(list.begin(), list.end());
    }
    void silent(const std::string& command) { answers_.erase(command); }

    void attach(ScriptedSerialPort& port, FakeClock& clock) {
        port.onWrite = [this, &clock](ScriptedSerialPort& p, std::string_view written) {
            pending_ += written;
            for (std::size_t cr; (cr = pending_.find('\r')) != std::string::npos;) {
                std::string command = pending_.substr(0, cr);
                pending_.erase(0, cr + 1);
                commands.push_back(command);
                times.push_back(clock.now());
                auto it = answers_.find(command);
                if (it == answers_.end() || it->second.empty()) continue;
                Answer a = it->second.front();
                if (it->second.size() > 1) it->second.pop_front();
                for (const auto& piece : a) p.feed(piece.bytes, piece.delay);
            }
        };
    }

    std::vector<std::string> commands;  // as received, without the CR
    std::vector<double> times;          // when each came

private:
    std::map<std::string, std::deque<Answer>> answers_;
    std::string pending_;
};

// dorel.SAV files without a usable calibration factor, which the start of
// a QMB-5 measurement must refuse before it asks the bridge anything, and
// what its screen then says.
struct UnusableSettings {
    const char* name;
    int records;        // written by writeSetting
    bool blankSeventh;  // record 7 there, but blank
    const char* why;
};
inline const UnusableSettings unusableSettingsFiles[] = {
    {"threeRecords", 3, false, "record 7 (calibration factor) is missing"},
    {"blankSeventh", 6, true, "record 7 (calibration factor) holds no number"},
};
inline void writeUnusableSettings(TestDevices& td, const UnusableSettings& c) {
    LinkSession writer(td.devices, ProgramKind::brolix);
    for (int k = 1; k <= c.records; ++k) writeSetting(writer, k, 1.0f, "setting");
    writer.settingsChannel.close();
    if (c.blankSeventh) td.driveC.write("dorel.SAV", td.driveC.read("dorel.SAV") + std::string(48, ' ') + "\r\n");
}
// Whether the screen says `text`, which may be broken between words.
inline bool screenSays(const TestDevices& td, const std::string& text) {
    std::string shown = td.screenText();
    for (char& ch : shown)
        if (ch == '\n') ch = ' ';
    return shown.find(text) != std::string::npos;
}

}  // namespace tevrak::link::testing
