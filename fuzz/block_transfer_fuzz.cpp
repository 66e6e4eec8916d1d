// measureBulkBlock on any bytes after "** BULK": whatever arrives, the
// transfer ends with a reading, an error screen or the no-message screen,
// and never reads outside its block.
#include <cstdint>
#include <string_view>

#include "tevrak/link/link.h"
#include "tevrak/platform/errors.h"
#include "tevrak/testing/test_devices.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tevrak::TestDevices t;
    tevrak::link::LinkSession s(t.devices, tevrak::link::ProgramKind::brolix);
    auto port = std::make_unique<tevrak::ScriptedSerialPort>(t.clock);
    port->feed(std::string_view(reinterpret_cast<const char*>(data), size));
    s.serialChannel = std::move(port);
    s.calibrationFactor = 0.007f;
    t.keyboard.press(tevrak::keys::enter);  // for "< CR > abort program"
    try {
        tevrak::link::measureBulkBlock(s);
    } catch (const tevrak::ProgramEnd&) {
    }
    while (!t.keyboard.empty()) t.keyboard.readKey(0);
    return 0;
}
