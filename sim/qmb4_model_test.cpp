/*
 * Drives the bridge models directly, with no serial line: a test fills SimOptions, builds a model
 * from them and compares the strings it returns. The range switch is checked through
 * takeReading(), the waits, delays and faults of the answers to "G" through answerTo(). A model
 * keeps its place among the values, its range and its waits between calls, so the order of calls
 * within a test matters. The QMF-5 items and the demonstration series are checked in the same way.
 */
#include "sim/qmb4_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "sim/demo_series.h"
#include "sim/qmf5_model.h"
#include "tevrak/console/number_text.h"

namespace tevrak::sim {
namespace {

// startRange is where the switch stands before the first reading. The demonstration test passes an
// empty kappa, since its values come from the series.
SimOptions qmb4(std::vector<double> kappa, int startRange = 5) {
    SimOptions o;
    o.model = Model::qmb4;
    o.kappa = std::move(kappa);
    o.startRange = startRange;
    return o;
}

std::string text(const StaticReading& r) { return r.counts + "," + r.range; }

struct RangeCase {
    const char* name;
    std::vector<double> kappa;
    int startRange;
    std::vector<std::string> readings;  // as sent, one per "M"
};

// GoogleTest finds this by argument-dependent lookup and prints the name in a failure instead of
// the bytes of the struct.
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class OperatorsHand : public ::testing::TestWithParam<RangeCase> {};

// A reading out of range is sent on the range it was taken on; the switch is
// then turned and the same specimen read again. The next kappa comes only
// after a reading the link takes or gives up as too strong.
TEST_P(OperatorsHand, TurnsTheSwitchAfterAReadingOutOfRange) {
    const RangeCase& c = GetParam();
    Qmb4Model m(qmb4(c.kappa, c.startRange));
    std::vector<std::string> sent;
    // A specimen may take two calls: 24.95 gives 25 counts on range 5 and then 499 on range 1.
    for (std::size_t k = 0; k < c.readings.size(); ++k) sent.push_back(text(m.takeReading()));
    EXPECT_EQ(sent, c.readings);
}

// A count is worth 1 on range 5, 0.05 on range 1 and 100 on range 11. So 150000 is 3000000 counts
// on range 1 and 1500 on range 11, while 250000 still shows 2500 there and gives way to the next
// kappa. The names become parts of test names, so they hold letters and digits without blanks.
INSTANTIATE_TEST_SUITE_P(
    Qmb4Model, OperatorsHand,
    ::testing::Values(
        RangeCase{"DownToRange1UpToRange11TooStrongAndBack",
                  {24.95, 150000, 250000, 1234},
                  5,
                  {"25,5", "499,1", "3000000,1", "1500,11", "2500,11", "12,11", "1234,5"}},
        RangeCase{"EdgesOfARangeAreTaken", {1998, 500, 500}, 5, {"1998,5", "500,5", "500,5"}},
        RangeCase{"HighestThatRange11Shows", {199800}, 10, {"3996,10", "1998,11"}},
        RangeCase{"OneCountTooManyOnRange11", {199900, 199900}, 10, {"3998,10", "1999,11", "1999,11"}},
        RangeCase{"NegativeAndTinyGoToRange1", {-35, 0.5}, 3, {"-175,3", "-700,1", "10,1"}},
        RangeCase{"LowOnRange1IsTaken", {10, 10}, 1, {"200,1", "200,1"}},
        RangeCase{"StartsOnTheRangeGiven", {1000}, 11, {"10,11", "1000,5"}}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST(Qmb4Model, BestRangeIsTheLowestThatShowsTheValue) {
    // The limit is 1998 counts: 99.9 / 0.05 is just 1998 and stays on range 1, 99.96 / 0.05 is
    // 1999.2 and needs range 2. Zero and negative values fit the lowest range.
    const std::pair<double, int> cases[] = {{99.9, 1}, {99.96, 2}, {1998, 5}, {1998.6, 6}, {199800, 11},
                                            {250000, 11}, {-5, 1}, {0, 1}};
    for (auto [kappa, range] : cases) EXPECT_EQ(bestRange(kappa), range) << kappa;
}

TEST(Qmb4Model, WaitAnswersThenAcceptedThenTheResult) {
    SimOptions o = qmb4({1234});
    o.waitAnswers = 2;
    o.measureSeconds = 0.7;
    o.delays["E"] = 0.3;
    Qmb4Model m(o);
    // The second round shows that the waits start again after a reading.
    for (int reading = 0; reading < 2; ++reading) {
        for (int w = 0; w < 2; ++w) {
            auto p = m.answerTo("G");
            ASSERT_EQ(p.size(), 1u);
            EXPECT_EQ(p[0].bytes, "W\r\n");
        }
        auto p = m.answerTo("G");
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[0].bytes, "M\r\n");
        EXPECT_EQ(p[0].delay, 0);
        EXPECT_EQ(p[1].bytes, "E\r\n1234,5\r\n");
        // The measuring time and the extra delay of "E" add up: 0.7 + 0.3.
        EXPECT_DOUBLE_EQ(p[1].delay, 1.0);
    }
    // Two waits and one accepted "G" for each of two readings; the "B" below must not raise the
    // count.
    EXPECT_EQ(m.commandsG(), 6);
    EXPECT_EQ(m.readingsSent(), 2);
    EXPECT_TRUE(m.answerTo("B").empty());
    EXPECT_EQ(m.commandsG(), 6);
}

TEST(Qmb4Model, ExplicitReadingsAreSentAsTheyStandTheLastRepeated) {
    SimOptions o = qmb4({1000});
    o.waitAnswers = 0;
    // "0020" must keep its zeros and "2500,12" its range above 11, so the texts may not pass
    // through numbers. The kappa of 1000 is not reached.
    o.readings = {{"1999", "10"}, {"0020", "5"}, {"2500", "12"}};
    Qmb4Model m(o);
    for (const char* expected : {"1999,10", "0020,5", "2500,12", "2500,12"}) {
        auto p = m.answerTo("G");
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[1].bytes, std::string("E\r\n") + expected + "\r\n");
    }
    EXPECT_EQ(m.range(), 5);  // explicit readings leave the switch alone
}

TEST(Qmb4Model, FaultsReplaceOrWithholdAnswers) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> replies;
        std::set<std::string> silent;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"wrong answer to G", {{"G", "X"}}, {}, {"X\r\n"}},
        {"wrong item after M", {{"E", "Q"}}, {}, {"M\r\n", "Q\r\n"}},
        {"G never answered", {}, {"G"}, {}},
        {"no result after M", {}, {"E"}, {"M\r\n"}},
    };
    // A fault in "G" leaves no "M" behind it, while a fault in "E" comes after the "M" has gone
    // out.
    for (const Case& c : cases) {
        SimOptions o = qmb4({1000});
        o.waitAnswers = 0;
        o.replies = c.replies;
        o.silent = c.silent;
        Qmb4Model m(o);
        std::vector<std::string> got;
        for (const auto& p : m.answerTo("G")) got.push_back(p.bytes);
        EXPECT_EQ(got, c.pieces) << c.what;
    }
}

