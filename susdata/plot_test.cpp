/*
 * Tests the path from susceptibility files to a finished chart, on small files written into a
 * folder of the test's own. One group of tests turns files into a chart in memory and compares
 * states, axes, series, spreads and warnings exactly. The other runs the plot command and reads
 * back its exit status, its messages and the picture or text it made. A few go straight to the
 * axis helpers for ticks and places. Values in the records are small round numbers, so that means,
 * deviations and ratios can be worked out by hand.
 */
#include "susdata/plot.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "susdata/plot_scale.h"
#include "susdata/susdata_test_util.h"
#include "susdata/treatment_test_util.h"
#include "tevrak/platform/errors.h"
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

// The fixture gives its tests write(), path() and dir from the folder it inherits, and adds a
// sample file and two ways to build a chart. Files are named by the tests, so writing one name
// twice in a test replaces the first.
class SusdataPlot : public testing::FilesInAFolder {
protected:
    // R1 has AF20 twice, 150 and then 160, and R2 has T300 before AF20, so one file exercises both
    // a repeated state and states out of order. The title counts as record 1, which makes R1's two
    // AF20 records numbers 4 and 6 in the warning.
    std::string demag() {
        return write("DEMO.SU1", su1Title + su1Record("R1", "B", 10, "NRM", 200) + su1Record("R2", "B", 10, "NRM", 50) +
                                     su1Record("R1", "B", 10, "AF20", 150) + su1Record("R2", "B", 10, "T300", 40) +
                                     su1Record("R1", "B", 10, "AF20", 160) + su1Record("R2", "B", 10, "AF20", 45));
    }
    // Leaves the other options at their defaults and hands over to the overload below, which does
    // the work.
    Chart chart(const std::vector<Input>& inputs, bool normalise, std::string* warnings = nullptr) {
        PlotOptions options;
        options.normalise = normalise;
        return chart(inputs, options, warnings);
    }
    // Builds the chart without running the command. Warnings reach the caller through the pointer;
    // with a null pointer they are dropped, so a test that passes none says nothing about them.
    Chart chart(const std::vector<Input>& inputs, const PlotOptions& options, std::string* warnings = nullptr) {
        std::ostringstream err;
        // Starts at -1 rather than 0, so the expectation below also fails if chartOf never sets
        // the count.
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
    // Asking the variant for a LineChart is a test too: a chart of another kind throws
    // std::bad_variant_access and fails the test.
    const LineChart c = std::get<LineChart>(chart({{demag(), Kind::su1}}, false, &warnings));
    EXPECT_EQ(c.states, (std::vector<std::string>{"NRM", "AF20", "T300"}));
    // A fatal assertion, since the lines after it index the panels; an expectation would go on and
    // read past the end of an empty vector.
    ASSERT_EQ(c.panels.size(), 1u);
    const auto& series = c.panels[0].series;
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(series[0].name, "R1");
    // Values line up with c.states by index. R1 has no T300 record, so its third place is an empty
    // optional and not 0, and its AF20 is 160, the later of 150 and 160.
    EXPECT_EQ(series[0].values, (std::vector<std::optional<double>>{200, 160, std::nullopt}));
    EXPECT_EQ(series[1].values, (std::vector<std::optional<double>>{50, 45, 40}));
    EXPECT_EQ(c.panels[0].yLabel, "\u03BA (10\u207B\u2076 SI)");
    ASSERT_EQ(c.axes.size(), 2u);  // AF and thermal
    EXPECT_EQ(c.axes[0].label, "AF field (mT)");
    EXPECT_EQ(c.axes[1].label, "Temperature (\u00B0C)");
    EXPECT_EQ(warnings, "susdata: " + path("DEMO.SU1") +
                            ": R1 was measured twice in the state \"AF20\" (records 4 and 6); both are kept, the later "
                            "one is drawn\n");
}

// States by treatment, wherever they first appear: a specimen without T100
// put it after T300, a second file AF10 after AF100. An axis per kind of
// treatment, each with NRM at its start; labels that name no treatment on
// one of their own.
TEST_F(SusdataPlot, StatesInTheOrderOfTreatment) {
    using Axes = std::vector<std::pair<std::string, std::vector<std::string>>>;  // label, its states
    // The states expected here keep the spelling of the files, so 20mT stays as it is and sorts
    // after AF5 by its field. The label with the degree sign is split into two literals because a
    // hex escape takes in every hex digit that follows, and the C after it is one.
    struct Case {
        std::vector<std::vector<std::string>> files;  // the states of each file's records
        std::vector<std::string> states;
        Axes axes;
    } cases[] = {
        {{{"NRM", "T200", "T300"}, {"NRM", "T100", "T200"}},
         {"NRM", "T100", "T200", "T300"},
         {{"Temperature (\u00B0C)", {"NRM", "T100", "T200", "T300"}}}},
        {{{"AF100", "AF20"}, {"AF10", "NRM"}}, {"NRM", "AF10", "AF20", "AF100"}, {{"AF field (mT)", {"NRM", "AF10", "AF20", "AF100"}}}},
        {{{"BAKED", "T300", "AF5", "NRM", "AFTER", "20mT"}},
         {"NRM", "AF5", "20mT", "T300", "BAKED", "AFTER"},
         {{"AF field (mT)", {"NRM", "AF5", "20mT"}},
          {"Temperature (\u00B0C)", {"NRM", "T300"}},
          {"Treatment", {"NRM", "BAKED", "AFTER"}}}},
        // The degree sign as the DOS programs wrote it, in code page 437;
        // one treatment however it is spelled.
        {{{"TH300", "300\xF8" "C", "T 250"}}, {"T 250", "TH300"}, {{"Temperature (\u00B0C)", {"T 250", "TH300"}}}},
    };
    // File f holds one specimen, S0 for the first and S1 for the second, with a record per state
    // in the order given. The value is 100 throughout, because order and axes are what is
    // compared.
    for (const Case& k : cases) {
        std::vector<Input> inputs;
        for (std::size_t f = 0; f < k.files.size(); ++f) {
            std::string bytes = su1Title;
            for (const std::string& st : k.files[f]) bytes += su1Record("S" + std::to_string(f), "B", 10, st, 100);
            inputs.push_back({write("F" + std::to_string(f) + ".SU1", bytes), Kind::su1});
        }
        const LineChart c = std::get<LineChart>(chart(inputs, false));
        EXPECT_EQ(c.states, k.states) << k.states.front();
        Axes axes;
        // An axis stores its states as indices into c.states, so they are turned back into labels
        // before the comparison. NRM can then be seen on several axes although it is one state of
        // the chart.
        for (const auto& a : c.axes) {
            axes.push_back({a.label, {}});
            for (std::size_t i : a.states) axes.back().second.push_back(c.states[i]);
        }
        EXPECT_EQ(axes, k.axes) << k.states.front();
    }
}

// Every spelling of a treatment is that treatment: one state, one place on
// its axis; the same treatment spelled twice in a series is a state
// measured twice, the later value drawn. A label that names no treatment is
// told once, with the file and its records.
TEST_F(SusdataPlot, LabelsReadAsTreatments) {
    // Runs through each label form with its parsed step. The first record uses the plain spelling
    // and the second the form under test, so reading the label wrongly would give two states
    // instead of one.
    for (const auto& f : testing::labelForms()) {
        // The name of an NRM form is not used for the first record; NRM is written out, as that is
        // how the state is named in the warning.
        const std::string canonical = f.step.kind == Step::nrm ? "NRM" : f.name;
        const std::string file = write("L.SU1", su1Title + su1Record("S", "B", 10, canonical, 100) +
                                                    su1Record("S", "B", 10, f.label, 90));
        std::string warnings;
        const LineChart c = std::get<LineChart>(chart({{file, Kind::su1}}, false, &warnings));
        // Must hold before steps[0] and series[0] are looked at. The value 90 further down shows
        // that the second spelling landed in the same place and replaced the 100.
        ASSERT_EQ(c.states.size(), 1u) << f.label;
        EXPECT_EQ(c.steps[0], f.step) << f.label;
        EXPECT_EQ(c.panels[0].series[0].values, (std::vector<std::optional<double>>{90})) << f.label;
        // The warning's text is compared where the two spellings differ; it must quote the first
        // one, not the label of the record that repeats it.
        if (canonical != f.label) {
            EXPECT_EQ(warnings, "susdata: " + file + ": S was measured twice in the state \"" + canonical +
                                    "\" (records 2 and 3); both are kept, the later one is drawn\n")
                << f.label;
        }
    }
    // The unread label is used by two specimens, S in record 3 and R in record 4, after the title
    // and the NRM record. One warning must name both records, not one warning for each specimen.
    for (const std::string& label : testing::unreadLabels()) {
        const std::string file = write("U.SU1", su1Title + su1Record("S", "B", 10, "NRM", 100) +
                                                    su1Record("S", "B", 10, label, 90) + su1Record("R", "B", 10, label, 80));
        std::string warnings;
        const LineChart c = std::get<LineChart>(chart({{file, Kind::su1}}, false, &warnings));
        // The axis for unread labels comes last, behind the one that NRM may be on, hence back()
        // and not a fixed index.
        EXPECT_EQ(c.axes.back().label, "Treatment") << label;
        EXPECT_EQ(warnings, "susdata: " + file + ": the state \"" + label +
                                "\" names no treatment (records 3, 4); drawn on an axis of its own, after the treatments\n");
    }
}

// Two files of the same specimens (an AF and a thermal series) are two
// series, each labelled with its file, never one curve from AF100 to T5.
TEST_F(SusdataPlot, TwoFilesOfTheSameSpecimensAreTwoSeries) {
    // P1 is in both files, with an NRM in each. Merged by name they would give a false repeat of
    // NRM; the empty warning text below shows that this does not happen.
    const std::string af = write("AF.SU1", su1Title + su1Record("P1", "B", 10, "NRM", 100) +
                                               su1Record("P1", "B", 10, "AF100", 20));
    const std::string th = write("TH.SU1", su1Title + su1Record("P1", "B", 10, "NRM", 90) +
                                               su1Record("P1", "B", 10, "T5", 80));
    std::string warnings;
    const LineChart c = std::get<LineChart>(chart({{af, Kind::su1}, {th, Kind::su1}}, false, &warnings));
    EXPECT_EQ(warnings, "");
    EXPECT_EQ(c.states, (std::vector<std::string>{"NRM", "AF100", "T5"}));
    ASSERT_EQ(c.axes.size(), 2u);
    ASSERT_EQ(c.panels.size(), 1u);
    const auto& series = c.panels[0].series;
    ASSERT_EQ(series.size(), 2u);
    // Specimens that share a name are told apart by the file's name without its folder, which is
    // enough here because the two file names differ.
    EXPECT_EQ(series[0].name, "P1 (AF.SU1)");
    // Both series share the chart's three states, and each is empty where the other file has the
    // step: AF100 belongs to the first, T5 to the second.
    EXPECT_EQ(series[0].values, (std::vector<std::optional<double>>{100, 20, std::nullopt}));
    EXPECT_EQ(series[1].name, "P1 (TH.SU1)");
    EXPECT_EQ(series[1].values, (std::vector<std::optional<double>>{90, std::nullopt, 80}));
}

// Normalised by the value drawn at the reference step (NRM, or the step
// --reference names): the curve is exactly 1 there, also where NRM was
// measured twice.
TEST_F(SusdataPlot, NormalisedByTheValueDrawnAtTheReference) {
    // ZERO has 0 at NRM, so dividing by it is impossible and the whole specimen is dropped with a
    // warning. M1 is written with AF10 before NRM, so taking the first record as reference would
    // divide by 1 instead of 4.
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
    EXPECT_EQ(c.panels[0].yLabel, "\u03C7/\u03C7\u2080");
    EXPECT_EQ(warnings, "susdata: ZERO: the value at NRM is 0, so it cannot be normalised; left out\n");

    // NRM measured twice (500, then 400 before AF20 at 320).
    const std::string twice = write("T.SU1", su1Title + su1Record("S", "B", 10, "NRM", 500) + su1Record("S", "B", 10, "NRM", 400) +
                                                 su1Record("S", "B", 10, "AF20", 320) + su1Record("S", "B", 10, "AF40", 200));
    const LineChart t = std::get<LineChart>(chart({{twice, Kind::su1}}, true));
    // The divisor is 400, the later NRM, and not 500: 400/400 = 1, 320/400 = 0.8 and 200/400 =
    // 0.5. With 500 the curve would start at 0.8.
    EXPECT_EQ(t.panels[0].series[0].values, (std::vector<std::optional<double>>{1, 0.8, 0.5}));
    EXPECT_EQ(t.panels[0].yLabel, "\u03BA/\u03BA\u2080");
    PlotOptions at;
    at.normalise = true;
    // Spelled differently from the file's AF20 on purpose: the reference is matched as a
    // treatment, while the axis label uses the file's spelling.
    at.reference = "20 mT";
    const LineChart r = std::get<LineChart>(chart({{twice, Kind::su1}}, at));
    // Now everything is divided by the 320 at AF20: 400/320 = 1.25, 320/320 = 1 and 200/320 =
    // 0.625, so points before the reference may lie above 1.
    EXPECT_EQ(r.panels[0].series[0].values, (std::vector<std::optional<double>>{1.25, 1, 0.625}));
    EXPECT_EQ(r.panels[0].yLabel, "\u03BA/\u03BA\u2080 (at AF20)");
    at.reference = "T300";
    std::ostringstream err;
    std::int64_t skipped = 0;
    // A reference that no record has is an error and not a warning, so chartOf is called directly
    // here; the fixture's helper expects a normal return.
    EXPECT_THROW(chartOf({{twice, Kind::su1}}, at, err, skipped), tevrak::Failure);
}

// Bulk and mass values never share an axis: a panel each. The spread of
// the three directions goes with each value; --log leaves out what it
// cannot show, and says so.
TEST_F(SusdataPlot, OneQuantityPerPanelWithTheSpreadOfTheDirections) {
    // B1 at NRM has 9, 10 and 11: mean 10, and sample deviation the root of (1 + 0 + 1)/2 = 1. Its
    // AF10 mean is -1, which has no logarithm. M1 is of the mass kind and has NRM alone, so its
    // AF10 place is empty without any warning.
    const std::string su3 = write("Q.SU3", su3Title + su3Record("B1", "B", 10, "NRM", 9, 10, 11) +
                                               su3Record("B1", "B", 10, "AF10", -1, -1, -1) +
                                               su3Record("M1", "M", 2, "NRM", 4, 4, 4));
    PlotOptions options;
    options.log = true;
    options.spread = true;
    std::string warnings;
    const LineChart c = std::get<LineChart>(chart({{su3, Kind::su3}}, options, &warnings));
    ASSERT_EQ(c.panels.size(), 2u);
    EXPECT_EQ(c.panels[0].yLabel, "\u03BA (10\u207B\u2076 SI)");
    EXPECT_EQ(c.panels[1].yLabel, "\u03C7 (10\u207B\u2079 m\u00B3/kg)");
    EXPECT_EQ(c.panels[0].series[0].values, (std::vector<std::optional<double>>{10, std::nullopt}));
    EXPECT_EQ(c.panels[0].series[0].sd, (std::vector<std::optional<double>>{1, std::nullopt}));
    // Three equal directions give a spread of 0, which is a value; an empty optional is kept for a
    // state that has none.
    EXPECT_EQ(c.panels[1].series[0].sd, (std::vector<std::optional<double>>{0, std::nullopt}));
    EXPECT_EQ(warnings, "susdata: --log: 1 value <= 0 left out (the first: B1 in AF10)\n");
    EXPECT_TRUE(c.spread);
    // The spread of the directions is anisotropy: drawn only when asked.
    options.spread = false;
    const LineChart plain = std::get<LineChart>(chart({{su3, Kind::su3}}, options));
    EXPECT_FALSE(plain.spread);
    // With spread off the deviations are absent from the data, not just hidden by the flag, so
    // nothing that reads the series can draw them.
    EXPECT_EQ(plain.panels[0].series[0].sd, (std::vector<std::optional<double>>{std::nullopt, std::nullopt}));
}

// Each panel shows every specimen that has its quantity; the total where
// nothing was calculated. --quantity keeps one. More specimens than bars
// fit make a distribution.
TEST_F(SusdataPlot, BarsOfASusFile) {
    // The five texts after the name end in the total, the bulk and the mass value, and a 0 counts
    // as not calculated. M therefore has no bulk bar, and T, with neither, falls back to its total
    // of 3.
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
    // Every panel keeps a place for all three names, so values[i] belongs to names[i] and T is an
    // empty place here.
    EXPECT_EQ(c.panels[1].values, (std::vector<std::optional<double>>{5, 5, none}));
    EXPECT_EQ(c.panels[2].what, BarChart::total);
    EXPECT_EQ(c.panels[2].values, (std::vector<std::optional<double>>{none, none, 3}));
    EXPECT_EQ(c.panels[0].yLabel, "\u03BA (10\u207B\u2076 SI)");

    PlotOptions mass;
    mass.quantity = BarChart::mass;
    const BarChart m = std::get<BarChart>(chart({{sus, Kind::sus}}, mass));
    // With one quantity asked for, specimens without it leave the names as well, so T takes no
    // slot and no empty place remains.
    EXPECT_EQ(m.names, (std::vector<std::string>{"B", "M"}));
    ASSERT_EQ(m.panels.size(), 1u);
    EXPECT_EQ(m.panels[0].values, (std::vector<std::optional<double>>{5, 5}));

    PlotOptions two;
    // Three specimens against a limit of 2 switches the result from bars to a distribution. The
    // limit counts specimens of the file: the mass panel has just two, yet it is drawn as a
    // distribution with n = 2.
    two.maxBars = 2;
    const Distribution d = std::get<Distribution>(chart({{sus, Kind::sus}}, two));
    EXPECT_EQ(d.specimens, 3);
    ASSERT_EQ(d.panels.size(), 3u);
    EXPECT_EQ(d.panels[1].n, 2);
}

// Past what bars show, each quantity's histogram with N, its median and
// quartiles, counted over every specimen.
TEST_F(SusdataPlot, ADistributionOfManySpecimens) {
    std::string bytes = testing::susHeader();
    // Bulk values run from 1 to 101, an odd count chosen so that the median and quartiles fall on
    // whole ranks: 1 + 0.5 × 100 = 51, 1 + 0.25 × 100 = 26 and 1 + 0.75 × 100 = 76.
    for (int i = 1; i <= 101; ++i) {
        char bulk[16];
        std::snprintf(bulk, sizeof bulk, "%d", i);
        bytes += testing::susRecord("S" + std::to_string(i), " 1", " 1", " 3", bulk, "0");
    }
    PlotOptions options;
    options.maxBars = 50;
    const Distribution d = std::get<Distribution>(chart({{write("MANY.SUS", bytes), Kind::sus}}, options));
    EXPECT_EQ(d.specimens, 101);
    ASSERT_EQ(d.panels.size(), 1u);
    const auto& p = d.panels[0];
    EXPECT_EQ(p.n, 101);
    EXPECT_EQ(p.median, 51);
    EXPECT_EQ(p.q1, 26);
    EXPECT_EQ(p.q3, 76);
    // The bins must add up to n; the smallest and largest values, 1 and 101, lie at the ends,
    // where a wrong bin edge would lose them.
    std::int64_t counted = 0;
    for (auto n : p.counts) counted += n;
    EXPECT_EQ(counted, 101);
    // No limit is passed this time, so the command's own one applies and 101 is above it. The run
    // succeeds, and the change of drawing is told on the error stream.
    const auto r = runSusdata({"plot", write("MANY.SUS", bytes), "-o", path("many.png"), "--size", "40x30mm"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "susdata: 101 specimens, more than bars show: drawn as their distribution (N, median and quartiles)\n");
}

TEST_F(SusdataPlot, PngOfTheRequestedSizeAndNotBlank) {
    const std::string png = path("k.png");
    const auto r = runSusdata({"plot", demag(), "-o", png, "--width", "640", "--height", "400"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Cairo reports a failed read through the surface's status and not by a null pointer, so the
    // status is asserted before the size and pixels are used.
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(s), 640);
    EXPECT_EQ(cairo_image_surface_get_height(s), 400);
    // Cairo asks for a flush before its pixel memory is read directly.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    long coloured = 0, ink = 0;
    for (int y = 0; y < 400; ++y) {
        // Rows are stride bytes apart, which may be more than four times the width. A pixel is a
        // 32-bit word in the machine's own byte order, so masking the word gives the colours on
        // any platform; the top byte is not colour and is masked off.
        const auto* px = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < 640; ++x) {
            const std::uint32_t p = px[x] & 0xFFFFFF;
            if (p != 0xFFFFFF) ++ink;
            const int r8 = (p >> 16) & 0xFF, g8 = (p >> 8) & 0xFF, b8 = p & 0xFF;
            // Grey has equal channels, so a gap of more than 60 between neighbouring ones marks a
            // coloured pixel; faint edges of a line may fall below it.
            if (std::abs(r8 - g8) > 60 || std::abs(g8 - b8) > 60) ++coloured;  // the lines, not the grey axes
        }
    }
    cairo_surface_destroy(s);
    // At least 2% of the picture, 640 × 400 / 50 = 5120 pixels, must differ from white. The second
    // bound makes sure that the ink is not axes and text alone.
    EXPECT_GT(ink, 640 * 400 / 50);
    EXPECT_GT(coloured, 500);
}

// The chunks of a PNG after its signature: type and data.
std::vector<std::pair<std::string, std::string>> pngChunks(const std::string& png) {
    std::vector<std::pair<std::string, std::string>> chunks;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, so 12 bytes is
    // the smallest. The loop ends once fewer than that remain.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        std::uint32_t length = 0;
        // The length is stored high byte first. The cast matters: where char is signed, a byte of
        // 0x80 or more would otherwise widen to a negative number and spoil the upper bits.
        for (int i = 0; i < 4; ++i) length = length << 8 | static_cast<unsigned char>(png[at + static_cast<std::size_t>(i)]);
        chunks.emplace_back(png.substr(at + 4, 4), png.substr(at + 8, length));
        // Steps over data and overhead together: an IHDR of 13 bytes starting at 8 puts the next
        // chunk at 8 + 12 + 13 = 33.
        at += 12 + length;
    }
    return chunks;
}

// Sizes on paper: a PNG of the pixels the size and --dpi make, its pixels
// per inch recorded (pHYs, read back by cairo's reader as well).
TEST_F(SusdataPlot, PhysicalSizes) {
    // Pixels are millimetres / 25.4 × dpi, rounded: 85 mm at 300 gives 1003.9, so 1004, and 60 mm
    // gives 709. Pixels per metre are dpi / 0.0254, so 300 gives 11811. A size in pixels leaves
    // the density at that same default.
    struct Case {
        std::vector<std::string> args;
        int width, height;
        std::uint32_t pixelsPerMetre;
    } cases[] = {
        {{}, 1004, 709, 11811},  // single column, 85 x 60 mm at 300 per inch
        {{"--size", "double"}, 2067, 1299, 11811},
        {{"--size", "85x60mm", "--dpi", "600"}, 2008, 1417, 23622},
        {{"--size", "3.5x2.5in", "--dpi", "100"}, 350, 250, 3937},
        {{"--width", "640", "--height", "400"}, 640, 400, 11811},
    };
    for (const Case& k : cases) {
        std::vector<std::string> args{"plot", demag(), "-o", path("k.png")};
        args.insert(args.end(), k.args.begin(), k.args.end());
        const auto r = runSusdata(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string png = dir.read("k.png");
        const auto chunks = pngChunks(png);
        ASSERT_GE(chunks.size(), 3u);
        EXPECT_EQ(chunks[0].first, "IHDR");
        // The density has to come before the image data to be valid in a PNG; here it is expected
        // right after the header.
        EXPECT_EQ(chunks[1].first, "pHYs");
        std::string phys;
        // Writes the number high byte first, as PNG stores it: 11811 is 0x2E23, so the bytes are
        // 00 00 2E 23. The shift binds tighter than the mask, so no brackets are needed.
        for (int i = 24; i >= 0; i -= 8) phys += static_cast<char>(k.pixelsPerMetre >> i & 0xFF);
        // Horizontal and vertical density are equal, and the final byte 1 says that the unit is
        // the metre.
        EXPECT_EQ(chunks[1].second, phys + phys + '\1');
        cairo_surface_t* s = cairo_image_surface_create_from_png(path("k.png").c_str());
        ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(s), k.width);
        EXPECT_EQ(cairo_image_surface_get_height(s), k.height);
        cairo_surface_destroy(s);
    }
    // Pages are measured in points, 72 to the inch: 85 mm is 85 / 25.4 × 72 = 240.9, so 241, and
    // 60 mm is 170. The texts without a result lack a unit, lack a side, have a side of zero or
    // use an unknown name.
    struct Size {
        std::string text;
        std::optional<std::pair<int, int>> points;
    } sizes[] = {{"single", std::pair{241, 170}}, {"85x60mm", std::pair{241, 170}}, {"8.5x6cm", std::pair{241, 170}},
                 {"2x1in", std::pair{144, 72}},   {"85x60", std::nullopt},           {"85mm", std::nullopt},
                 {"0x60mm", std::nullopt},        {"triple", std::nullopt}};
    for (const Size& z : sizes) {
        const auto page = pageOfSize(z.text);
        ASSERT_EQ(page.has_value(), z.points.has_value()) << z.text;
        // Both sides are known to agree by now, so an empty page is a size refused as expected and
        // has nothing more to compare.
        if (!page) continue;
        EXPECT_EQ(std::lround(page->width), z.points->first) << z.text;
        EXPECT_EQ(std::lround(page->height), z.points->second) << z.text;
        EXPECT_EQ(page->font, 9);
    }
}

// Groups of specimens: each drawn as its mean with ±1 s.d. of its
// specimens and N in its name, by a prefix or by the sites of a groups file.
TEST_F(SusdataPlot, GroupsAsTheirMeans) {
    // AA has 100, 200 and 300 at NRM: mean 200, sample deviation 100. At AF10 just 90 and 110
    // remain: mean 100, deviation the root of (100 + 100)/1. N in the name stays 3, as it counts
    // the group's specimens and not those at a step.
    const std::string su1 = write("G.SU1", su1Title + su1Record("AA-1", "B", 10, "NRM", 100) + su1Record("AA-2", "B", 10, "NRM", 200) +
                                               su1Record("AA-3", "B", 10, "NRM", 300) + su1Record("BB-1", "B", 10, "NRM", 50) +
                                               su1Record("AA-1", "B", 10, "AF10", 90) + su1Record("AA-2", "B", 10, "AF10", 110));
    PlotOptions prefix;
    prefix.grouping = Grouping::byPrefix(2);
    const LineChart c = std::get<LineChart>(chart({{su1, Kind::su1}}, prefix));
    EXPECT_TRUE(c.groups);
    ASSERT_EQ(c.panels[0].series.size(), 2u);
    const auto& aa = c.panels[0].series[0];
    EXPECT_EQ(aa.name, "AA (N = 3)");
    EXPECT_EQ(aa.values, (std::vector<std::optional<double>>{200, 100}));
    EXPECT_EQ(aa.sd[0], 100);
    EXPECT_NEAR(*aa.sd[1], std::sqrt(200.0), 1e-12);
    EXPECT_EQ(c.panels[0].series[1].name, "BB (N = 1)");
    // One specimen has no deviation, as n - 1 would be 0, and at AF10 BB has no value at all; both
    // give an empty optional.
    EXPECT_EQ(c.panels[0].series[1].sd, (std::vector<std::optional<double>>{std::nullopt, std::nullopt}));

    // The envelope is the specimens' spread: no error bars of the
    // directions over it.
    const std::string su3 = write("G.SU3", su3Title + su3Record("AA-1", "B", 10, "NRM", 9, 10, 11) +
                                               su3Record("AA-2", "B", 10, "NRM", 19, 20, 21));
    // Spread is asked for, yet the chart's flag must come out false for groups. The specimens'
    // means are 10 and 20, so the group's deviation is the root of (25 + 25)/1, not the 1 found
    // among each one's directions.
    prefix.spread = true;
    const LineChart e = std::get<LineChart>(chart({{su3, Kind::su3}}, prefix));
    EXPECT_FALSE(e.spread);
    EXPECT_NEAR(*e.panels[0].series[0].sd[0], std::sqrt(50.0), 1e-12);

    // By site; a specimen the file does not name is a group of its own.
    PlotOptions file;
    // Rows may be split by commas or tabs. A third column names the site; BB-1 has none, so its
    // second column, B1, names its group. AA-1 and AA-2 join as north although their second
    // columns differ.
    file.grouping = Grouping::fromFile(write("groups.csv", "AA-1,A1,north\nAA-2,A2,north\nBB-1\tB1\n"));
    std::string warnings;
    const LineChart g = std::get<LineChart>(chart({{su1, Kind::su1}}, file, &warnings));
    ASSERT_EQ(g.panels[0].series.size(), 3u);
    // Groups come in the order in which their first specimen appears in the data, which puts the
    // unlisted AA-3 between the two named ones.
    EXPECT_EQ(g.panels[0].series[0].name, "north (N = 2)");
    EXPECT_EQ(g.panels[0].series[1].name, "AA-3 (N = 1)");
    EXPECT_EQ(g.panels[0].series[2].name, "B1 (N = 1)");
    EXPECT_EQ(warnings, "susdata: " + path("groups.csv") + ": 1 specimen is in no group (AA-3); each is a sample and site of its own\n");
    const auto r = runSusdata({"plot", su1, "--groups", path("groups.csv")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("a north (N = 2)"), std::string::npos) << r.out;
}

// The ink of a PNG's outermost columns of pixels, left and right.
long inkAtTheSides(const std::string& file) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(file.c_str());
    // The -1 keeps an unreadable picture apart from a clean edge, since the caller expects exactly
    // 0.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return -1;
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    long ink = 0;
    for (int y = 0; y < h; ++y) {
        const auto* px = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) + y * stride);
        // Two columns on each side are looked at. The comparison adds 1 for a pixel that is not
        // white, so text running off the page gives a count above 0.
        for (int x : {0, 1, w - 2, w - 1}) ink += (px[x] & 0xFFFFFF) != 0xFFFFFF;
    }
    cairo_surface_destroy(s);
    return ink;
}

