#include "sim/options.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tevrak::sim {
namespace {

SimOptions parse(std::vector<std::string> args) { return parseOptions(args); }

TEST(SimOptions, ReadsEveryOption) {
    SimOptions o = parse({"--model", "QMB-5R", "--link=/tmp/x", "--kappa", "10,-2.5,3e2", "--calibration", "0.01",
                          "--result-factor", "2", "--noise", "1.5", "--drift=0.25", "--offset", "-40", "--seed", "9",
                          "--zero-delay", "0.5", "--measure-delay", "0", "--baud", "9600", "--no-pace",
                          "--zeroing-error", "once", "--reply", "R0=** MANUAL RANGE", "--reply", "B=E4 POSITION ERROR",
                          "--delay", "h=16", "--silent", "t", "--end-marker", "15", "--block-error", "without-range",
                          "--block-error-at", "3", "--cut-block", "100", "--fault-on", "2", "--garbage", "7", "-v"});
    EXPECT_EQ(o.model, Model::qmb5r);
    EXPECT_EQ(o.linkPath, "/tmp/x");
    EXPECT_EQ(o.kappa, (std::vector<double>{10, -2.5, 300}));
    EXPECT_EQ(o.calibration, 0.01);
    EXPECT_EQ(o.resultFactor, 2);
    EXPECT_EQ(o.noise, 1.5);
    EXPECT_EQ(o.drift, 0.25);
    EXPECT_EQ(o.offset, -40);
    EXPECT_EQ(o.seed, 9u);
    EXPECT_EQ(o.zeroingSeconds, 0.5);
    EXPECT_EQ(o.measureSeconds, 0);
    EXPECT_EQ(o.baud, 9600);
    EXPECT_FALSE(o.pace);
    EXPECT_EQ(o.zeroingError, ZeroingError::once);
    EXPECT_EQ(o.replies.at("R0"), "** MANUAL RANGE");
    EXPECT_EQ(o.replies.at("B"), "E4 POSITION ERROR");
    EXPECT_EQ(o.delays.at("h"), 16);
    EXPECT_TRUE(o.silent.count("t"));
    EXPECT_EQ(o.endMarkerWords, 15);
    EXPECT_EQ(o.blockError, BlockError::withoutRange);
    EXPECT_EQ(o.blockErrorAt, 3);
    EXPECT_EQ(o.cutBlockWords, 100);
    EXPECT_EQ(o.faultMeasurement, 2);
    EXPECT_EQ(o.garbageBytes, 7);
    EXPECT_TRUE(o.verbose);
}

TEST(SimOptions, Defaults) {
    SimOptions o = parse({"--model", "QMB-5"});
    EXPECT_EQ(o.kappa, std::vector<double>{1000});
    EXPECT_EQ(o.calibration, 0.007);  // the sample dorel.SAV
    EXPECT_EQ(o.resultFactor, 1);
    EXPECT_EQ(o.noise, 0);
    EXPECT_EQ(o.drift, 0);
    EXPECT_TRUE(o.pace);
    EXPECT_FALSE(o.baud.has_value());
    EXPECT_EQ(o.zeroingError, ZeroingError::never);
}

TEST(SimOptions, RefusesWhatItCannotUse) {
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--model", "QMB-6"},
        {"--model", "QMB-5", "--kappa", "1,x"},
        {"--model", "QMB-5", "--calibration", "0"},
        {"--model", "QMB-5", "--noise", "-1"},
        {"--model", "QMB-5", "--reply", "Q=x"},
        {"--model", "QMB-5", "--reply", "R"},
        {"--model", "QMB-5", "--delay", "R=-1"},
        {"--model", "QMB-5", "--silent", "X"},
        {"--model", "QMB-5", "--zeroing-error", "twice"},
        {"--model", "QMB-5", "--block-error-at", "0"},
        {"--model", "QMB-5", "--end-marker", "400"},
        {"--model", "QMB-5", "--link"},
        {"--model", "QMB-5", "--frobnicate"},
        {"--model", "QMB-5", "--settings", "/nonexistent/dorel.SAV"},
    };
    for (const auto& args : bad) {
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_THROW(parseOptions(args), OptionError) << joined;
    }
}

