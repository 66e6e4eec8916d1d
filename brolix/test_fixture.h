#pragma once
// Test-only: brolix's context over in-memory devices, with helpers that
// write and read .SUS files on drive C.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "brolix/program_state.h"
#include "brolix/shell.h"
#include "brolix/sus_file.h"
#include "tevrak/platform/errors.h"
#include "tevrak/testing/test_devices.h"

namespace brolix::testing {


// A header record as the file holds it, nominal volume "10" or "65".
inline std::string headerBytes(const std::string& volume = "10") {
    return "Specimen      Mass      Volume    Total s.  Bulk s.   Mass s. " + volume + "\r\n";
}

// A specimen record from its field texts, each padded to its width.
inline std::string specimenBytes(const std::string& name, const std::string& mass, const std::string& volume,
                                 const std::string& total, const std::string& bulk = "0",
                                 const std::string& massSusceptibility = "0") {
    auto pad = [](std::string s, std::size_t w) {
        s.resize(w, ' ');
        return s;
    };
    return pad(name, 14) + pad(mass, 10) + pad(volume, 10) + pad(total, 10) + pad(bulk, 10) +
           pad(massSusceptibility, 10) + "\r\n";
}

// A file of a header and `count` measured specimens S1, S2, ... with the
// totals 1, 2, ...
inline std::string measuredFile(int count, const std::string& volume = "10") {
    std::string bytes = headerBytes(volume);
    for (int i = 1; i <= count; ++i) bytes += specimenBytes("S" + std::to_string(i), "0", "0", " " + std::to_string(i));
    return bytes;
}

class BrolixTest : public ::testing::Test {
protected:
    tevrak::TestDevices t;
    ProgramState st{t.devices};

    void type(const std::string& answer) { t.keyboard.answer(answer); }
    void press(const tevrak::Key& k) { t.keyboard.press(k); }
    void writeFile(const std::string& relative, const std::string& bytes) { t.driveC.write(relative, bytes); }
    std::string file(const std::string& relative) const { return t.driveC.read(relative); }

    // The keys of the file step for a new or existing file (items 1 and 2).
    void answerFileStep(const std::string& name, const std::string& path = "") {
        type(name);
        type(path);
    }
};

}  // namespace brolix::testing
