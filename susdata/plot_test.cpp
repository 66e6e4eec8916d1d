/*
 * Builds small .SU1, .SU3 and .SUS files from record helpers and checks what becomes of them at
 * two levels. The earlier tests call chartOf through the fixture and compare states, values,
 * labels and warnings exactly. The later ones pass command arguments to runSusdata and examine the
 * picture, the text or the refusal that results. Values are matched by position: in a line chart
 * values[i] belongs to states[i], in a bar chart to names[i], and an empty optional marks a gap.
 * The std::get calls check the kind of chart as well, since they throw on the wrong alternative.
 */
#include "susdata/plot.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <sstream>

#include "susdata/susdata_test_util.h"
#ifdef SUSDATA_HAVE_EXPAT
#include <expat.h>
#endif

namespace susdata {
namespace {

using testing::runSusdata;
using testing::su1Record;
using testing::su1Title;
using testing::su3Record;
using testing::su3Title;

class SusdataPlot : public testing::FilesInAFolder {
protected:
    // Writes the shared sample and returns its path. R2 is heated to T300 before its AF20 record,
    // so file order differs from treatment order, and R1 has AF20 twice but no T300, which gives
    // one duplicate and one gap.
    std::string demag() {
        return write("DEMO.SU1", su1Title + su1Record("R1", "B", 10, "NRM", 200) + su1Record("R2", "B", 10, "NRM", 50) +
                                     su1Record("R1", "B", 10, "AF20", 150) + su1Record("R2", "B", 10, "T300", 40) +
                                     su1Record("R1", "B", 10, "AF20", 160) + su1Record("R2", "B", 10, "AF20", 45));
    }
    Chart chart(const std::vector<Input>& inputs, bool normalise, std::string* warnings = nullptr) {
        PlotOptions options;
        options.normalise = normalise;
        return chart(inputs, options, warnings);
    }
    // Tests that omit `warnings` do not check what was reported; pass a string wherever the text,
    // or its absence, matters.
    Chart chart(const std::vector<Input>& inputs, const PlotOptions& options, std::string* warnings = nullptr) {
        std::ostringstream err;
        // Starts at -1 so that the check for 0 also fails if chartOf never sets the count.
        std::int64_t skipped = -1;
        Chart c = chartOf(inputs, options, err, skipped);
        EXPECT_EQ(skipped, 0);
        if (warnings) *warnings = err.str();
        return c;
    }
};

// A specimen's series over the states, the later value drawn where it was
// measured twice in one state, and a warning for that.
TEST_F(SusdataPlot, SeriesOverTheStates) {
    std::string warnings;
    const LineChart c = std::get<LineChart>(chart({{demag(), Kind::su1}}, false, &warnings));
    EXPECT_EQ(c.states, (std::vector<std::string>{"NRM", "AF20", "T300"}));
    ASSERT_EQ(c.panels.size(), 1u);
    const auto& series = c.panels[0].series;
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(series[0].name, "R1");
    // AF20 holds 160, the later of 150 and 160, and T300 is an empty value rather than a shorter
    // vector, so the positions still match `states`.
    EXPECT_EQ(series[0].values, (std::vector<std::optional<double>>{200, 160, std::nullopt}));
    EXPECT_EQ(series[1].values, (std::vector<std::optional<double>>{50, 45, 40}));
    EXPECT_EQ(c.panels[0].yLabel, "bulk susceptibility (E-6 SI)");
    EXPECT_EQ(c.xLabel, "magnetic state");
    // AF20 and T300 are steps of different kinds, so no single numeric scale fits and the axis
    // stays categorical.
    EXPECT_TRUE(c.x.empty());
    // The title counts as record 1, so R1's AF20 values, the third and fifth measurements written,
    // are reported as records 4 and 6.
    EXPECT_EQ(warnings, "susdata: " + path("DEMO.SU1") +
                            ": R1 was measured twice in the state \"AF20\" (records 4 and 6); both are kept, the later "
                            "one is drawn\n");
}

// States by treatment, wherever they first appear: a specimen without T100
// put it after T300, a second file AF10 after AF100.
TEST_F(SusdataPlot, StatesInTheOrderOfTreatment) {
    // In the third case the names that are no treatment step follow the steps in order of
    // appearance: BAKED before AFTER, which is not taken for an AF step. In the fourth, TH300 and
    // 300°C stay two states although both lie at 300. The literal there is split after \xF8
    // because the C would otherwise be read as another hex digit.
    struct Case {
        std::vector<std::vector<std::string>> files;  // the states of each file's records
        std::vector<std::string> states;
        std::vector<double> x;  // empty: a categorical axis
        std::string xLabel;
    } cases[] = {
        {{{"NRM", "T200", "T300"}, {"NRM", "T100", "T200"}}, {"NRM", "T100", "T200", "T300"}, {0, 100, 200, 300},
         "temperature (\u00B0C)"},
        {{{"AF100", "AF20"}, {"AF10", "NRM"}}, {"NRM", "AF10", "AF20", "AF100"}, {0, 10, 20, 100}, "alternating field (mT)"},
        {{{"BAKED", "T300", "AF5", "NRM", "AFTER", "20mT"}},
         {"NRM", "AF5", "20mT", "T300", "BAKED", "AFTER"}, {}, "magnetic state"},
        // The degree sign as the DOS programs wrote it, in code page 437.
        {{{"TH300", "300\xF8" "C", "T 250"}}, {"T 250", "TH300", "300\u00B0C"}, {250, 300, 300}, "temperature (\u00B0C)"},
    };
    for (const Case& k : cases) {
        std::vector<Input> inputs;
        for (std::size_t f = 0; f < k.files.size(); ++f) {
            // Every record is of the same specimen with the same value, so only the state names
            // can influence the result. States shared by two files, such as T200 in the first
            // case, must appear once.
            std::string bytes = su1Title;
            for (const std::string& st : k.files[f]) bytes += su1Record("S", "B", 10, st, 100);
            inputs.push_back({write("F" + std::to_string(f) + ".SU1", bytes), Kind::su1});
        }
        const LineChart c = std::get<LineChart>(chart(inputs, false));
        EXPECT_EQ(c.states, k.states) << k.states.front();
        EXPECT_EQ(c.x, k.x) << k.states.front();
        EXPECT_EQ(c.xLabel, k.xLabel);
    }
}

// Two files of the same specimens (an AF and a thermal series) are two
// series, each labelled with its file, never one curve from AF100 to T5.
TEST_F(SusdataPlot, TwoFilesOfTheSameSpecimensAreTwoSeries) {
    const std::string af = write("AF.SU1", su1Title + su1Record("P1", "B", 10, "NRM", 100) +
                                               su1Record("P1", "B", 10, "AF100", 20));
    const std::string th = write("TH.SU1", su1Title + su1Record("P1", "B", 10, "NRM", 90) +
                                               su1Record("P1", "B", 10, "T5", 80));
    std::string warnings;
    const LineChart c = std::get<LineChart>(chart({{af, Kind::su1}, {th, Kind::su1}}, false, &warnings));
    // P1 has an NRM value in both files, yet that is no repeated measurement: duplicates count
    // within one file's series.
    EXPECT_EQ(warnings, "");
    // AF steps come before thermal ones whatever their size, so AF100 precedes T5.
    EXPECT_EQ(c.states, (std::vector<std::string>{"NRM", "AF100", "T5"}));
    ASSERT_EQ(c.panels.size(), 1u);
    const auto& series = c.panels[0].series;
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(series[0].name, "P1 (AF.SU1)");
    EXPECT_EQ(series[0].values, (std::vector<std::optional<double>>{100, 20, std::nullopt}));
    EXPECT_EQ(series[1].name, "P1 (TH.SU1)");
    EXPECT_EQ(series[1].values, (std::vector<std::optional<double>>{90, std::nullopt, 80}));
}

TEST_F(SusdataPlot, NormalisedByTheFirstValue) {
    // ZERO starts at 0 but has a usable 1 at AF10, which shows that the whole series is dropped,
    // not just its first point. M1 is written with AF10 ahead of NRM, so dividing by the first
    // value in the file would give 4 and 1 instead of 1 and 0.25.
    const std::string su3 = write("N.SU3", su3Title + su3Record("ZERO", "M", 2, "NRM", 0, 0, 0) +
                                               su3Record("M1", "M", 2, "AF10", 1, 1, 1) +
                                               su3Record("M1", "M", 2, "NRM", 4, 4, 4) +
                                               su3Record("ZERO", "M", 2, "AF10", 1, 1, 1));
    std::string warnings;
    const LineChart c = std::get<LineChart>(chart({{su3, Kind::su3}}, true, &warnings));
    ASSERT_EQ(c.panels.size(), 1u);
    ASSERT_EQ(c.panels[0].series.size(), 1u);
    EXPECT_EQ(c.panels[0].series[0].name, "M1");
    // k0 is the NRM value, though it was measured after AF10.
    EXPECT_EQ(c.panels[0].series[0].values, (std::vector<std::optional<double>>{1, 0.25}));
    EXPECT_EQ(c.panels[0].yLabel, "k/k0 (susceptibility / its first value)");
    EXPECT_EQ(warnings, "susdata: ZERO: the first value is 0, so it cannot be normalised; left out\n");
}

// Bulk and mass values never share an axis: a panel each. The spread of
// the three directions goes with each value; --log leaves out what it
// cannot show, and says so.
TEST_F(SusdataPlot, OneQuantityPerPanelWithTheSpreadOfTheDirections) {
    const std::string su3 = write("Q.SU3", su3Title + su3Record("B1", "B", 10, "NRM", 9, 10, 11) +
                                               su3Record("B1", "B", 10, "AF10", -1, -1, -1) +
                                               su3Record("M1", "M", 2, "NRM", 4, 4, 4));
    PlotOptions options;
    options.log = true;
    std::string warnings;
    const LineChart c = std::get<LineChart>(chart({{su3, Kind::su3}}, options, &warnings));
    ASSERT_EQ(c.panels.size(), 2u);
    EXPECT_EQ(c.panels[0].yLabel, "bulk susceptibility (E-6 SI)");
    EXPECT_EQ(c.panels[1].yLabel, "mass susceptibility (E-9 m\u00B3/kg)");
    EXPECT_EQ(c.panels[0].series[0].values, (std::vector<std::optional<double>>{10, std::nullopt}));
    // The spread divides by n - 1: for 9, 10, 11 it is sqrt((1 + 0 + 1) / 2) = 1, where dividing
    // by n would give about 0.82. A value left out by the log scale loses its spread too.
    EXPECT_EQ(c.panels[0].series[0].sd, (std::vector<std::optional<double>>{1, std::nullopt}));
    EXPECT_EQ(c.panels[1].series[0].sd, (std::vector<std::optional<double>>{0, std::nullopt}));
    // Only B1's -1 is counted. M1 has no AF10 record, so its gap in that state is not a value left
    // out.
    EXPECT_EQ(warnings, "susdata: --log: 1 value <= 0 left out (the first: B1 in AF10)\n");
}

// A bar shows what was calculated, else what was measured, each quantity
// in a panel of its own; bars beyond what a picture holds are counted.
TEST_F(SusdataPlot, BarsOfASusFile) {
    // The last five arguments decide which panel a specimen lands in. B shows its fourth number,
    // 4, M its fifth, 5, and T, whose fourth and fifth are 0, falls back to its third, 3. B also
    // has a 5 in fifth place, but gets no bar in the mass panel: one specimen, one bar.
    const std::string sus = write("A.SUS", testing::susHeader() +
                                               testing::susRecord("B", " 1", " 2", " 3", " 4", " 5") +
                                               testing::susRecord("M", " 1", "0", " 3", "0", " 5") +
                                               testing::susRecord("T", "0", "0", " 3", "0", "0"));
    const BarChart c = std::get<BarChart>(chart({{sus, Kind::sus}}, false));
    EXPECT_EQ(c.names, (std::vector<std::string>{"B", "M", "T"}));
    ASSERT_EQ(c.panels.size(), 3u);
    const std::optional<double> none;
    EXPECT_EQ(c.panels[0].what, BarChart::bulk);
    EXPECT_EQ(c.panels[0].values, (std::vector<std::optional<double>>{4, none, none}));
    EXPECT_EQ(c.panels[1].what, BarChart::mass);
    EXPECT_EQ(c.panels[1].values, (std::vector<std::optional<double>>{none, 5, none}));
    EXPECT_EQ(c.panels[2].what, BarChart::total);
    EXPECT_EQ(c.panels[2].values, (std::vector<std::optional<double>>{none, none, 3}));
    EXPECT_EQ(c.leftOut, 0);

    PlotOptions two;
    two.maxBars = 2;
    const BarChart cut = std::get<BarChart>(chart({{sus, Kind::sus}}, two));
    EXPECT_EQ(cut.names.size(), 2u);
    EXPECT_EQ(cut.leftOut, 1);
}

TEST_F(SusdataPlot, PngOfTheRequestedSizeAndNotBlank) {
    const std::string png = path("k.png");
    const auto r = runSusdata({"plot", demag(), "-o", png, "--width", "640", "--height", "400"});
    ASSERT_EQ(r.status, 0) << r.err;
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    // Cairo reports a missing or unreadable PNG through the surface's status, not a null pointer,
    // so this must hold before the pixels are touched.
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(s), 640);
    EXPECT_EQ(cairo_image_surface_get_height(s), 400);
    // Cairo asks for a flush before the pixel memory is read directly.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    long coloured = 0, ink = 0;
    for (int y = 0; y < 400; ++y) {
        // Rows are found by the stride, which may exceed the width in bytes. A pixel is a 32-bit
        // word in native byte order, and the mask below drops its top byte, so white compares as
        // 0xFFFFFF whatever that byte holds.
        const auto* px = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < 640; ++x) {
            const std::uint32_t p = px[x] & 0xFFFFFF;
            if (p != 0xFFFFFF) ++ink;
            const int r8 = (p >> 16) & 0xFF, g8 = (p >> 8) & 0xFF, b8 = p & 0xFF;
            if (std::abs(r8 - g8) > 60 || std::abs(g8 - b8) > 60) ++coloured;  // the lines, not the grey axes
        }
    }
    cairo_surface_destroy(s);
    // At least 2% of the picture, 256000 / 50 = 5120 pixels, must differ from white. The coloured
    // count is separate because axes and text alone could pass this check.
    EXPECT_GT(ink, 640 * 400 / 50);
    EXPECT_GT(coloured, 500);
}