TEST(SimOptions, QmbFourAndMiniBridgeOptions) {
    SimOptions o = parse({"--model", "QMB-4W", "--wait-answers", "0", "--range", "11", "--readings",
                          "1999:10,0020:5,2500:12,-3.5:1", "--reply", "G=X", "--delay", "E=1.5", "--silent", "E"});
    EXPECT_EQ(o.model, Model::qmb4w);
    EXPECT_EQ(o.waitAnswers, 0);
    EXPECT_EQ(o.startRange, 11);
    EXPECT_EQ(o.readings, (std::vector<StaticReading>{{"1999", "10"}, {"0020", "5"}, {"2500", "12"}, {"-3.5", "1"}}));
    EXPECT_EQ(o.replies.at("G"), "X");
    EXPECT_EQ(o.delays.at("E"), 1.5);
    EXPECT_TRUE(o.silent.count("E"));

    o = parse({"--model", "QMB-4"});
    EXPECT_EQ(o.waitAnswers, 2);
    EXPECT_EQ(o.startRange, 5);
    EXPECT_TRUE(o.readings.empty());

    o = parse({"--model", "QMF-5", "--interval", "0.25", "--kappa", "12.5"});
    EXPECT_EQ(o.intervalSeconds, 0.25);
    EXPECT_EQ(parse({"--model", "QMF-5"}).intervalSeconds, 3.0);

    const std::vector<std::vector<std::string>> bad = {
        {"--model", "QMB-4", "--range", "0"},
        {"--model", "QMB-4", "--range", "12"},
        {"--model", "QMB-4", "--readings", "1999"},
        {"--model", "QMB-4", "--readings", "x:5"},
        {"--model", "QMB-4", "--readings", "1999:100"},
        {"--model", "QMB-4", "--readings", ""},
        {"--model", "QMB-4", "--wait-answers", "-1"},
        {"--model", "QMB-4", "--reply", "B=E4 POSITION ERROR"},
        {"--model", "QMB-4", "--garbage", "5"},
        {"--model", "QMB-5", "--reply", "G=X"},
        {"--model", "QMB-5", "--readings", "1000:5"},
        {"--model", "QMF-5", "--silent", "G"},
        {"--model", "QMF-5", "--interval", "0"},
    };
    for (const auto& args : bad) {
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_THROW(parseOptions(args), OptionError) << joined;
    }
}

TEST(SimOptions, SettingsFileGivesBothFactors) {
    auto sample = std::filesystem::path(TEVRAK_SOURCE_DIR) / "data" / "dorel.SAV";
    SimOptions o = parse({"--model", "QMB-5", "--settings", sample.string()});
    EXPECT_FLOAT_EQ(float(o.calibration), 0.007f);
    EXPECT_EQ(o.resultFactor, 1);
    o = parse({"--calibration", "0.02", "--model", "QMB-5", "--settings", sample.string()});
    EXPECT_EQ(o.calibration, 0.02);
}

TEST(SimOptions, HelpNamesEveryOption) {
    const char* names[] = {"--model", "--link", "--kappa", "--calibration", "--result-factor", "--settings",
                           "--noise", "--drift", "--offset", "--seed", "--zero-delay", "--measure-delay", "--baud",
                           "--no-pace", "--zeroing-error", "--reply", "--delay", "--silent", "--end-marker",
                           "--block-error", "--block-error-at", "--cut-block", "--fault-on", "--garbage",
                           "--wait-answers", "--range", "--readings", "--interval", "--verbose", "--help"};
    std::string help = helpText();
    for (const char* n : names) EXPECT_NE(help.find(std::string("  ") + n), std::string::npos) << n;
    EXPECT_TRUE(parse({"--help"}).help);
}

}  // namespace
}  // namespace tevrak::sim
