#pragma once
// For tests: a program session whose COM1: is a bridge scripted on the fake
// clock.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tevrak/link/fake_bridge_test_util.h"
#include "tevrak/link/link.h"
#include "tevrak/link/settings_file.h"
#include "tevrak/platform/errors.h"

namespace tevrak::link::testing {

// A program session with dorel.SAV, a scripted bridge behind COM1: and a
// record of every screen shown.
struct BridgeLinkRig {
    explicit BridgeLinkRig(ProgramKind kind = ProgramKind::brolix, Instrument model = Instrument::qmb5)
        : s(td.devices, kind) {
        writeSetting(s, 1, 1, "instrument number");
        writeSetting(s, 2, 0, "reserved");
        writeSetting(s, 3, 1, "result factor");
        writeSetting(s, 4, 0, "reserved");
        writeSetting(s, 5, 0, "reserved");
        writeSetting(s, 6, 0, "reserved");
        writeSetting(s, 7, 0.007f, "calibration factor");
        s.settingsChannel.close();
        s.instrument = model;
        s.portName = "COM1:";
        td.serial.opener = [this](std::string_view) {
            auto p = std::make_unique<ScriptedSerialPort>(td.clock);
            port = p.get();
            bridge.attach(*p, td.clock);
            for (const auto& piece : leftOnLine) p->feed(piece.bytes, piece.delay);
            return p;
        };
        td.screen.attach(&history);
    }
    ~BridgeLinkRig() { td.screen.attach(nullptr); }

    // Runs f, which must end the run through abortProgram; a key is there
    // for it (and lets every pause before it pass at once).
    void expectAbort(const std::function<void()>& f) {
        td.keyboard.press(keys::enter);
        try {
            f();
            ADD_FAILURE() << "the run went on";
        } catch (const ProgramEnd& e) {
            EXPECT_EQ(e.status, abortStatus);
        }
        EXPECT_TRUE(td.keyboard.empty()) << "abortProgram waits for one key";
        EXPECT_EQ(s.serialChannel, nullptr);
        EXPECT_FALSE(s.settingsChannel.isOpen());
        EXPECT_FALSE(s.dataChannel.isOpen());
        EXPECT_EQ(td.screen.text(1, 55, 20), "< CR > abort program");
        EXPECT_GE(td.screen.bellCount(), 3);
    }

    std::string row(int r) const {
        std::string t = td.screen.rowText(r);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    }

    TestDevices td;
    LinkSession s;
    FakeBridge bridge;
    std::vector<FakeBridge::Piece> leftOnLine;  // bytes waiting when the port opens
    ScriptedSerialPort* port = nullptr;
    ScreenLog history;
};

}  // namespace tevrak::link::testing
