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
    std::string demag() {
        return write("DEMO.SU1", su1Title + su1Record("R1", "B", 10, "NRM", 200) + su1Record("R2", "B", 10, "NRM", 50) +
                                     su1Record("R1", "B", 10, "AF20", 150) + su1Record("R2", "B", 10, "T300", 40) +
                                     su1Record("R1", "B", 10, "AF20", 160) + su1Record("R2", "B", 10, "AF20", 45));
    }
    Chart chart(const std::vector<Input>& inputs, bool normalise, std::string* warnings = nullptr) {
        std::ostringstream err;
        std::int64_t skipped = -1;
        Chart c = chartOf(inputs, normalise, err, skipped);
        EXPECT_EQ(skipped, 0);
        if (warnings) *warnings = err.str();
        return c;
    }
};

// States in the order they first appear, a specimen's series over them,
// its last value where it was measured twice in one state.
TEST_F(SusdataPlot, SeriesOverTheStates) {
    const LineChart c = std::get<LineChart>(chart({{demag(), Kind::su1}}, false));
    EXPECT_EQ(c.states, (std::vector<std::string>{"NRM", "AF20", "T300"}));
    ASSERT_EQ(c.series.size(), 2u);
    EXPECT_EQ(c.series[0].name, "R1");
    EXPECT_EQ(c.series[0].values, (std::vector<std::optional<double>>{200, 160, std::nullopt}));
    EXPECT_EQ(c.series[1].values, (std::vector<std::optional<double>>{50, 45, 40}));
    EXPECT_EQ(c.yLabel, "bulk susceptibility (E-6 SI)");
}

TEST_F(SusdataPlot, NormalisedByTheFirstValue) {
    const std::string su3 = write("N.SU3", su3Title + su3Record("ZERO", "M", 2, "NRM", 0, 0, 0) +
                                               su3Record("M1", "M", 2, "NRM", 4, 4, 4) +
                                               su3Record("M1", "M", 2, "AF10", 1, 1, 1) +
                                               su3Record("ZERO", "M", 2, "AF10", 1, 1, 1));
    std::string warnings;
    const LineChart c = std::get<LineChart>(chart({{su3, Kind::su3}}, true, &warnings));
    ASSERT_EQ(c.series.size(), 1u);
    EXPECT_EQ(c.series[0].name, "M1");
    EXPECT_EQ(c.series[0].values, (std::vector<std::optional<double>>{1, 0.25}));
    EXPECT_EQ(c.yLabel, "k/k0 (susceptibility / its first value)");
    EXPECT_EQ(warnings, "susdata: ZERO: the first value is 0, so it cannot be normalised; left out\n");
}

// A bar shows what was calculated, else what was measured, and the axis
// says which.
TEST_F(SusdataPlot, BarsOfASusFile) {
    const std::string sus = write("A.SUS", testing::susHeader() +
                                               testing::susRecord("B", " 1", " 2", " 3", " 4", " 5") +
                                               testing::susRecord("M", " 1", "0", " 3", "0", " 5") +
                                               testing::susRecord("T", "0", "0", " 3", "0", "0"));
    const BarChart c = std::get<BarChart>(chart({{sus, Kind::sus}}, false));
    ASSERT_EQ(c.bars.size(), 3u);
    EXPECT_EQ(c.bars[0].what, BarChart::bulk);
    EXPECT_EQ(c.bars[0].value, 4);
    EXPECT_EQ(c.bars[1].what, BarChart::mass);
    EXPECT_EQ(c.bars[1].value, 5);
    EXPECT_EQ(c.bars[2].what, BarChart::total);
    EXPECT_EQ(c.yLabel,
              "bulk susceptibility (E-6 SI) / mass susceptibility (E-9 m\u00B3/kg) / total susceptibility (E-6, not calculated)");
}

TEST_F(SusdataPlot, PngOfTheRequestedSizeAndNotBlank) {
    const std::string png = path("k.png");
    const auto r = runSusdata({"plot", demag(), "-o", png, "--width", "640", "--height", "400"});
    ASSERT_EQ(r.status, 0) << r.err;
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(s), 640);
    EXPECT_EQ(cairo_image_surface_get_height(s), 400);
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    long coloured = 0, ink = 0;
    for (int y = 0; y < 400; ++y) {
        const auto* px = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < 640; ++x) {
            const std::uint32_t p = px[x] & 0xFFFFFF;
            if (p != 0xFFFFFF) ++ink;
            const int r8 = (p >> 16) & 0xFF, g8 = (p >> 8) & 0xFF, b8 = p & 0xFF;
            if (std::abs(r8 - g8) > 60 || std::abs(g8 - b8) > 60) ++coloured;  // the lines, not the grey axes
        }
    }
    cairo_surface_destroy(s);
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
    XML_SetStartElementHandler(parser, [](void* user, const XML_Char* name, const XML_Char** attrs) {
        auto* root = static_cast<SvgRoot*>(user);
        if (!root->name.empty()) return;
        root->name = name;
        for (int i = 0; attrs[i]; i += 2) {
            if (std::string(attrs[i]) == "width") root->width = attrs[i + 1];
            if (std::string(attrs[i]) == "height") root->height = attrs[i + 1];
        }
    });
    const bool parsed = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
    const XML_LChar* why = XML_ErrorString(XML_GetErrorCode(parser));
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
    const auto r = runSusdata({"plot", sus, "-o", path("bars.PDF")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string pdf = dir.read("bars.PDF");
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_NE(pdf.find("%%EOF", pdf.size() - 8), std::string::npos);
}

TEST_F(SusdataPlot, TextChartWithoutOutput) {
    const auto r = runSusdata({"plot", demag()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "bulk susceptibility (E-6 SI)");
    EXPECT_NE(r.out.find("NRM"), std::string::npos);
    EXPECT_NE(r.out.find("T300"), std::string::npos);
    EXPECT_NE(r.out.find("a R1   b R2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("       200 |a"), std::string::npos) << r.out;  // the first point at the top left

    const std::string sus = write("A.SUS", testing::susHeader() + testing::susRecord("BIG", "0", "0", " 10", " 40", "0") +
                                               testing::susRecord("SMALL", "0", "0", " 10", " 20", "0"));
    const auto bars = runSusdata({"plot", sus});
    EXPECT_NE(bars.out.find("BIG      " + std::string(56, '#') + " 40\n"), std::string::npos) << bars.out;
    EXPECT_NE(bars.out.find("SMALL    " + std::string(28, '#') + " 20\n"), std::string::npos) << bars.out;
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
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.err, c.message);
    }
}

}  // namespace
}  // namespace susdata
