/*
 * Exercises the command line of bridgesim through parseOptions and helpText: the values read, the
 * defaults, the refusals with their exact messages, and the journals taken for replay. Many tests
 * are tables of argument lists run in a loop, with the arguments joined into one string so that a
 * failure shows which line it was. The replay tests write small journals through the Journals
 * helper and hand their paths to the parser.
 */
#include "sim/options.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "sim/journal_test_util.h"
#include "sim/options_test_util.h"

namespace tevrak::sim {
namespace {

using testing::errorOf;
using testing::Journals;
using testing::tornLine;

// For lines that need no warning callback; without one, parseOptions sends journal warnings to
// standard error.
SimOptions parse(std::vector<std::string> args) { return parseOptions(args); }

TEST(SimOptions, ReadsEveryOption) {
    // The values looked at below all differ from the defaults, so a callback that never ran would
    // show. Both spellings are mixed in, "--drift=0.25" and "--offset -40". --readings is missing
    // because a QMB-5R refuses it; the options of the other families have a test further down.
    SimOptions o = parse({"--model", "QMB-5R", "--link=/tmp/x", "--kappa", "10,-2.5,3e2", "--calibration", "0.01",
                          "--result-factor", "2", "--noise", "1.5", "--drift=0.25", "--offset", "-40", "--seed", "9",
                          "--zero-delay", "0.5", "--measure-delay", "0", "--baud", "9600", "--no-pace",
                          "--zeroing-error", "once", "--reply", "R0=** MANUAL RANGE", "--reply", "B=E4 POSITION ERROR",
                          "--delay", "h=16", "--silent", "t", "--end-marker", "15", "--block-error", "without-range",
                          "--block-error-at", "3", "--cut-block", "100", "--fault-on", "2", "--garbage", "7", "--exit-with-parent", "-v",
                          "--stdio", "300"});
    EXPECT_EQ(o.model, Model::qmb5r);
    EXPECT_EQ(o.linkPath, "/tmp/x");
    // Susceptibilities have no limit, so a negative one passes, and exponents are read: "3e2" is
    // 300.
    EXPECT_EQ(o.kappa, (std::vector<double>{10, -2.5, 300}));
    EXPECT_EQ(o.calibration, 0.01);
    EXPECT_EQ(o.resultFactor, 2);
    EXPECT_EQ(o.noise, 1.5);
    EXPECT_EQ(o.drift, 0.25);
    EXPECT_EQ(o.offset, -40);
    EXPECT_EQ(o.seed, 9u);
    EXPECT_EQ(o.zeroingSeconds, 0.5);
    // 0 is allowed for a delay, which must only not be negative.
    EXPECT_EQ(o.measureSeconds, 0);
    EXPECT_EQ(o.baud, 9600);
    EXPECT_FALSE(o.pace);
    EXPECT_EQ(o.zeroingError, ZeroingError::once);
    // The text after the equals sign is kept with its blanks and asterisks.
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
    EXPECT_TRUE(o.exitWithParent);
    EXPECT_TRUE(o.verbose);
    EXPECT_EQ(o.stdioBaud, 300);
}

TEST(SimOptions, Defaults) {
    // --model is the one option that has to be given. The numbers expected here repeat the
    // initialisers of SimOptions, so a changed default has to be changed here as well.
    SimOptions o = parse({"--model", "QMB-5"});
    EXPECT_EQ(o.kappa, std::vector<double>{1000});
    EXPECT_EQ(o.calibration, 0.007);  // the sample dorel.SAV
    EXPECT_EQ(o.resultFactor, 1);
    EXPECT_EQ(o.noise, 0);
    EXPECT_EQ(o.drift, 0);
    EXPECT_TRUE(o.pace);
    // No value, rather than some number, is what lets the bridge use the speed of its model.
    EXPECT_FALSE(o.baud.has_value());
    EXPECT_EQ(o.zeroingError, ZeroingError::never);
}

// A bridge that follows the line plays the demonstration series unless it
// is given values; a fixed model keeps --kappa's default. Options of one
// family are for that family's bridge.
TEST(SimOptions, AutoPlaysTheDemoSeriesUnlessGivenValues) {
    // Noise and drift are not values to measure and leave the series on, while --kappa or
    // --readings turns it off. The last case shows that a fixed model after "auto" undoes it.
    const struct {
        std::vector<std::string> args;
        bool demo;
    } cases[] = {
        {{"--model", "auto"}, true},
        {{"--model", "auto:QMB-5,QMB-4W", "--noise", "3", "--drift", "0.1"}, true},
        {{"--model", "auto", "--kappa", "5"}, false},
        {{"--model", "auto", "--readings", "1000:5"}, false},
        {{"--model", "QMB-5R"}, false},
        {{"--model", "QMB-4"}, false},
        {{"--model", "auto", "--model", "QMF-5"}, false},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(parse(c.args).demoSeries, c.demo) << joined;
    }
    // Mixes commands of two families on purpose: "G" is a QMB-4 command, "R" and --garbage belong
    // to the QMB-5. A fixed model of either family would refuse part of this line.
    SimOptions o = parse({"--model", "auto:QMB-4W", "--silent", "G", "--delay", "R=1", "--garbage", "3"});
    EXPECT_TRUE(o.autoModel);
    // The list names only a QMB-4W, so the QMB-5 family keeps its default model.
    EXPECT_EQ(o.autoQmb5, Model::qmb5r);
    EXPECT_EQ(o.autoQmb4, Model::qmb4w);
    // The second "auto" must not inherit the QMB-4W of the first.
    EXPECT_EQ(parse({"--model", "auto:QMB-4W", "--model", "auto"}).autoQmb4, Model::qmb4);
    EXPECT_EQ(parse({"--model", "auto", "--step-file", "/tmp/s"}).stepFile, "/tmp/s");
    EXPECT_EQ(parse({"--model", "auto", "--tivan-options", "/tmp/t"}).tivanOptions, "/tmp/t");
    EXPECT_EQ(parse({"--model", "auto", "--journal", "/tmp/j"}).journalFolder, "/tmp/j");
    // A fixed model has to clear the flag, not just set the model.
    EXPECT_FALSE(parse({"--model", "auto", "--model", "QMF-5"}).autoModel);
}

TEST(SimOptions, RefusesWhatItCannotUse) {
    // Only the type of the exception is checked here; the wording has its own test below. The
    // empty line fails for want of a model, "--end-marker 400" is one above the limit, and
    // "--link" at the end has no value to take.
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
        // EXPECT_THROW does not end the test, so one run lists every line that was wrongly
        // accepted.
        EXPECT_THROW(parseOptions(args), OptionError) << joined;
    }
}

TEST(SimOptions, QmbFourAndMiniBridgeOptions) {
    // The commands "G" and "E" pass because the model is of the QMB-4 family; the table below
    // gives "G" to other models and expects an error.
    SimOptions o = parse({"--model", "QMB-4W", "--wait-answers", "0", "--range", "11", "--readings",
                          "1999:10,0020:5,2500:12,-3.5:1", "--reply", "G=X", "--delay", "E=1.5", "--silent", "E"});
    EXPECT_EQ(o.model, Model::qmb4w);
    // No "W" at all is a valid choice, so the lower bound is 0 and not 1.
    EXPECT_EQ(o.waitAnswers, 0);
    EXPECT_EQ(o.startRange, 11);
    // The texts come back as typed: "0020" keeps its zeros and "-3.5" its sign and fraction. Range
    // 12 is accepted here although --range stops at 11.
    EXPECT_EQ(o.readings, (std::vector<StaticReading>{{"1999", "10"}, {"0020", "5"}, {"2500", "12"}, {"-3.5", "1"}}));
    EXPECT_EQ(o.replies.at("G"), "X");
    EXPECT_EQ(o.delays.at("E"), 1.5);
    EXPECT_TRUE(o.silent.count("E"));

    // A fresh parse returns a new SimOptions, so nothing of the line above remains in o.
    o = parse({"--model", "QMB-4"});
    EXPECT_EQ(o.waitAnswers, 2);
    EXPECT_EQ(o.startRange, 5);
    EXPECT_TRUE(o.readings.empty());

    o = parse({"--model", "QMF-5", "--interval", "0.25", "--kappa", "12.5"});
    EXPECT_EQ(o.intervalSeconds, 0.25);
    EXPECT_EQ(parse({"--model", "QMF-5"}).intervalSeconds, 3.0);

    // The first seven lines break a limit or a format: "1999:100" is one above the highest range a
    // reading may name, and an empty --readings gives an empty list. The next five are well formed
    // but do not fit the model; a QMF-5 takes no command at all, so even "G" is refused. The last
    // gives an interval of 0, which must be above 0.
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
    // The sample is found through TEVRAK_SOURCE_DIR, so the test does not depend on the directory
    // it is run from.
    auto sample = std::filesystem::path(TEVRAK_SOURCE_DIR) / "data" / "dorel.SAV";
    SimOptions o = parse({"--model", "QMB-5", "--settings", sample.string()});
    // Compared as floats, because the value decoded from the record need not be the very double
    // that the literal 0.007 gives.
    EXPECT_FLOAT_EQ(float(o.calibration), 0.007f);
    EXPECT_EQ(o.resultFactor, 1);
    // --calibration stands before --settings and still wins, since the typed factor is applied
    // after the file has been read.
    o = parse({"--calibration", "0.02", "--model", "QMB-5", "--settings", sample.string()});
    EXPECT_EQ(o.calibration, 0.02);
}

TEST(SimOptions, HelpNamesEveryOption) {
    // Typed by hand and not drawn from the parser, so a new option is looked for in the help only
    // once its name is added here.
    const char* names[] = {"--model", "--link", "--kappa", "--calibration", "--result-factor", "--settings",
                           "--noise", "--drift", "--offset", "--seed", "--zero-delay", "--measure-delay", "--baud",
                           "--no-pace", "--zeroing-error", "--reply", "--delay", "--silent", "--end-marker",
                           "--block-error", "--block-error-at", "--cut-block", "--fault-on", "--garbage",
                           "--wait-answers", "--range", "--readings", "--interval", "--replay", "--step-file",
                           "--tivan-options", "--journal", "--verbose", "--help", "--stdio"};
    std::string help = helpText();
    // The two blanks in front are the indent of the option column in the help text; a name at the
    // very start of a line would not be found.
    for (const char* n : names) EXPECT_NE(help.find(std::string("  ") + n), std::string::npos) << n;
    // Passes without --model, because the help returns before the model is asked for.
    EXPECT_TRUE(parse({"--help"}).help);
}

TEST(SimOptions, ErrorsNameTheOptionAndTheFault) {
    // Several cases settle which of two faults is reported. With "--kappa 1,x --noise -1" it is
    // the first one read. "--help --frobnicate" is an error although help was asked for. "--kappa
    // 1" gets as far as the missing model because its value is good.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--model", "QMB-5", "--kappa"}, "--kappa: value missing"},
        {{"--model"}, "--model: value missing"},
        {{"--model", "QMB-5", "--kappa="}, "--kappa: empty list"},
        {{"--model", "QMB-5", "--link="}, "--link: empty path"},
        // "--link=" is an empty value, not "--link" taking the next argument
        {{"--model", "QMB-5", "--link=", "--no-pace"}, "--link: empty path"},
        {{"--model", "QMB-5", "--frobnicate"}, "unknown option --frobnicate"},
        {{"--model", "QMB-5", "--frobnicate=3"}, "unknown option --frobnicate"},
        {{"--model", "QMB-5", "-x"}, "unknown option -x"},
        {{"--model", "QMB-5", "stray"}, "unknown option stray"},
        {{"--help", "--frobnicate"}, "unknown option --frobnicate"},
        {{"--kappa", "1"}, "--model is required"},
        {{"--model", "QMB-5", "--kappa", "1,x", "--noise", "-1"}, "--kappa: not a number: x"},
        {{"--model", "QMB-5", "--seed", "-1"}, "--seed: expected a whole number from 0 to 2147483647: -1"},
        {{"--model", "QMB-5", "--reply", "R"}, "--reply: expected COMMAND=VALUE: R"},
        {{"--model", "QMB-4", "--reply", "B=x"}, "--reply: the bridge of this model takes no command B"},
        {{"--model", "auto:"}, "--model: no model named in auto:"},
        {{"--model", "auto:QMB-5,"}, "--model: no model named in auto:QMB-5,"},
        {{"--model", "auto:QMB-5,,QMB-4"}, "--model: empty model name in auto:QMB-5,,QMB-4"},
        {{"--model", "auto:QMB-5,QMB-5R"}, "--model: two models of one family in auto:QMB-5,QMB-5R"},
        {{"--model", "auto:QMB-4,QMB-4"}, "--model: two models of one family in auto:QMB-4,QMB-4"},
        {{"--model", "auto:QMB-6"}, "--model: unknown model QMB-6"},
        {{"--model", "automatic"}, "--model: unknown model automatic"},
        {{"--model", "auto", "--reply", "X=y"}, "--reply: unknown command X"},
        {{"--model", "auto", "--step-file="}, "--step-file: empty path"},
        {{"--model", "auto", "--tivan-options="}, "--tivan-options: empty path"},
        {{"--model", "auto", "--journal="}, "--journal: empty path"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        // The whole message is compared, so any change of wording in the parser shows up here.
        EXPECT_EQ(errorOf(c.args), c.message) << joined;
    }
}

TEST(SimOptions, ReplayTakesTheLinesOfTheModelsFamily) {
    using testing::blockRaw;
    using testing::journalLine;
    using testing::pairsRaw;
    // Its folder holds the journals written below. The names write returns go straight into the
    // command lines and come back in the error messages and in Replay::file.
    Journals j;
    // The last line torn by a power cut only warns.
    const std::string day = j.write("2026-12-25.jsonl", journalLine("QMB-5", blockRaw({5, 8192, 32222}, false, true)) +
                                                            journalLine("QMB-4", pairsRaw({{"1999", "10"}})) + tornLine);
    std::vector<std::string> warnings;
    // Collects the warnings that would otherwise go to standard error, so that their number and
    // text can be checked.
    auto warn = [&](const std::string& w) { warnings.push_back(w); };
    // --replay stands before --model on purpose: the journal is read only when the line is
    // finished and the model known. The journal's line is from a QMB-5 and the model is a QMB-5R;
    // the family decides, not the exact model.
    SimOptions o = parseOptions({"--replay", day, "--model", "QMB-5R"}, warn);
    EXPECT_EQ(o.replay.blocks, (std::vector<std::vector<std::int16_t>>{{5, 8192, 32222}}));
    EXPECT_TRUE(o.replay.pairs.empty());
    EXPECT_EQ(o.replay.file, day);
    // Exactly one warning, for the torn third line. The QMB-4 line is whole but of another family
    // and is passed over without one.
    EXPECT_EQ(warnings, std::vector<std::string>{day + ": line 3 is not whole (skipped)"});

    const std::string other = j.write("other.jsonl", journalLine("QMB-4W", pairsRaw({{"234", "6"}})));
    // Two journals are named, and the pair 234 on range 6 from the first must not appear in the
    // result.
    o = parseOptions({"--model", "QMB-4W", "--replay", other, "--replay=" + day, "--kappa", "5"}, warn);
    EXPECT_EQ(o.replay.pairs, (std::vector<StaticReading>{{"1999", "10"}}));  // the last --replay counts
    // A replay does not push --kappa aside; its values are kept for the measurements after the
    // journal's.
    EXPECT_EQ(o.kappa, std::vector<double>{5});
    EXPECT_TRUE(parse({"--model", "QMB-4W"}).replay.empty());

    // A bridge that follows the line takes every family's lines, each for
    // its own bridge, and then goes on with --kappa's values.
    o = parseOptions({"--model", "auto", "--replay", day}, warn);
    EXPECT_EQ(o.replay.blocks, (std::vector<std::vector<std::int16_t>>{{5, 8192, 32222}}));
    EXPECT_EQ(o.replay.pairs, (std::vector<StaticReading>{{"1999", "10"}}));
    // No --kappa was given here, so it is the replay alone that keeps the demonstration series
    // off.
    EXPECT_FALSE(o.demoSeries);
}

TEST(SimOptions, ReplayOfAJournalWithNothingForTheModelIsAnError) {
    using testing::journalLine;
    Journals j;
    // One line whose block has no words. It still counts as a reading of the QMB-5 family, as the
    // last check of this test shows; for the other families the same file has nothing.
    const std::string qmb5 = j.write("qmb5.jsonl", journalLine("QMB-5R", testing::blockRaw({})));
    // A whole line without raw data, which gives no reading to replay: the cases below expect an
    // error for it both with a QMB-4W and with "auto".
    const std::string typed = j.write("typed.jsonl", journalLine("QMB-4", nullptr));
    const std::string torn = j.write("torn.jsonl", tornLine);
    const std::string empty = j.write("empty.jsonl", "");
    // With a fixed model the message names the models of its family, "QMB-4 or QMB-4W" even when
    // only one was asked for. With "auto" it says "a bridge", because no family found anything.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--model", "QMB-5", "--replay", "/nonexistent/day.jsonl"}, "--replay: cannot read /nonexistent/day.jsonl"},
        {{"--model", "QMB-5", "--replay", j.folder.path().string()}, "--replay: cannot read " + j.folder.path().string()},
        {{"--model", "QMB-5", "--replay="}, "--replay: empty path"},
        {{"--model", "QMB-5", "--replay"}, "--replay: value missing"},
        {{"--model", "QMF-5", "--replay", qmb5}, "--replay: no reading of a QMF-5 in " + qmb5},
        {{"--model", "QMB-4", "--replay", qmb5}, "--replay: no reading of a QMB-4 or QMB-4W in " + qmb5},
        {{"--model", "QMB-4W", "--replay", typed}, "--replay: no reading of a QMB-4 or QMB-4W in " + typed},
        {{"--model", "QMB-5", "--replay", torn}, "--replay: no reading of a QMB-5R or QMB-5 in " + torn},
        {{"--model", "QMB-5", "--replay", empty}, "--replay: no reading of a QMB-5R or QMB-5 in " + empty},
        {{"--model", "auto", "--replay", typed}, "--replay: no reading of a bridge in " + typed},
        {{"--model", "auto:QMB-5", "--replay", torn}, "--replay: no reading of a bridge in " + torn},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        // Stays in place when nothing is thrown, so that the failure says the line was accepted.
        std::string message = "(accepted)";
        try {
            // The empty callback keeps the warning about the torn line off standard error. Only
            // OptionError is caught, so an exception of another type fails the test by itself.
            parseOptions(c.args, [](const std::string&) {});
        } catch (const OptionError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message) << joined;
    }
    EXPECT_NO_THROW(parseOptions({"--model", "QMB-5", "--replay", qmb5}));
}