TEST(Qmf5Model, ItemsInSiReadBackAsTheValueGiven) {
    const std::pair<double, const char*> cases[] = {{12.5, "1.2500E-05\r\n"},
                                                    {-3.25, "-3.2500E-06\r\n"},
                                                    {0, "0.0000E+00\r\n"},
                                                    {1500, "1.5000E-03\r\n"},
                                                    {123456, "1.2346E-01\r\n"}};
    for (auto [kappa, item] : cases) {
        EXPECT_EQ(siItem(kappa), item);
        // What the link makes of it: the number times a million.
        float reading = fieldNumber(std::string(item)) * 1000000.0f;
        // Four decimals of the mantissa limit the match: 123456 comes back as about 123460, within
        // the 6.2 allowed. The fixed 1e-4 serves kappa 0, where a relative bound would be zero.
        EXPECT_NEAR(reading, kappa, std::max(1e-4, std::abs(kappa) * 5e-5)) << item;
    }
}

TEST(Qmf5Model, EachItemIsTheNextValueTheLastRepeated) {
    SimOptions o;
    o.model = Model::qmf5;
    o.kappa = {1, 2};
    Qmf5Model m(o);
    EXPECT_EQ(m.nextItem(), siItem(1));
    EXPECT_EQ(m.nextItem(), siItem(2));
    EXPECT_EQ(m.nextItem(), siItem(2));
}

// The demonstration series: a specimen read again after a range change is
// the same specimen; the holder comes first.
TEST(Qmb4Model, TheDemoSeriesKeepsItsSpecimenThroughARangeChange) {
    SimOptions o = qmb4({});
    o.demoSeries = true;
    Qmb4Model m(o);
    // Works out the expected text from rangeFactor, rounded to whole counts.
    const auto counts = [](double kappa, int range) {
        return std::to_string(std::lround(kappa / rangeFactor(range))) + "," + std::to_string(range);
    };
    std::vector<std::string> sent;
    for (int k = 0; k < 4; ++k) sent.push_back(text(m.takeReading()));
    const double first = DemoSeries::specimenAt(0, 0);
    // The holder is too low for range 5 and is read again on range 1; the first specimen is too
    // high there and is read again on its best range.
    EXPECT_EQ(sent, (std::vector<std::string>{counts(DemoSeries::holder, 5), counts(DemoSeries::holder, 1),
                                              counts(first, 1), counts(first, bestRange(first))}));
    // The second specimen starts on the range the first one left, which shows that the switch
    // stays put.
    EXPECT_EQ(text(m.takeReading()), counts(DemoSeries::specimenAt(1, 0), bestRange(first)));
}

TEST(Qmf5Model, TheDemoSeriesGoesOnItemByItem) {
    SimOptions o;
    o.model = Model::qmf5;
    o.demoSeries = true;
    Qmf5Model m(o);
    EXPECT_EQ(m.nextItem(), siItem(DemoSeries::holder));
    EXPECT_EQ(m.nextItem(), siItem(DemoSeries::specimenAt(0, 0)));
    EXPECT_EQ(m.nextItem(), siItem(DemoSeries::specimenAt(1, 0)));
}

}  // namespace
}  // namespace tevrak::sim