#ifdef SUSDATA_HAVE_EXPAT
// The width and height attributes of the root element, as written.
struct SvgRoot {
    std::string name, width, height;
};
#endif

TEST_F(SusdataPlot, SvgParsesAsXml) {
#ifndef SUSDATA_HAVE_EXPAT
    GTEST_SKIP() << "expat is not installed here to parse the SVG with";
#else
    const std::string svg = path("k.svg");
    const auto r = runSusdata({"plot", demag(), "-o", svg, "--width", "500", "--height", "300", "--normalise"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = dir.read("k.svg");
    XML_Parser parser = XML_ParserCreate(nullptr);
    SvgRoot root;
    XML_SetUserData(parser, &root);
    // Expat takes a plain function pointer, so the lambda captures nothing and reaches the result
    // through the user data set above.
    XML_SetStartElementHandler(parser, [](void* user, const XML_Char* name, const XML_Char** attrs) {
        auto* root = static_cast<SvgRoot*>(user);
        // The handler runs for every element; once the name is filled, later ones are ignored so
        // that a nested width or height cannot overwrite the root's.
        if (!root->name.empty()) return;
        root->name = name;
        // Attributes arrive as alternating names and values, ended by a null pointer.
        for (int i = 0; attrs[i]; i += 2) {
            if (std::string(attrs[i]) == "width") root->width = attrs[i + 1];
            if (std::string(attrs[i]) == "height") root->height = attrs[i + 1];
        }
    });
    // The final 1 marks this as the last piece of input, so a document cut short is an error
    // instead of a parse waiting for more.
    const bool parsed = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
    const XML_LChar* why = XML_ErrorString(XML_GetErrorCode(parser));
    // The error text may be null when nothing went wrong, and a std::string must not be built from
    // null. The code is fetched before the parser is freed.
    const std::string error = why ? why : "";
    XML_ParserFree(parser);
    EXPECT_TRUE(parsed) << error;
    EXPECT_EQ(root.name, "svg");
    EXPECT_EQ(root.width, "500pt");
    EXPECT_EQ(root.height, "300pt");
#endif
}

TEST_F(SusdataPlot, PdfOfBars) {
    const std::string sus = write("A.SUS", testing::susHeader() + testing::susRecord("S", " 1", " 2", " 3", " 4", " 5"));
    // The upper-case extension must select PDF as well, and no size is given, so the defaults
    // apply.
    const auto r = runSusdata({"plot", sus, "-o", path("bars.PDF")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string pdf = dir.read("bars.PDF");
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    // The search begins 8 bytes before the end, which leaves room for the 5-character marker and
    // up to 3 bytes such as a line break after it.
    EXPECT_NE(pdf.find("%%EOF", pdf.size() - 8), std::string::npos);
}

TEST_F(SusdataPlot, TextChartWithoutOutput) {
    const auto r = runSusdata({"plot", demag()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "bulk susceptibility (E-6 SI)");
    EXPECT_NE(r.out.find("NRM"), std::string::npos);
    EXPECT_NE(r.out.find("T300"), std::string::npos);
    // Each series is drawn with a letter, and this legend ties the letters to the specimens.
    EXPECT_NE(r.out.find("a R1   b R2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("       200 |a"), std::string::npos) << r.out;  // the first point at the top left

    const std::string sus = write("A.SUS", testing::susHeader() + testing::susRecord("BIG", "0", "0", " 10", " 40", "0") +
                                               testing::susRecord("SMALL", "0", "0", " 10", " 20", "0"));
    const auto bars = runSusdata({"plot", sus});
    // The largest value fills the bar width of 56 characters and the others scale with it: 20 / 40
    // * 56 = 28.
    EXPECT_NE(bars.out.find("BIG      " + std::string(56, '#') + " 40\n"), std::string::npos) << bars.out;
    EXPECT_NE(bars.out.find("SMALL    " + std::string(28, '#') + " 20\n"), std::string::npos) << bars.out;

    // Value labels at round numbers (1, 2 or 5 times a power of ten).
    const std::string odd = write("ODD.SU1", su1Title + su1Record("R", "B", 10, "NRM", 187.3f) +
                                                 su1Record("R", "B", 10, "AF10", 12.7f));
    const auto ticks = runSusdata({"plot", odd});
    std::istringstream lines(ticks.out);
    std::vector<std::string> labels;
    for (std::string l; std::getline(lines, l);) {
        // Rows of the plot area are recognised by " |". Those whose left margin is blank carry no
        // label and are passed over.
        const std::size_t bar = l.find(" |");
        if (bar == std::string::npos) continue;
        const std::string label = l.substr(0, bar);
        if (label.find_first_not_of(' ') != std::string::npos) labels.push_back(label.substr(label.find_first_not_of(' ')));
    }
    // Between 12.7 and 187.3 a step of 50 gives three labels, listed from the top row down; 0 and
    // 200 fall outside the data.
    EXPECT_EQ(labels, (std::vector<std::string>{"150", "100", "50"})) << ticks.out;
}

TEST_F(SusdataPlot, RefusedRequests) {
    const std::string su1 = demag();
    const std::string sus = write("A.SUS", testing::susHeader());
    const std::string gif = path("k.gif");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"plot", su1, "-o", gif}, "susdata: " + gif + ": the picture's name must end in .png, .pdf or .svg\n"},
        {{"plot", su1, sus}, "susdata: a .SUS file and a .SU1 or .SU3 file cannot share a plot: " + su1 + ", " + sus + "\n"},
        {{"plot", sus, "--normalise"}, "susdata: --normalise needs .SU1 or .SU3 files: a .SUS file has no series to normalise\n"},
        {{"plot", su1, "--width", "10"}, "susdata: --width: Value 10 not in range 200 to 20000\nRun with --help for more information.\n"},
    };
    for (const Case& c : cases) {
        const auto r = runSusdata(c.args);
        // A refusal exits with status 2, and the whole error output is compared, so an extra line
        // would fail as well as a changed one.
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.err, c.message);
    }
}

}  // namespace
}  // namespace susdata