// 300 specimens of two files of one name in two folders, each series
// named with its file's whole path: a picture whose legend is never cut at
// the page's edge, with their groups or without them.
TEST_F(SusdataPlot, ManySpecimensNeverCutTheLegend) {
    std::vector<std::string> args{"plot"};
    for (const char* folder : {"first-site-of-the-survey", "second-site-of-the-survey"}) {
        std::string bytes = su1Title;
        for (int i = 0; i < 150; ++i) {
            // The running number makes each name unique within its file, and the second folder
            // repeats the same 150 names. Specimen and file name together are then still
            // ambiguous, which forces the long folder names into the legend.
            const std::string name = "SITE" + std::to_string(i % 12) + "-" + std::to_string(i);
            bytes += su1Record(name, "B", 10, "NRM", 100 + i) + su1Record(name, "B", 10, "AF20", 50 + i);
        }
        // The folder must exist before the file is written into it.
        std::filesystem::create_directory(path(folder));
        args.push_back(write(std::string(folder) + "/MANY.SU1", bytes));
    }
    args.insert(args.end(), {"-o", path("many.png")});
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, std::vector<std::string>{"--group", "5"}}) {
        // A copy per run, so that the grouping arguments of one pass never reach another.
        std::vector<std::string> a = args;
        a.insert(a.end(), extra.begin(), extra.end());
        const auto r = runSusdata(a);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(inkAtTheSides(path("many.png")), 0) << (extra.empty() ? "" : extra[0]);
    }
}

