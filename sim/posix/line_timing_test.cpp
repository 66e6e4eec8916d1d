// The simulated line's speed as the program sees it from the other end of
// the pseudo-terminal: nothing comes before its time, either way.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "sim/posix/pty_line.h"
#include "sim/posix/sim_rig_test_util.h"
#include "tevrak/link/link.h"

namespace tevrak::sim {
namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The port as the link opens it: raw, not blocking.
class ProgramSide {
public:
    explicit ProgramSide(const std::string& device) : fd_(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {
        termios t{};
        if (fd_ >= 0 && tcgetattr(fd_, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(fd_, TCSANOW, &t);
        }
    }
    ~ProgramSide() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool isOpen() const { return fd_ >= 0; }
    void write(std::string_view bytes) { ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    struct Byte {
        char value;
        double came;
    };
    // The next byte and when it could be read; nullopt after `limit` seconds.
    std::optional<Byte> next(double limit) {
        const double deadline = now() + limit;
        for (;;) {
            char c = 0;
            if (::read(fd_, &c, 1) == 1) return Byte{c, now()};
            const double remaining = deadline - now();
            if (remaining <= 0) return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            ::poll(&p, 1, int(remaining * 1000) + 1);
        }
    }

private:
    int fd_;
};

constexpr double hang = 5.0;  // seconds: a byte that has not come by then never will

TEST(PtyLine, EachByteTheBridgeSendsComesAtTheEndOfItsSlot) {
    const double slot = 10.0 / 300;
    PtyLine line("", slot, false);
    ProgramSide program(line.devicePath());
    ASSERT_TRUE(program.isOpen());
    const std::string answer = "W\r\n";
    const double start = now();
    auto sending = std::async(std::launch::async, [&] {
        line.send(answer);
        return now();
    });
    for (std::size_t k = 0; k < answer.size(); ++k) {
        std::optional<ProgramSide::Byte> b = program.next(hang);
        ASSERT_TRUE(b) << "byte " << k;
        EXPECT_EQ(b->value, answer[k]);
        EXPECT_GE(b->came - start, double(k + 1) * slot) << "byte " << k << " came early";
    }
    EXPECT_GE(sending.get() - start, double(answer.size()) * slot) << "send returned before its last byte came";
}

TEST(PtyLine, TheProgramsBytesReachTheBridgeAtTheLineSpeed) {
    const double slot = 10.0 / 300;
    PtyLine line("", slot, false);
    ProgramSide program(line.devicePath());
    ASSERT_TRUE(program.isOpen());
    const double written = now();
    program.write("G\r");
    std::vector<double> came;
    for (char expected : {'G', '\r'}) {
        std::optional<char> c = line.receive(hang);
        ASSERT_TRUE(c);
        EXPECT_EQ(*c, expected);
        came.push_back(now() - written);
    }
    EXPECT_GE(came[0], slot);
    EXPECT_GE(came[1], 2 * slot) << "the command was acted on before its CR had come";
}

// The line is full duplex: what the program writes while the bridge is
// still sending travels at the same time, and is not made to wait again.
TEST(PtyLine, BytesWrittenWhileTheBridgeSendsAreTimedFromWhenTheyCame) {
    const double slot = 0.1;
    PtyLine line("", slot, false);
    ProgramSide program(line.devicePath());
    ASSERT_TRUE(program.isOpen());
    program.write("G\r");
    ASSERT_TRUE(line.send("W\r\n"));  // three slots, the program's two bytes come meanwhile
    const double sent = now();
    for (char expected : {'G', '\r'}) {
        std::optional<char> c = line.receive(hang);
        ASSERT_TRUE(c);
        EXPECT_EQ(*c, expected);
    }
    // Timed from when the bridge first looked they would come two slots later.
    EXPECT_LT(now() - sent, slot);
}

TEST(LineTiming, AQmb4ReadingTakesAtLeastTheLineTimeOfItsExchange) {
    const double slot = 10.0 / 1200;
    testing::SimRig<link::LinkSession> rig({"--model", "QMB-4", "--kappa", "1234", "--wait-answers", "2",
                                            "--measure-delay", "0", "--baud", "1200"},
                                           link::ProgramKind::brolix);
    rig.s.instrument = link::Instrument::qmb4;
    rig.s.portName = "COM1:";
    link::openSerialChannel(rig.s, link::Instrument::qmb4);
    const double start = now();
    ASSERT_EQ(link::readStaticBridge(rig.s), link::ReadingOutcome::normal);
    // "G" CR and "W" CR twice; "G" CR and "M" CR LF, after which the bridge
    // measures; "E" CR LF and "1234,5" CR. The LFs after "W" travel with the
    // next "G", and the last one is not waited for.
    EXPECT_GE(now() - start, 23 * slot);
}

}  // namespace
}  // namespace tevrak::sim
