// Values computed from valid records that no float holds: the spread of
// directions ±3E38 apart, a last/first over a first value of 1E-20, the
// anisotropy of directions ±1E10 apart around a mean of 1E-30. Every
// output leaves them empty (or out of a plot), tells each with its file
// and record, and ends with status 1; nothing else of the output changes.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "susdata/plot.h"
#include "susdata/susdata_test_util.h"

namespace susdata {
namespace {

using testing::runSusdata;
using testing::su1Record;
using testing::su1Title;
using testing::su3Record;
using testing::su3Title;

class SusdataOverflow : public testing::FilesInAFolder {
protected:
    // The sample spread of 3E38, -3E38 and 3E38 is taken about their mean of 1E38: the squares 4,
    // 16 and 4 (E76) over n - 1 = 2 give 12E76, whose root 3.46E38 is just past the largest float,
    // 3.4E38. Dividing by n would give 2.83E38 and overflow nothing. The second record, with three
    // equal directions, has a spread of 0 and shows that its neighbour alone is affected.
    std::string spread = write("SPREAD.SU3", su3Title + su3Record("BIG", "B", 10, "NRM", 3e38f, -3e38f, 3e38f) +
                                                 su3Record("BIG", "B", 10, "AF10", 1, 1, 1));
    // Both values fit a float, but 4E18 / 1E-20 = 4E38 does not, so the quotient alone fails.
    std::string ratio =
        write("RATIO.SU1", su1Title + su1Record("R", "B", 10, "NRM", 1e-20f) + su1Record("R", "B", 10, "AF10", 4e18f));
    // The large directions come first so that they cancel exactly when added in this order; the
    // sum left is 3E-30 and the mean 1E-30. With the small value between them it would be lost in
    // 1E10.
    std::string anisotropic = write("ANISO.SU3", su3Title + su3Record("A", "B", 10, "NRM", 1e10f, -1e10f, 3e-30f));
    const std::string total = "susdata: 1 value beyond 3.4e+38 not written\n";
    // The title line counts as record 1, so the first measurement is record 2.
    std::string spreadTold(const std::string& what, const std::string& done = "left empty") {
        return "susdata: " + spread + ", record 2: " + what + " overflows (beyond 3.4e+38); " + done + "\n";
    }
};

TEST_F(SusdataOverflow, EveryOutputLeavesTheValueOutAndTellsIt) {
    const std::string ratioTold = "susdata: " + ratio + ", records 2 and 3: last_over_first overflows (beyond 3.4e+38); left empty\n";
    const std::string sdTold = spreadTold("susc_sd, the spread of the three directions,");
    const std::string barTold = spreadTold("the spread of the three directions", "its error bar is left out");
    // The file holds one measurement, which is therefore first, max, min and last at once: the
    // summary tells the same record four times, in the order the table below expects.
    const auto anisotropyTold = [&](const std::string& which) {
        return "susdata: " + anisotropic + ", record 2: " + which +
               "_anisotropy overflows (beyond 3.4e+38); left empty\n";
    };
    const std::string k0Told = "susdata: " + ratio + ", record 3: k/k0 overflows (beyond 3.4e+38); left out of the plot\n";
    const std::string png = path("p.png"), svg = path("p.svg"), book = path("b.xlsx"), table = path("m.txt");
    // Each case pairs a command line with its whole error text. The spread file gives one message
    // in the csv but two in the summary, since its NRM record is both the first and the max; the
    // last and the min are AF10, whose spread is 0.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"csv", spread}, sdTold + total},
        {{"xlsx", spread, "-o", book}, sdTold + total},
        {{"summary", spread},
         spreadTold("first_sd") + spreadTold("max_sd") + "susdata: 2 values beyond 3.4e+38 not written\n"},
        {{"summary", ratio}, ratioTold + total},
        {{"summary", anisotropic},
         anisotropyTold("first") + anisotropyTold("max") + anisotropyTold("min") + anisotropyTold("last") +
             "susdata: 4 values beyond 3.4e+38 not written\n"},
        {{"summary", ratio, "--table"}, ratioTold + total},
        {{"plot", "--spread", spread, "-o", png}, barTold + total},
        {{"plot", "--spread", spread}, barTold + total},
        {{"plot", "--normalise", "--log", ratio, "-o", png}, k0Told + total},
        {{"plot", "--normalise", "--log", ratio, "-o", svg}, k0Told + total},
        {{"plot", "--normalise", ratio}, k0Told + total},
    };
    for (const Case& c : cases) {
        const auto r = runSusdata(c.args);
        EXPECT_EQ(r.status, 1) << c.args[0] << " " << c.args[1];
        // Comparing the text as a whole also fixes the order of the messages and catches one told
        // twice.
        EXPECT_EQ(r.err, c.err) << c.args[0] << " " << c.args[1];
        // No stray bytes of an unfinished number.
        EXPECT_EQ(r.out.find("inf"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
    }
    // MagIC tables hold the records' own values, which a float holds.
    const auto magic = runSusdata({"magic", spread, ratio, "-o", table});
    EXPECT_EQ(magic.status, 0);
    EXPECT_EQ(magic.err, "");
    // Without --spread no error bar is drawn, so none is left out.
    const auto noBars = runSusdata({"plot", spread, "-o", png});
    EXPECT_EQ(noBars.status, 0);
    EXPECT_EQ(noBars.err, "");
}

TEST_F(SusdataOverflow, TheCellsAroundStayAsTheyWere) {
    const auto csv = runSusdata({"csv", spread});
    // The search for the first line end skips the header, so that only the data rows are compared.
    EXPECT_EQ(csv.out.substr(csv.out.find("\r\n") + 2),
              spread + ",BIG,bulk,10,NRM,NRM,,,1e+38,3e+38,-3e+38,3e+38,E-6 SI,\r\n" + spread +
                  ",BIG,bulk,10,AF10,AF,10,,1,1,1,1,E-6 SI,0\r\n");
    const auto summary = runSusdata({"summary", spread, ratio, anisotropic});
    // The 1.0000001e-38 is 1 over the float nearest 1E38, which lies slightly below it. The
    // quotient is so small that floats there are about 1.4E-45 apart, which shows in the eighth
    // digit.
    EXPECT_EQ(summary.out.substr(summary.out.find("\r\n") + 2),
              spread + ",BIG,bulk,E-6 SI,2,NRM,1e+38,NRM,1e+38,AF10,1,AF10,1,1.0000001e-38,,,0,0,6,6,0,0\r\n" + ratio +
                  ",R,bulk,E-6 SI,2,NRM,1e-20,AF10,4000000000000000000,NRM,1e-20,AF10,4000000000000000000,,,,,,,,,\r\n" +
                  anisotropic + ",A,bulk,E-6 SI,1,NRM,1e-30,NRM,1e-30,NRM,1e-30,NRM,1e-30,1,10000000000,10000000000,"
                                "10000000000,10000000000,,,,\r\n");

    // Without unzip the workbook's cells go unchecked and the test goes on.
    const std::string unzip = testing::programOnPath("unzip");
    if (!unzip.empty()) {
        const std::string book = path("b.xlsx");
        runSusdata({"xlsx", spread, "-o", book});
        const std::string sheet = testing::programOutput({unzip, "-p", book, "xl/worksheets/sheet1.xml"}).value_or("");
        // No cell at all where the spread overflows; the other row's 0.
        const auto cell = [&](const std::string& at, const std::string& value) {
            // The style attribute may be there or not. The value is used as a pattern, hence the
            // escaped plus in 3E\\+38.
            return std::regex_search(sheet, std::regex("<c r=\"" + at + "\"( s=\"[0-9]+\")?><v>" + value + "</v></c>"));
        };
        // Column N holds the spread, and row 2 the first record, below the header.
        EXPECT_EQ(sheet.find("r=\"N2\""), std::string::npos) << sheet;
        EXPECT_TRUE(cell("N3", "0")) << sheet;
        EXPECT_TRUE(cell("J2", "3E\\+38")) << sheet;
    }

    // The axis of values near the largest float reads as they do.
    const auto text = runSusdata({"plot", spread});
    EXPECT_NE(text.out.find(" 8e+37 |"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("99999"), std::string::npos) << text.out;

    std::ostringstream err;
    std::int64_t skipped = 0;
    PlotOptions options;
    options.normalise = true;
    // No collector is passed, so chartOf makes its own. The first value is divided by itself and
    // is exactly 1; the second would be 4E38 and is left empty.
    const LineChart c = std::get<LineChart>(chartOf({{ratio, Kind::su1}}, options, err, skipped));
    ASSERT_EQ(c.panels.size(), 1u);
    EXPECT_EQ(c.panels[0].series.at(0).values, (std::vector<std::optional<double>>{1, std::nullopt}));
    PlotOptions bars;
    bars.spread = true;
    const LineChart s = std::get<LineChart>(chartOf({{spread, Kind::su3}}, bars, err, skipped));
    EXPECT_EQ(s.panels.at(0).series.at(0).values, (std::vector<std::optional<double>>{double{1e38f}, 1}));
    // Losing the spread must not take the value with it: the point at 1E38 stays above while its
    // error bar goes.
    EXPECT_EQ(s.panels.at(0).series.at(0).sd, (std::vector<std::optional<double>>{std::nullopt, 0}));
}

}  // namespace
}  // namespace susdata
