// Windows' serial ports: opened through CreateFileW with the line of a
// bridge model, waits on the deadline, and the device errors with
// Windows' own reasons. TEVRAK_TEST_COM names a port with a terminal
// behind it and nothing on the line (scripts/windows.sh --test maps one
// to a pseudo-terminal); without it the tests that need one are skipped.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "tevrak/models/bridge_models.h"
#include "tevrak/platform/errors.h"
#include "tevrak/platform/serial_host.h"
#include "tevrak/platform/serial_windows.h"

namespace tevrak {
namespace {

std::string failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Failure& e) {
        return std::string(e.what()) + " | " + e.detail();
    }
    return "no failure";
}

std::string testPort() {
    const char* p = std::getenv("TEVRAK_TEST_COM");
    return p ? p : "";
}

TEST(WindowsSerialNames, PortNamesTakeTheDeviceForm) {
    EXPECT_EQ(windowsPortPath("COM7"), "\\\\.\\COM7");
    EXPECT_EQ(windowsPortPath("COM12"), "\\\\.\\COM12");
    EXPECT_EQ(windowsPortPath("\\\\.\\COM3"), "\\\\.\\COM3");
    EXPECT_EQ(defaultSerialDevice(1), "COM1");
    EXPECT_EQ(defaultSerialDevice(2), "COM2");
}

TEST(WindowsSerialErrors, APortThatIsNotThereIsNamedWithWindowsReason) {
    MonotonicClock clock;
    HostSerialPorts ports({{1, "COM42"}}, clock);
    const std::string got = failureOf([&] { ports.open("COM1:  9600, N, 8, 1,"); });
    EXPECT_EQ(got.rfind("Device unavailable | COM1: (COM42): ", 0), 0u) << got;
    EXPECT_NE(got.find("Device Manager"), std::string::npos) << got;
}

class WindowsSerialLine : public ::testing::Test {
protected:
    void SetUp() override {
        if (testPort().empty()) GTEST_SKIP() << "no port with a terminal behind it (TEVRAK_TEST_COM)";
    }
    MonotonicClock clock;
};

// Every model's line can be set, as its row of the table gives it.
TEST_F(WindowsSerialLine, EachModelsLineIsSet) {
    HostSerialPorts ports({{1, testPort()}}, clock);
    for (const auto& model : bridgeModels) {
        SCOPED_TRACE(model.name);
        std::string text = "COM1:" + std::string(model.lineSettings);
        EXPECT_EQ(failureOf([&] { ports.open(text); }), "no failure");
    }
}

TEST_F(WindowsSerialLine, ASilentLineIsWaitedForToTheLimitAndNoLonger) {
    HostSerialPorts ports({{1, testPort()}}, clock);
    auto port = ports.open("COM1:  9600, N, 8, 1,");
    EXPECT_EQ(port->bytesWaiting(), 0u);
    const double start = clock.now();
    EXPECT_FALSE(port->waitForBytes(1, 0.3));
    const double waited = clock.now() - start;
    EXPECT_GE(waited, 0.29);
    EXPECT_LT(waited, 3.0);
    EXPECT_EQ(port->read(10), "");
    EXPECT_FALSE(port->gone());
    port->write("R\r");  // taken by the line, though nobody reads it
}

// Windows keeps a COM port to the program that opened it; wine, whose ports
// are devices of the host, lets a second open through.
bool underWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

TEST_F(WindowsSerialLine, APortAnotherProgramHasIsRefusedWithWindowsReason) {
    if (underWine()) GTEST_SKIP() << "wine does not keep a COM port to one program";
    HostSerialPorts ports({{1, testPort()}}, clock);
    auto first = ports.open("COM1:  9600, N, 8, 1,");
    const std::string got = failureOf([&] { ports.open("COM1:  9600, N, 8, 1,"); });
    EXPECT_EQ(got.rfind("Device unavailable | COM1: (" + testPort() + "): ", 0), 0u) << got;
    EXPECT_NE(got.find("(another program has the port)"), std::string::npos) << got;
}

}  // namespace
}  // namespace tevrak