#ifdef SUSDATA_HAVE_EXPAT
// The width and height attributes of the root element, as written.
struct SvgRoot {
    // Filled by the parser's callback; an empty name means that no element has been seen yet.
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
    // Expat takes a plain function pointer, so the lambda may capture nothing and reaches the
    // result through the user data set above.
    XML_SetStartElementHandler(parser, [](void* user, const XML_Char* name, const XML_Char** attrs) {
        auto* root = static_cast<SvgRoot*>(user);
        // The callback runs for every element; returning once a name is stored keeps nested
        // elements from overwriting the root's size.
        if (!root->name.empty()) return;
        root->name = name;
        // Attributes come as name, value, name, value and end with a null pointer, hence the step
        // of 2.
        for (int i = 0; attrs[i]; i += 2) {
            if (std::string(attrs[i]) == "width") root->width = attrs[i + 1];
            if (std::string(attrs[i]) == "height") root->height = attrs[i + 1];
        }
    });
    // The final 1 tells the parser that this is all of the input, so a document cut short is an
    // error and not a wait for more.
    const bool parsed = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
    const XML_LChar* why = XML_ErrorString(XML_GetErrorCode(parser));
    // Expat has no text for the state without an error and returns null, from which a std::string
    // must not be built.
    const std::string error = why ? why : "";
    XML_ParserFree(parser);
    EXPECT_TRUE(parsed) << error;
    EXPECT_EQ(root.name, "svg");
    // The same width that means pixels for a PNG is written as points in an SVG.
    EXPECT_EQ(root.width, "500pt");
    EXPECT_EQ(root.height, "300pt");
#endif
}

