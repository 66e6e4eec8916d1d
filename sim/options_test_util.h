#pragma once
// Test-only: what the tests of bridgesim's options and of the program share.
#include <string>
#include <vector>

#include "sim/options.h"
#include "tevrak/testing/test_devices.h"

namespace tevrak::sim::testing {

// What parseOptions says of the arguments: its fault, or "(accepted)".
inline std::string errorOf(const std::vector<std::string>& args) {
    try {
        parseOptions(args);
    } catch (const OptionError& e) {
        return e.what();
    }
    return "(accepted)";
}

// A journal in a folder of the test's own.
struct Journals {
    std::string write(const std::string& name, const std::string& text) const {
        folder.write(name, text);
        return (folder.path() / name).string();
    }
    TempFolder folder;
};

inline const std::string tornLine = R"({"time":"2026-12-25T09:14:02.118+01:00","program":"bri)";

}  // namespace tevrak::sim::testing
