/*
 * Runs the calculation over small .SUS files and checks the rewritten bytes, the closing screen
 * text and the nominal volume left in the state. Each test writes ROCK1.SUS first and then calls
 * calculate(), which feeds the keyboard and starts the run. The results follow total * nominal
 * volume / volume for bulk and total * nominal volume / mass for mass susceptibility. In the
 * fields a bare "0" means not given, while a number that was entered or calculated has a leading
 * blank or a minus sign, so " 0" is a real zero.
 */
#include <gtest/gtest.h>

#include "brolix/test_fixture.h"
#include "tevrak/console/text_field.h"

namespace brolix {
namespace {

using testing::BrolixTest;
using testing::headerBytes;
using tevrak::ScreenLog;
using testing::specimenBytes;

class Calculation : public BrolixTest {
protected:
    // ROCK1.SUS alone at the root is the browser's first cell.
    void calculate() {
        // Both inputs are queued before the run because nothing can type once it has started: the
        // key takes the file in the browser, and the empty answer serves the closing ENTER
        // question. The empty keyboard checked below shows that the run asked for exactly these.
        press(tevrak::keys::enter);
        type("");
        st.mainChoice = 4;
        runCalculation(st);
        EXPECT_TRUE(t.keyboard.empty());
        EXPECT_FALSE(st.dataChannel.isOpen());
    }
};

// With the header's nominal volume of 10, S1 gives 123.4 * 10 / 9.87 = 125.0253 and 123.4 * 10 /
// 25.3 = 48.7747. S4 and S5 have only one divisor, so only one result is filled in. S2 has no
// total, so even its known mass and volume give nothing. S6 to S8 carry an entered " 0", which is
// reported as zero, where the "0" of S3 is reported as unknown.
TEST_F(Calculation, FillsWhatTheDataAllowAndReportsTheRest) {
    writeFile("ROCK1.SUS", headerBytes() + specimenBytes("S1", " 25.3", " 9.87", " 123.4") +
                               specimenBytes("S2", " 25", " 10", "0") + specimenBytes("S3", "0", "0", " 5") +
                               specimenBytes("S4", " 10", "0", " 100") + specimenBytes("S5", "0", " 20", " 50") +
                               // Zero or tiny masses and volumes beside results of earlier ones.
                               specimenBytes("S6", " 0", " 10", " 7", "0", " 3") +
                               specimenBytes("S7", " 4", " 0", " 7", " 2") +
                               specimenBytes("S8", " 0", " 0", " 7", " 2", " 3") +
                               specimenBytes("S9", "0", " 1.401E-45", " 7", " 2"));
    tevrak::ScreenLog log;
    // The title is no longer on the screen when the run ends, so the log has to catch it while it
    // is shown. The log is a local that dies before the fixture's screen does, hence the detach
    // right after the run.
    t.screen.attach(&log);
    calculate();
    t.screen.attach(nullptr);
    EXPECT_TRUE(log.showed(1, "Calculation of Bulk and Mass Susceptibility"));
    // A record is a name padded to 14, five fields of 10 and CR LF, 66 bytes in all. The earlier
    // results of S6 to S9 (" 3", " 2") are gone wherever the new run had a divisor but no usable
    // number, so no old result stands beside data that no longer give it.
    const std::string after = headerBytes() +
                              "S1             25.3      9.87      123.4     125.0253  48.7747  \r\n"
                              "S2             25        10       0         0         0         \r\n"
                              "S3            0         0          5        0         0         \r\n"
                              "S4             10       0          100      0          100      \r\n"
                              "S5            0          20        50        25       0         \r\n"
                              "S6             0         10        7         7        0         \r\n"
                              "S7             4         0         7        0          17.5     \r\n"
                              "S8             0         0         7        0         0         \r\n"
                              "S9            0          1.401E-45 7        0         0         \r\n";
    EXPECT_EQ(file("ROCK1.SUS"), after);
    EXPECT_EQ(t.screenText(1, 22),
              "Specimen S1            Bulk s. = 125.0253 Mass s. = 48.7747\n"
              "\n"
              "Specimen S2            not measured, calculation impossible\n"
              "\n"
              "Specimen S3            volume and mass unknown, calculation impossible\n"
              "Specimen S4            Bulk s. =0         Mass s. = 100\n"
              "Specimen S5            Bulk s. = 25       Mass s. =0\n"
              "\n"
              "Specimen S6            mass is zero, mass s. impossible\n"
              "Specimen S6            Bulk s. = 7        Mass s. =0\n"
              "\n"
              "Specimen S7            volume is zero, bulk s. impossible\n"
              "Specimen S7            Bulk s. =0         Mass s. = 17.5\n"
              "\n"
              "Specimen S8            mass and volume are zero, calculation impossible\n"
              "Specimen S8            Bulk s. =0         Mass s. =0\n"
              "\n"
              "Specimen S9            result too large, calculation impossible\n"
              "Specimen S9            Bulk s. =0         Mass s. =0\n"
              "\n"
              "For Continuation Press ENTER?\n"
              "\n");
    // The run leaves the header's volume in the state.
    EXPECT_EQ(st.nominalVolume, 10.0f);

    // A second run gives the same file.
    calculate();
    // This holds because results are worked out from mass, volume and total, never from earlier
    // results, and the marker "0" written for a failed result is read as not given.
    EXPECT_EQ(file("ROCK1.SUS"), after);
}

// A result that is no number keeps the marker in its field, and the one
// that could be calculated is kept; the line says whether the mass, the
// volume or both are zero, or a result is too large for its field.
TEST_F(Calculation, AResultThatIsNoNumberSaysWhy) {
    // The limit is that of a float, about 3.4E+38. In bulkTooLarge, 3E+37 * 10 / .001 = 3E+41 does
    // not fit, but 3E+37 * 10 / 1 = 3E+38 does and is stored.
    const std::string tooLarge = "result too large, calculation impossible";
    const std::string zeroMass = "mass is zero, mass s. impossible";
    struct Case {
        const char* name;
        std::string mass, volume, total;
        // A result whose divisor is not given keeps its earlier text: tinyVolume has mass "0", so
        // " 6" stays. A divisor that is given but yields no number replaces the earlier text with
        // "0", as zeroMass does.
        std::string bulk, massSusceptibility;  // as stored after (" 5" and " 6" before)
        std::string why;  // the lines, each after an empty one
    };
    // zeroMassAndTinyVolume has two different causes, so its text holds two lines, and the second
    // needs its own specimen prefix. When one cause covers both results, as in bothTooLarge, the
    // line appears once.
    const Case cases[] = {
        {"bothTooLarge", " 1", " .001", " 3E+38", "0", "0", tooLarge},
        {"bulkTooLarge", " 1", " .001", " 3E+37", "0", " 3E+38", tooLarge},
        {"negativeTooLarge", " 1", "0", "-3E+38", " 5", "0", tooLarge},  // only the mass is given
        {"tinyVolume", "0", " 1.401E-45", " 7", "0", " 6", tooLarge},
        {"zeroMass", " 0", " 10", " 7", " 7", "0", zeroMass},
        {"zeroVolume", " 2", " 0", " 7", "0", " 35", "volume is zero, bulk s. impossible"},
        {"zeroVolumeNoMass", "0", " 0", " 7", "0", " 6", "volume is zero, bulk s. impossible"},
        {"zeroBoth", " 0", " 0", " 7", "0", "0", "mass and volume are zero, calculation impossible"},
        {"zeroMassAndTinyVolume", " 0", " 1E-44", " 7", "0", "0",
         zeroMass + "\n\nSpecimen S1            " + tooLarge},
    };
    for (const auto& c : cases) {
        // Every case starts with " 5" and " 6" in the result fields, so a field that was left
        // alone can be told from one that was reset to "0".
        writeFile("ROCK1.SUS", headerBytes() + specimenBytes("S1", c.mass, c.volume, c.total, " 5", " 6"));
        calculate();
        EXPECT_EQ(file("ROCK1.SUS"),
                  headerBytes() + specimenBytes("S1", c.mass, c.volume, c.total, c.bulk, c.massSusceptibility))
            << c.name;
        // The bulk text is padded to 10 as in the file, which puts "Mass s. =" in a fixed column.
        // Only the start of the screen is compared, because the ENTER question follows.
        const std::string shown = "\nSpecimen S1            " + c.why + "\nSpecimen S1            Bulk s. =" +
                                  tevrak::fixedField(c.bulk, 10) + "Mass s. =" + c.massSusceptibility + "\n";
        EXPECT_EQ(t.screenText(1, 25).substr(0, shown.size()), shown) << c.name;
    }
}

// One row of the table: the header's volume as text, the record before and after the run, and the
// nominal volume expected in the state. The header text need not be a number.
struct VolumeCase {
    const char* name;
    const char* headerVolume;
    std::string record;
    std::string expected;
    float nominalVolume;
};

class CalculationVolumes : public Calculation, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(CalculationVolumes, NominalVolumeComesFromTheHeader) {
    const VolumeCase& c = GetParam();
    // A value from an earlier measurement must not survive: the 65 and "xx" rows would fail if
    // this 10 were used instead of the header.
    st.nominalVolume = 10;
    writeFile("ROCK1.SUS", headerBytes(c.headerVolume) + c.record);
    calculate();
    EXPECT_EQ(file("ROCK1.SUS"), headerBytes(c.headerVolume) + c.expected);
    EXPECT_EQ(st.nominalVolume, c.nominalVolume);
}

// LargeCoils gives 100 * 65 / 65 = 100. NoNumber reads as volume 0, so both results are calculated
// zeros, stored as " 0" and not as the marker "0". The row names become part of the test names, so
// googletest needs them unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, CalculationVolumes,
    ::testing::Values(VolumeCase{"LargeCoils", "65", specimenBytes("S1", "0", " 65", " 100"),
                                 specimenBytes("S1", "0", " 65", " 100", " 100"), 65},
                      VolumeCase{"NoNumber", "xx", specimenBytes("S1", " 4", " 2", " 100"),
                                 specimenBytes("S1", " 4", " 2", " 100", " 0", " 0"), 0},
                      // -.001763571 has eleven characters; the field keeps six digits.
                      VolumeCase{"LongResult", "10", specimenBytes("S1", " 7", " 7", "-.0012345"),
                                 specimenBytes("S1", " 7", " 7", "-.0012345", "-.00176357", "-.00176357"), 10}),
    [](const auto& info) { return std::string(info.param.name); });

// A file with a header and no records is left unchanged, yet the run still waits for ENTER, which
// uses up the empty answer queued by calculate().
TEST_F(Calculation, EmptyFile) {
    writeFile("ROCK1.SUS", headerBytes());
    calculate();
    EXPECT_EQ(file("ROCK1.SUS"), headerBytes());
    EXPECT_EQ(t.screenText(1, 5), "\nEmpty File, No Calculation\n\nFor Continuation Press ENTER?\n\n");
}

}  // namespace
}  // namespace brolix