TEST_F(SusdataPlot, PdfOfBars) {
    const std::string sus = write("A.SUS", testing::susHeader() + testing::susRecord("S", " 1", " 2", " 3", " 4", " 5"));
    // The upper-case ending also shows that the format is chosen without regard to case.
    const auto r = runSusdata({"plot", sus, "-o", path("bars.PDF")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string pdf = dir.read("bars.PDF");
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    // The search starts 8 bytes before the end, so the end marker must be the last thing in the
    // file save for a line break; a file cut off earlier fails.
    EXPECT_NE(pdf.find("%%EOF", pdf.size() - 8), std::string::npos);
}

TEST_F(SusdataPlot, TextChartWithoutOutput) {
    const auto r = runSusdata({"plot", demag()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "\u03BA (10\u207B\u2076 SI)");
    EXPECT_NE(r.out.find("NRM"), std::string::npos);
    EXPECT_NE(r.out.find("AF field (mT), to scale"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Temperature (\u00B0C), to scale"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("a R1   b R2"), std::string::npos) << r.out;
    // The label is right-aligned before the bar, and three blanks put the point in NRM's slot,
    // left of the steps.
    EXPECT_NE(r.out.find("       200 |   a"), std::string::npos) << r.out;  // the first point at the top left, NRM

    const std::string sus = write("A.SUS", testing::susHeader() + testing::susRecord("BIG", "0", "0", " 10", " 40", "0") +
                                               testing::susRecord("SMALL", "0", "0", " 10", " 20", "0"));
    const auto bars = runSusdata({"plot", sus});
    // The largest value fills 56 characters and the rest are in proportion: 20 of 40 gives 28.
    // Names are padded to 9 columns so that the bars start level.
    EXPECT_NE(bars.out.find("BIG      " + std::string(56, '#') + " 40\n"), std::string::npos) << bars.out;
    EXPECT_NE(bars.out.find("SMALL    " + std::string(28, '#') + " 20\n"), std::string::npos) << bars.out;

    // Value labels at round numbers (1, 2 or 5 times a power of ten).
    const std::string odd = write("ODD.SU1", su1Title + su1Record("R", "B", 10, "NRM", 187.3f) +
                                                 su1Record("R", "B", 10, "AF10", 12.7f));
    const auto ticks = runSusdata({"plot", odd});
    std::istringstream lines(ticks.out);
    std::vector<std::string> labels;
    for (std::string l; std::getline(lines, l);) {
        const std::size_t bar = l.find(" |");
        if (bar == std::string::npos) continue;
        const std::string label = l.substr(0, bar);
        // Rows of the chart between ticks have blanks before the bar and are passed over. The
        // labels are gathered from the top down, so they are expected in falling order.
        if (label.find_first_not_of(' ') != std::string::npos) labels.push_back(label.substr(label.find_first_not_of(' ')));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"150", "100", "50"})) << ticks.out;
}

// Log axes at 1, 2 and 5 times the powers of ten, every mantissa where
// fewer of those fall in; NRM in a place of its own before the first step,
// not at 0 °C.
TEST_F(SusdataPlot, TicksAndPlaces) {
    // From 0.97 to 3.1 the mantissas 1, 2 and 5 give just two ticks, so 3 is added. From 0.8 to 60
    // they give six, which is enough. Over six decades they would crowd the axis, so the powers of
    // ten stand alone.
    struct Case {
        double lo, hi;
        std::vector<double> ticks;
    } cases[] = {
        {0.97, 3.1, {1, 2, 3}},
        {0.8, 60, {1, 2, 5, 10, 20, 50}},
        {1, 1e6, {1, 10, 100, 1000, 1e4, 1e5, 1e6}},
    };
    for (const Case& k : cases) EXPECT_EQ(chart::logScale(k.lo, k.hi, 0).ticks, k.ticks) << k.lo << ".." << k.hi;

    // T0 is a real step at 0 °C next to an NRM, so the two would fall on one place if NRM were
    // drawn as 0. The records are out of order, while the places follow the sorted states.
    const std::string su1 = write("P.SU1", su1Title + su1Record("S", "B", 10, "T100", 90) + su1Record("S", "B", 10, "NRM", 100) +
                                               su1Record("S", "B", 10, "T0", 95) + su1Record("S", "B", 10, "T600", 20));
    const LineChart c = std::get<LineChart>(chart({{su1, Kind::su1}}, false));
    ASSERT_EQ(c.axes.size(), 1u);
    const chart::XLayout x = chart::xLayoutOf(c, c.axes[0], 5);
    ASSERT_EQ(x.at.size(), 4u);  // NRM, T0, T100, T600
    EXPECT_EQ(x.at[0], chart::XLayout::nrmAt);
    // The heated steps start no further left than 0.12, leaving a gap after NRM at 0.04, and the
    // last one must stay within the right end at 1.
    EXPECT_GE(x.at[1], chart::XLayout::stepsFrom);
    EXPECT_LT(x.at[1], x.at[2]);
    EXPECT_LE(x.at[3], 1);

    const auto titled = runSusdata({"plot", su1, "--title", "Baked clay, site 4"});
    EXPECT_EQ(titled.out.substr(0, titled.out.find('\n')), "Baked clay, site 4");
}

// Each request must end with status 2 and exactly one known message, compared whole, so a changed
// word or an extra warning fails as well.
TEST_F(SusdataPlot, RefusedRequests) {
    const std::string su1 = demag();
    // A file with NRM alone, so that a reference at T900 is a readable treatment which no record
    // has; the message can then not be about the spelling.
    const std::string once = write("ONCE.SU1", su1Title + su1Record("S", "B", 10, "NRM", 1));
    // A header without specimens is enough, because its cases are refused for the kind of file and
    // not for what is in it.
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
        {{"plot", su1, "--size", "85x60"}, "susdata: --size 85x60: not single, double or WxH in mm, cm or in (85x60mm)\n"},
        {{"plot", su1, "--reference", "AF20"}, "susdata: --reference goes with --normalise\n"},
        {{"plot", once, "--normalise", "--reference", "T900"}, "susdata: --reference T900: no record has this treatment\n"},
        {{"plot", su1, "--quantity", "mass"}, "susdata: --quantity is for .SUS files\n"},
        {{"plot", sus, "--group", "2"}, "susdata: --group and --groups are for the series of .SU1 and .SU3 files\n"},
    };
    for (const Case& c : cases) {
        const auto r = runSusdata(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.err, c.message);
    }
}

}  // namespace
}  // namespace susdata
