#pragma once
// For tests: tivan's context on in-memory devices, with its options set
// from one text of eight codes ("MM1BCNN3").
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "tevrak/testing/test_devices.h"
#include "tivan/shell.h"

namespace tivan::testing {

// The caption lines of .SU1 and .SU3 files as a screen or printout shows
// them; the file's record adds CR LF.
inline const std::string title1 = "Specimen      T V/M       State   Susc      ";
inline const std::string title3 = "Specimen      T V/M       State   Mean      Susc1     Susc2     Susc3     ";
inline const std::string title1Record = title1 + "\r\n";
inline const std::string title3Record = title3 + "\r\n";

// A QMB-4 that answers each "G" with the next of its readings (reading,range).
struct ScriptedQmb4 {
    std::deque<std::string> readings;
    int gCount = 0;
    void attach(tevrak::ScriptedSerialPort& port) {
        port.onWrite = [this](tevrak::ScriptedSerialPort& p, std::string_view written) {
            if (written != "G\r") return;
            ++gCount;
            if (readings.empty()) return;
            p.feed("M\r\nE\r\n" + readings.front() + "\r\n");
            readings.pop_front();
        };
    }
};

inline std::string crlfLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

struct TivanBench {
    tevrak::TestDevices t;
    Context cx{t.devices};

    // tivan.sav holding the eight codes.
    void saveOptionsFile(const std::string& codes) {
        std::vector<std::string> lines;
        for (char c : codes) lines.emplace_back(1, c);
        t.driveC.write("tivan.sav", crlfLines(lines));
    }

    // The codes as the form would leave them, checked and decoded.
    bool useOptions(const std::string& codes) {
        for (int option = 1; option <= 8; ++option) cx.options[option] = std::string(1, codes[option - 1]);
        return !checkMeasurementOptions(cx);
    }

    void answers(const std::vector<std::string>& lines) {
        for (const auto& l : lines) t.keyboard.answer(l);
    }

    std::string file(const std::string& name) const { return t.driveC.read(name); }
    std::string row(int r) const {
        std::string text = t.screen.rowText(r);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }
};

}  // namespace tivan::testing
