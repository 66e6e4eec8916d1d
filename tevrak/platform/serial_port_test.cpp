// What every host's serial port must do on a real line: bytes pass
// unchanged, a silent line ends a wait at its limit, bytes that come end
// it, a flood is bounded, a device that goes away ends a wait as gone, and
// no wait spins. The far end of the line is the host's own
// (serial_line_test_util.h).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "tevrak/platform/serial_host.h"
#include "tevrak/platform/serial_line_test_util.h"
#include "tevrak/platform/serial_port.h"
#include "tevrak/testing/test_devices.h"

namespace tevrak {
namespace {

using testing::FarEnd;
using testing::threadCpuSeconds;

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string floodStream(std::size_t from, std::size_t count) {
    std::string out(count, '\0');
    for (std::size_t k = 0; k < count; ++k) out[k] = FarEnd::floodByte(from + k);
    return out;
}

std::unique_ptr<SerialPort> openOn(FarEnd& peer, Clock& clock, const char* text = "COM1:1200,N,8,1",
                                   double silentWatchSeconds = -1) {
    HostSerialPorts ports({{1, peer.device()}}, clock);
    ports.silentWatchSeconds = silentWatchSeconds;
    return ports.open(text);
}

// Each test on a line of its own; skipped where the host has no far end.
class SerialWaits : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        peer = FarEnd::make(why);
        if (!peer) GTEST_SKIP() << why;
    }
    // A line of its own for one case of a table.
    std::unique_ptr<FarEnd> anotherLine() {
        std::string why;
        auto line = FarEnd::make(why);
        EXPECT_TRUE(line) << why;
        return line;
    }
    std::unique_ptr<SerialPort> open(const char* text = "COM1:1200,N,8,1") { return openOn(*peer, clock, text); }
    std::unique_ptr<FarEnd> peer;
    MonotonicClock clock;
};

TEST_F(SerialWaits, BytesPassUnchangedBothWays) {
    auto port = open("COM1:  4800, N, 8, 1, RB4096,CS,DS,");
    std::string all;
    for (int b = 0; b < 256; ++b) all += char(b);
    peer->send(all);
    ASSERT_TRUE(port->waitForBytes(256, 5.0));
    EXPECT_EQ(port->bytesWaiting(), 256u);
    EXPECT_EQ(port->read(10), all.substr(0, 10));
    EXPECT_EQ(port->read(1000), all.substr(10));
    EXPECT_EQ(port->bytesWaiting(), 0u);
    EXPECT_EQ(port->read(5), "");  // never blocks

    port->write("R\r");
    port->write(all);
    EXPECT_EQ(peer->receive(2 + 256), "R\r" + all);
    EXPECT_FALSE(port->gone());
}

TEST_F(SerialWaits, WaitEndsAtItsLimitAndCostsNoCpu) {
    auto port = open();
    peer->send("x");
    ASSERT_TRUE(port->waitForBytes(1, 5.0));
    double cpu0 = threadCpuSeconds(), t0 = wallSeconds();
    EXPECT_FALSE(port->waitForBytes(2, 0.4));
    double waited = wallSeconds() - t0, cpu = threadCpuSeconds() - cpu0;
    EXPECT_GE(waited, 0.4);
    EXPECT_LT(waited, 0.4 + 0.5) << "slept past the limit";
    EXPECT_LT(cpu, 0.05) << "the wait spun";
    EXPECT_EQ(port->bytesWaiting(), 1u);
    EXPECT_FALSE(port->gone());
}

TEST_F(SerialWaits, WaitReturnsWhenTheBytesCome) {
    auto port = open();
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        peer->send("ab");
    });
    double t0 = wallSeconds();
    EXPECT_TRUE(port->waitForBytes(2, 30.0));
    EXPECT_LT(wallSeconds() - t0, 20.0);
    late.join();
    EXPECT_EQ(port->read(2), "ab");
}

// The host's timed read ends with the first byte, not at its time, whatever
// room it is given: a bridge's reply is taken as it comes.
TEST_F(SerialWaits, TheHostsTimedReadEndsWithTheFirstByte) {
    PortHost host(peer->device(), parseDeviceText("COM1:1200,N,8,1"));
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        peer->send("ab");
    });
    char got[portBufferBytes];
    const double t0 = wallSeconds();
    const std::size_t n = host.receive(got, sizeof got, 10.0);
    const double waited = wallSeconds() - t0;
    late.join();
    ASSERT_GE(n, 1u);
    EXPECT_LT(waited, 5.0) << "the read waited for its room to fill";
    EXPECT_EQ(std::string(got, n), std::string("ab", n));
}

TEST_F(SerialWaits, AHungUpLineIsSilentAndDoesNotSpin) {
    auto port = open();
    peer->send("ok");
    ASSERT_TRUE(port->waitForBytes(2, 5.0));
    peer->hangUp();
    double cpu0 = threadCpuSeconds(), t0 = wallSeconds();
    EXPECT_FALSE(port->waitForBytes(3, 0.3));
    EXPECT_GE(wallSeconds() - t0, 0.3);
    EXPECT_LT(threadCpuSeconds() - cpu0, 0.05) << "the wait spun";
    EXPECT_EQ(port->read(5), "ok");  // what came before the hang-up stays readable
    port->write("Z\r");               // dropped, no error
    EXPECT_EQ(port->bytesWaiting(), 0u);
    EXPECT_TRUE(port->gone());
}

