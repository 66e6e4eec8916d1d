#pragma once
// For tests: tivan's context on in-memory devices, with its options set
// from one text of eight codes ("MM1BCNN3").
#include <string>
#include <vector>

#include "tevrak/testing/test_devices.h"
#include "tivan/shell.h"

namespace tivan::testing {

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
