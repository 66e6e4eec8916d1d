// Windows' serial ports: opened through CreateFileW with the line of a
// bridge model, and the device errors with Windows' own reasons.
// TEVRAK_TEST_COM names a port with a terminal behind it and nothing on
// the line (scripts/windows.sh --test maps one to a pseudo-terminal);
// without it the tests that need one are skipped.
//
// The far end for the waits' contract (serial_port_test.cpp) is
// scripts/far_end.py, listening on the local TCP port that
// TEVRAK_TEST_FAR_END names: a Windows program cannot hold the other end
// of a line itself.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "tevrak/models/bridge_models.h"
#include "tevrak/platform/errors.h"
#include "tevrak/platform/serial_host.h"
#include "tevrak/platform/serial_line_test_util.h"
#include "tevrak/platform/serial_port.h"
#include "tevrak/platform/windows/serial_line.h"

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

std::string hexOf(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string bytesOfHex(const std::string& hex) {
    std::string out;
    for (std::size_t k = 0; k + 1 < hex.size(); k += 2) out += char(std::stoi(hex.substr(k, 2), nullptr, 16));
    return out;
}

// A line of far_end.py's: one connection, one COM port with a
// pseudo-terminal behind it, one command a line.
class HelperFarEnd : public testing::FarEnd {
public:
    explicit HelperFarEnd(SOCKET socket) : socket_(socket) { port_ = line(); }
    ~HelperFarEnd() override { closesocket(socket_); }
    bool ok() const { return port_.rfind("COM", 0) == 0; }

    std::string device() const override { return port_; }
    void send(std::string_view bytes) override { EXPECT_EQ(ask("send " + hexOf(bytes)), "ok"); }
    std::string receive(std::size_t count) override { return bytesOfHex(ask("receive " + std::to_string(count))); }
    void flood() override { EXPECT_EQ(ask("flood"), "ok"); }
    void hangUp() override { EXPECT_EQ(ask("hangup"), "ok"); }

private:
    std::string ask(const std::string& command) {
        const std::lock_guard<std::mutex> one(asking_);
        const std::string out = command + "\n";
        for (std::size_t sent = 0; sent < out.size();) {
            const int n = ::send(socket_, out.data() + sent, int(out.size() - sent), 0);
            if (n <= 0) return "";
            sent += std::size_t(n);
        }
        return line();
    }
    std::string line() {
        std::string got;
        char c;
        while (::recv(socket_, &c, 1, 0) == 1 && c != '\n') got += c;
        return got;
    }

    SOCKET socket_;
    std::string port_;
    std::mutex asking_;
};

}  // namespace

std::unique_ptr<testing::FarEnd> testing::FarEnd::make(std::string& whyNot) {
    const char* helper = std::getenv("TEVRAK_TEST_FAR_END");
    if (!helper || !*helper) {
        whyNot = "no far end of a line (TEVRAK_TEST_FAR_END, set by scripts/windows.sh --test)";
        return nullptr;
    }
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    SOCKET s = started ? ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP) : INVALID_SOCKET;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<u_short>(std::atoi(helper)));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s == INVALID_SOCKET || ::connect(s, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        if (s != INVALID_SOCKET) closesocket(s);
        whyNot = std::string("far_end.py does not answer on port ") + helper;
        return nullptr;
    }
    auto line = std::make_unique<HelperFarEnd>(s);
    if (line->ok()) return line;
    whyNot = "far_end.py gave no port";
    return nullptr;
}

double testing::hostSpinOnHangUpSeconds() { return underWine() ? HostSerialPort::goneCheckSeconds : 0; }

double testing::threadCpuSeconds() {
    FILETIME created, ended, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) return 0;
    auto seconds = [](const FILETIME& t) {
        return double((std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
    };
    return seconds(kernel) + seconds(user);
}

}  // namespace tevrak