TEST_F(SerialWaits, AFloodKeepsTheOldestBytesAndAWaitForMoreEndsAtItsLimit) {
    auto port = open("COM1:  4800, N, 8, 1, RB4096,CS,DS,");
    peer->flood();
    const std::size_t full = HostSerialPort::receiveBufferBytes;
    ASSERT_TRUE(port->waitForBytes(full, 5.0));
    // Nothing more could be kept, so the wait sleeps rather than reading
    // the flood for nothing.
    double cpu0 = threadCpuSeconds(), t0 = wallSeconds();
    EXPECT_FALSE(port->waitForBytes(full + 1, 1.0));
    double waited = wallSeconds() - t0;
    EXPECT_GE(waited, 1.0);
    EXPECT_LT(waited, 10.0);
    EXPECT_LT(threadCpuSeconds() - cpu0, 0.2) << "the wait spun";
    EXPECT_EQ(port->bytesWaiting(), full);
    EXPECT_EQ(port->read(2 * full), floodStream(0, full));
    // With room again the line is read on.
    EXPECT_TRUE(port->waitForBytes(full, 5.0));
    EXPECT_EQ(port->read(full), floodStream(full, full));
    peer->hangUp();
}

// Limits are on the program's clock: a fake one is moved on to the limit
// of a wait that the line does not meet, at once when the device is gone
// and otherwise after watching the line in real time.
TEST_F(SerialWaits, OnAFakeClockEndAtTheirLimit) {
    struct Case {
        const char* name;
        std::function<void(FarEnd& peer)> before;
        double limit;
        double watchAtMost;  // real seconds; negative: the whole wait
        bool bytesCome;
        double fakeSeconds;  // the fake clock's advance
        double realSeconds;  // the wait's real length, about
    };
    const Case cases[] = {
        {"deviceGone", [](FarEnd& peer) { peer.hangUp(); }, 20, -1, false, 20, 0},
        {"silentLine", [](FarEnd&) {}, 20, 0.2, false, 20, 0.2},
        {"silentLineWatchedToTheEnd", [](FarEnd&) {}, 0.3, -1, false, 0.3, 0.3},
        {"bytesWithinTheWatch", [](FarEnd& peer) { peer.send("ab"); }, 20, 0.2, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto line = anotherLine();
        if (!line) return;
        FakeClock clock;
        auto port = openOn(*line, clock, "COM1:1200,N,8,1", c.watchAtMost);
        c.before(*line);
        const double fake0 = clock.now(), t0 = wallSeconds();
        const bool got = endsWithin(c.realSeconds + 5, [&] { return port->waitForBytes(2, c.limit); });
        const double real = wallSeconds() - t0;
        EXPECT_EQ(got, c.bytesCome);
        EXPECT_NEAR(clock.now() - fake0, c.fakeSeconds, 0.01);
        EXPECT_GE(real, c.realSeconds);
        EXPECT_LT(real, c.realSeconds + 2.0);
    }
}

// Waits without a limit, on a line that stays alive and on one whose far
// end goes away meanwhile.
TEST_F(SerialWaits, WithoutALimitEndOnlyWhenTheDeviceIsGone) {
    struct Case {
        const char* name;
        std::function<void(FarEnd& peer)> meanwhile;
        bool bytesCome;
        double hostSpin;  // CPU seconds the host's read may take
    };
    const Case cases[] = {
        {"bytesComeLate", [](FarEnd& peer) { peer.send("x"); }, true, 0},
        {"lineHungUp", [](FarEnd& peer) { peer.hangUp(); }, false, testing::hostSpinOnHangUpSeconds()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto line = anotherLine();
        if (!line) return;
        FakeClock clock;
        auto port = openOn(*line, clock);
        testing::expectAWaitWithoutALimitToEnd(*port, clock, [&] { c.meanwhile(*line); }, c.bytesCome, c.hostSpin);
    }
}

}  // namespace

void testing::expectAWaitWithoutALimitToEnd(SerialPort& port, FakeClock& clock, const std::function<void()>& meanwhile,
                                            bool bytesCome, double hostSpin) {
    EXPECT_FALSE(port.gone());
    // The wait moves the clock on by each second of real time in which the
    // line stayed silent.
    const double start = clock.now();
    double happened = 0;
    std::thread later([&] {
        // Past the first look at the device, a silent second into the wait.
        EXPECT_TRUE(eventually(10, [&] { return clock.now() >= start + 1.0; }));
        happened = wallSeconds();
        meanwhile();
    });
    const auto [got, cpu] = endsWithin(20, [&] {
        const double cpu0 = threadCpuSeconds();
        const bool came = port.waitForBytes(1, -1);
        return std::pair{came, threadCpuSeconds() - cpu0};
    });
    const double ended = wallSeconds();
    later.join();
    EXPECT_EQ(got, bytesCome);
    EXPECT_EQ(port.gone(), !bytesCome);
    EXPECT_GE(ended, happened) << "the wait ended before";
    EXPECT_LT(ended - happened, 3.0) << "not noticed within a second or two";
    EXPECT_LT(cpu, 0.05 + hostSpin) << "the wait spun";
}

}  // namespace tevrak