TEST(SimOptions, SpellingsAndRepeats) {
    // The same value with an equals sign or as the next argument must give the same list.
    EXPECT_EQ(parse({"--model", "QMB-5", "--kappa=1,2"}).kappa, parse({"--model", "QMB-5", "--kappa", "1,2"}).kappa);
    // The trailing comma adds no third value, unlike an empty piece between two commas, which
    // would be an error.
    EXPECT_EQ(parse({"--model", "QMB-5", "--kappa", "1,2,"}).kappa, (std::vector<double>{1, 2}));

    // The last value of an option counts; --reply, --delay and --silent add up.
    SimOptions o = parse({"--model", "QMB-4", "--model=QMB-5", "--kappa", "1,2", "--kappa", "7", "--baud", "9600",
                          "--baud=300", "--reply", "R0=a", "--reply", "B=", "--reply=R0=b=c", "--delay", "h=1",
                          "--delay", "t=2", "--silent", "t", "--silent", "h", "-v", "-v"});
    // The QMB-4 named first leaves no trace: "R0", "h" and "t" are refused for that family, and
    // the check looks only at the model that counts in the end.
    EXPECT_EQ(o.model, Model::qmb5);
    EXPECT_EQ(o.kappa, std::vector<double>{7});
    EXPECT_EQ(o.baud, 300);
    // "R0" is given twice and keeps its last text, split at the first equals sign only. "B="
    // leaves an empty text, which is an entry of its own and not the same as no reply.
    EXPECT_EQ(o.replies, (std::map<std::string, std::string>{{"R0", "b=c"}, {"B", ""}}));
    EXPECT_EQ(o.delays, (std::map<std::string, double>{{"h", 1}, {"t", 2}}));
    EXPECT_EQ(o.silent, (std::set<std::string>{"h", "t"}));
    EXPECT_TRUE(o.verbose);

    // A value is taken as it stands, also when it starts with a dash.
    o = parse({"--model", "QMB-5", "--offset", "-40", "--drift=-1e-3", "--kappa", "-5,-3", "--link", "--no-pace"});
    EXPECT_EQ(o.offset, -40);
    EXPECT_EQ(o.drift, -1e-3);
    EXPECT_EQ(o.kappa, (std::vector<double>{-5, -3}));
    // --link takes the next argument even though it looks like an option. That is why pace is
    // still true below: --no-pace was used up as a path.
    EXPECT_EQ(o.linkPath, "--no-pace");
    EXPECT_TRUE(o.pace);
    EXPECT_EQ(parse({"--model", "QMB-4", "--readings", "-3.5:1"}).readings, (std::vector<StaticReading>{{"-3.5", "1"}}));

    // Two short flags behind one dash are both taken, and as help is one of them no model is
    // needed.
    o = parse({"-vh"});
    EXPECT_TRUE(o.help);
    EXPECT_TRUE(o.verbose);
}

}  // namespace
}  // namespace tevrak::sim
