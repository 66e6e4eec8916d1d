#include "tevrak/platform/serial_item.h"

#include <gtest/gtest.h>

#include <optional>

#include "tevrak/testing/test_devices.h"

namespace tevrak {
namespace {

struct ItemCase {
    const char* received;
    std::vector<std::string> items;  // read one after another
    std::size_t left;                // bytes still waiting afterwards
};

TEST(ReadSerialItem, SplitsItemsLikeTheInstrumentsSendThem) {
    const ItemCase cases[] = {
        {"1234,5\r\n", {"1234", "5"}, 1},  // the LF is only skipped by the next item
        {"  W\r\n  M\r\nE\r\n", {"W", "M", "E"}, 1},
        {" 1.23E-05\r\n", {"1.23E-05"}, 1},
        {"\r\n", {""}, 1},                   // an empty line is an empty item
        {",x\r", {"", "x"}, 0},              // an empty item before a comma
        {"a b ,c\r", {"a b ", "c"}, 0},      // inner and trailing blanks stay
        {"\n\n  7\r", {"7"}, 0},             // stray line feeds count as blanks
        {"12\r\n34\r\n", {"12", "34"}, 1},
    };
    for (const auto& c : cases) {
        FakeClock clock;
        ScriptedSerialPort port(clock);
        port.feed(c.received);
        for (const auto& want : c.items) {
            auto got = readSerialItem(port, Deadline(clock, 1.0));
            ASSERT_TRUE(got.has_value()) << c.received;
            EXPECT_EQ(*got, want) << c.received;
        }
        EXPECT_EQ(port.bytesWaiting(), c.left) << c.received;
    }
}

TEST(ReadSerialItem, WaitsForAnItemThatArrivesInPieces) {
    FakeClock clock;
    ScriptedSerialPort port(clock);
    port.feed(" 12", 0.5);
    port.feed("34", 2.0);
    port.feed("\r\n", 3.0);
    double start = clock.now();
    auto got = readSerialItem(port, Deadline(clock, -1));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, "1234");
    EXPECT_DOUBLE_EQ(clock.now() - start, 3.0);
}

TEST(ReadSerialItem, TimeLimitCoversTheWholeItem) {
    FakeClock clock;
    ScriptedSerialPort port(clock);
    // Every piece comes well within a second of the one before, but the
    // item is not complete within the two seconds allowed.
    port.feed("1", 0.8);
    port.feed("2", 1.6);
    port.feed("3", 2.4);
    port.feed("\r", 2.5);
    double start = clock.now();
    EXPECT_FALSE(readSerialItem(port, Deadline(clock, 2.0)).has_value());
    EXPECT_NEAR(clock.now() - start, 2.0, 1e-9);
}

// A line that never falls silent: a byte is always waiting and taking one
// costs a millisecond. After `length` bytes of `byte` comes a carriage return.
class EndlessLine : public SerialPort {
public:
    EndlessLine(FakeClock& clock, char byte, std::size_t length) : clock_(clock), byte_(byte), left_(length) {}
    std::size_t bytesWaiting() override { return 1; }
    bool waitForBytes(std::size_t, double) override { return true; }
    std::string read(std::size_t count) override {
        if (count == 0) return {};
        clock_.advance(0.001);
        if (left_ == 0) return "\r";
        --left_;
        return std::string(1, byte_);
    }
    void write(std::string_view) override {}

private:
    FakeClock& clock_;
    char byte_;
    std::size_t left_;
};

TEST(ReadSerialItem, AFloodingLineEndsTheWaitAtItsLimit) {
    FakeClock clock;
    EndlessLine line(clock, 'x', 1000000);  // a carriage return after 1000 s
    double start = clock.now();
    EXPECT_FALSE(readSerialItem(line, Deadline(clock, 2.0)).has_value());
    EXPECT_NEAR(clock.now() - start, 2.0, 0.01);
}

TEST(ReadSerialItem, AnOverlongItemKeepsItsStart) {
    FakeClock clock;
    EndlessLine line(clock, 'x', 100000);
    auto got = readSerialItem(line, Deadline(clock, -1));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, std::string(4096, 'x'));
}

TEST(ReadSerialItem, NoLimitWaitsForBytesThatComeLate) {
    FakeClock clock;
    ScriptedSerialPort port(clock);
    port.feed("M\r\n", 3600);
    auto got = readSerialItem(port, Deadline(clock, -1));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, "M");
}

TEST(ReadSerialItem, AWaitWithoutALimitEndsWhenTheDeviceIsGone) {
    struct Case {
        const char* name;
        const char* received;  // at 5 s, before the device goes at 10 s
        double limit;
        std::optional<std::string> item;
        double ends;
    };
    const Case cases[] = {
        {"itemBefore", "M\r", -1, "M", 5},
        {"nothing", "", -1, std::nullopt, 10},
        {"partOfAnItem", "12", -1, std::nullopt, 10},
        // To a wait with a limit the device that went is a silent line.
        {"limitedWait", "12", 30, std::nullopt, 30},
    };
    for (const auto& c : cases) {
        FakeClock clock;
        ScriptedSerialPort port(clock);
        const double start = clock.now();
        if (*c.received) port.feed(c.received, 5);
        port.feed("34\r", 20);  // never comes
        port.unplug(10);
        EXPECT_EQ(readSerialItem(port, Deadline(clock, c.limit)), c.item) << c.name;
        EXPECT_DOUBLE_EQ(clock.now() - start, c.ends) << c.name;
        EXPECT_EQ(port.gone(), c.ends >= 10) << c.name;
    }
}

}  // namespace
}  // namespace tevrak
