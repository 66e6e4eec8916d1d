/*
 * Checks the conversion of measurement files into MagIC tables, from the treatment told by one
 * state label up to whole runs of the magic command. Two tests call treatmentOf and MagicTables
 * directly; the others write small SU1, SU3 or SUS files into a folder, hand their paths to
 * runSusdata, and compare the exit status, the messages and mostly the tables read back. Most
 * texts are compared in full, so a change of number format, column order or wording shows here.
 * Where a test reads specimens.txt without having given -s, it relies on that table going beside
 * the -o file.
 */
#include "susdata/magic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "susdata/susdata_test_util.h"
#include "susdata/text.h"
#include "susdata/treatment_test_util.h"

namespace susdata {
namespace {

using testing::runSusdata;

// Celsius becomes kelvin by adding 273 and mT becomes tesla: t37.5 gives 310.5 and AF2.5 gives
// 0.0025. Either the prefix or the unit is enough to tell the kind of step, but the two must
// agree: AF20C falls back to plain LP-X, as does a label without a usable number.
TEST(SusdataMagic, StateLabelsGiveTheTreatment) {
    // An empty temperature or acField means that the cell stays blank, not that the value is zero.
    struct Case {
        const char* state;
        const char* temperature;
        const char* acField;
        const char* methodCodes;
    } cases[] = {
        {"NRM     ", "273", "", "LP-X:LT-NO"},
        {"nrm", "273", "", "LP-X:LT-NO"},
        {"T300    ", "573", "", "LP-X:LT-T-Z"},
        {"300C", "573", "", "LP-X:LT-T-Z"},
        {"t37.5", "310.5", "", "LP-X:LT-T-Z"},
        {"AF20    ", "", "0.02", "LP-X:LT-AF-Z"},
        {"20mT", "", "0.02", "LP-X:LT-AF-Z"},
        {"AF2.5", "", "0.0025", "LP-X:LT-AF-Z"},
        {"af100", "", "0.1", "LP-X:LT-AF-Z"},
        {"T300C   ", "573", "", "LP-X:LT-T-Z"},
        {"TH300", "573", "", "LP-X:LT-T-Z"},
        {"300\u00B0C", "573", "", "LP-X:LT-T-Z"},
        {"T 300", "573", "", "LP-X:LT-T-Z"},
        {"AF20mT", "", "0.02", "LP-X:LT-AF-Z"},
        {"AF 20", "", "0.02", "LP-X:LT-AF-Z"},
        {"20 mT", "", "0.02", "LP-X:LT-AF-Z"},
        {"AF20C", "", "", "LP-X"},
        {"TH", "", "", "LP-X"},
        {"AF", "", "", "LP-X"},
        {"C", "", "", "LP-X"},
        {"T-300", "", "", "LP-X"},
        {"AF1.2.3", "", "", "LP-X"},
        {"HEATED  ", "", "", "LP-X"},
        {"        ", "", "", "LP-X"},
    };
    for (const Case& c : cases) {
        const Treatment t = treatmentOf(c.state);
        EXPECT_EQ(t.temperature, c.temperature) << c.state;
        EXPECT_EQ(t.acField, c.acField) << c.state;
        EXPECT_EQ(t.methodCodes, c.methodCodes) << c.state;
        // The description is the label without the blanks around it. For the all-blank state
        // find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole label goes; in "NRM
        // " the last letter is at 2 and the cut starts at 3.
        std::string label = c.state;
        label.erase(label.find_last_not_of(' ') + 1);
        // On a label already empty the search gives npos, which min brings down to the size, 0.
        label.erase(0, std::min(label.size(), label.find_first_not_of(' ')));
        EXPECT_EQ(t.description, label) << c.state;
    }
}

// A tab or line end inside a value would shift the columns or split the
// row; the MagIC tools want UTF-8. The reader lets none of these through,
// and the row holds to it by itself.
TEST(SusdataMagic, ValuesKeepTheTableWhole) {
    // Both fields appear twice in a line, the specimen and the state each in a cell of its own and
    // in the measurement name, so a replacement made in one place only would be caught.
    Row row;
    row.specimen = "A\tB\r\nC\x1b";
    row.state = "X\tY\n";
    MagicTables tables;
    std::ostringstream err;
    std::string line;
    EXPECT_TRUE(tables.measurement("F.SU1", Kind::su1, row, err, line));
    // Thirteen columns are parted by twelve tabs; a thirteenth would have come from a value.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 12) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    // Each control character turns into its visible Unicode picture, U+2409 for a tab and U+241B
    // for an escape, so CR and LF stay two characters. The name itself is the file name without
    // its extension, the specimen and the state, joined by hyphens.
    EXPECT_EQ(line.substr(0, line.find('\t')), "F-A\u2409B\u240d\u240aC\u241b-X\u2409Y\u240a");
    EXPECT_TRUE(line.ends_with("\tX\u2409Y\u240a\n")) << line;
}

using SusdataMagicFiles = testing::FilesInAFolder;

// The two heading lines, which namesIn skips. Columns count from 0 there, so description is column
// 12 and experiment column 1.
const std::string magicColumns =
    "tab\tmeasurements\n"
    "measurement\texperiment\tspecimen\tsequence\tstandard\tquality\tmethod_codes\tcitations\ttreat_temp\t"
    "treat_ac_field\tsusc_chi_volume\tsusc_chi_mass\tdescription\n";

// Tests pick from this table by number: sample is 1, experiments 2, volume 6 and weight 7.
const std::string specimenColumns =
    "tab\tspecimens\n"
    "specimen\tsample\texperiments\tmethod_codes\tcitations\tresult_quality\tvolume\tweight\n";

TEST_F(SusdataMagicFiles, TableOfTivanAndBrolixFiles) {
    // Three equal readings per record, so the expected value does not depend on how they are
    // combined.
    const std::string su3 = write("DEMO.SU3", testing::su3Title +
                                                  testing::su3Record("ROCK1", "B", 10, "NRM", 53.3f, 53.3f, 53.3f) +
                                                  testing::su3Record("ROCK1", "B", 10, "AF20", 0.5f, 0.5f, 0.5f));
    // The mass of 2.5 g fills the weight cell and leaves the volume blank, and the susceptibility
    // goes to the mass column. BAKED has a number to write but no treatment, so its row is kept.
    const std::string su1 = write("M.SU1", testing::su1Title + testing::su1Record("R2", "M", 2.5f, "300C", 125.0253f) +
                                               testing::su1Record("R2", "M", 2.5f, "BAKED", 12));
    // S1 has a bulk and a mass value, and both columns are filled from one record. S2 has 0 for
    // both, which counts as not measured: its 500 does not bring it into the table.
    const std::string sus = write("A.SUS", testing::susHeader() +
                                               testing::susRecord("S1", " 25.3", " 9.87", " 123.4", " 125.0253", " 48.7747") +
                                               testing::susRecord("S2", "0", "0", " 500", "0", "0"));
    const std::string out = path("measurements.txt");
    const auto r = runSusdata({"magic", su3, su1, sus, "-o", out});
    // Neither message below changes the status: one row is still written and the other record has
    // nothing to write. The title or header is record 1, so the second record after it is called
    // record 3.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "susdata: " + su1 + ": the state \"BAKED\" names no treatment (record 3); written as LP-X with the "
                     "label as its description\n" +
                     "susdata: " + sus + ": no bulk or mass susceptibility in record 3; no measurement row for it\n");
    // The sequence runs on over all files, 1 to 5, and S2 uses up no number. 300C is named T300
    // but keeps its spelling as description; the SUS row has no state, so its name ends at the
    // specimen. Numbers keep up to five zeros after the point and then take an exponent:
    // 0.0000533, but 5e-7.
    EXPECT_EQ(dir.read("measurements.txt"),
              magicColumns +
                  "DEMO-ROCK1-NRM\tDEMO-ROCK1-LP-X\tROCK1\t1\tu\tg\tLP-X:LT-NO\tThis study\t273\t\t0.0000533\t\tNRM\n"
                  "DEMO-ROCK1-AF20\tDEMO-ROCK1-LP-X\tROCK1\t2\tu\tg\tLP-X:LT-AF-Z\tThis study\t\t0.02\t5e-7\t\tAF20\n"
                  "M-R2-T300\tM-R2-LP-X\tR2\t3\tu\tg\tLP-X:LT-T-Z\tThis study\t573\t\t\t1.25e-7\t300C\n"
                  "M-R2-BAKED\tM-R2-LP-X\tR2\t4\tu\tg\tLP-X\tThis study\t\t\t\t1.2e-8\tBAKED\n"
                  "A-S1\tA-S1-LP-X\tS1\t5\tu\tg\tLP-X\tThis study\t\t\t0.0001250253\t4.87747e-8\t\n");
    // cm³ and g in the files, m³ and kg in the table.
    EXPECT_EQ(dir.read("specimens.txt"),
              specimenColumns +
                  "ROCK1\tROCK1\tDEMO-ROCK1-LP-X\tLP-X:LT-NO:LT-AF-Z\tThis study\tg\t0.00001\t\n"
                  "R2\tR2\tM-R2-LP-X\tLP-X:LT-T-Z\tThis study\tg\t\t0.0025\n"
                  "S1\tS1\tA-S1-LP-X\tLP-X\tThis study\tg\t0.00000987\t0.0253\n");
}

// The first column of a table's rows.
std::vector<std::string> namesIn(const std::string& table, std::size_t column = 0) {
    // Gives one cell of each row in row order, repeats included. Each row must reach the wanted
    // column: once a line is used up, getline leaves the last cell in f. An empty cell at the very
    // end still reads as "", as the weight of a specimen given by volume does.
    std::vector<std::string> names;
    std::istringstream lines(table);
    std::string line;
    // The table's name and its column names are no rows.
    std::getline(lines, line);
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string f;
        for (std::size_t i = 0; i <= column; ++i) std::getline(fields, f, '\t');
        names.push_back(f);
    }
    return names;
}

// Two files of the same specimens, converted one by one and the tables put
// together: every measurement name once, an experiment per series; a state
// measured twice in one series keeps both rows under two names.
TEST_F(SusdataMagicFiles, TwoConversionsCombinedKeepEveryName) {
    // P1 and P2 have an NRM in both files, so only the file name in front can keep those
    // measurements apart. AF20 comes twice for P1 within this one file.
    const std::string af = write("DEMAG1.SU3", testing::su3Title + testing::su3Record("P1", "B", 10, "NRM", 5, 5, 5) +
                                                   testing::su3Record("P1", "B", 10, "AF20", 4, 4, 4) +
                                                   testing::su3Record("P1", "B", 10, "AF20", 3, 3, 3) +
                                                   testing::su3Record("P2", "B", 10, "NRM", 5, 5, 5));
    const std::string th = write("DEMAG2.SU3", testing::su3Title + testing::su3Record("P1", "B", 10, "NRM", 5, 5, 5) +
                                                   testing::su3Record("P1", "B", 10, "T300", 4, 4, 4) +
                                                   testing::su3Record("P2", "B", 10, "NRM", 5, 5, 5));
    // Separate runs know nothing of each other's names. Each needs its own -s too, or the second
    // would replace the first one's specimens.
    ASSERT_EQ(runSusdata({"magic", af, "-o", path("m1.txt"), "-s", path("s1.txt")}).status, 0);
    ASSERT_EQ(runSusdata({"magic", th, "-o", path("m2.txt"), "-s", path("s2.txt")}).status, 0);
    std::vector<std::string> names = namesIn(dir.read("m1.txt"));
    const std::vector<std::string> more = namesIn(dir.read("m2.txt"));
    names.insert(names.end(), more.begin(), more.end());
    // The first AF20 keeps the plain name and the repeat gets -2. DEMAG2 starts afresh, with no
    // suffix on its NRM.
    EXPECT_EQ(names, (std::vector<std::string>{"DEMAG1-P1-NRM", "DEMAG1-P1-AF20", "DEMAG1-P1-AF20-2", "DEMAG1-P2-NRM",
                                               "DEMAG2-P1-NRM", "DEMAG2-P1-T300", "DEMAG2-P2-NRM"}));
    std::vector<std::string> experiments = namesIn(dir.read("m1.txt"), 1);
    const std::vector<std::string> moreExperiments = namesIn(dir.read("m2.txt"), 1);
    experiments.insert(experiments.end(), moreExperiments.begin(), moreExperiments.end());
    // An experiment stands on every row of its series, so the set brings seven rows down to four
    // names.
    EXPECT_EQ(std::set<std::string>(experiments.begin(), experiments.end()),
              (std::set<std::string>{"DEMAG1-P1-LP-X", "DEMAG1-P2-LP-X", "DEMAG2-P1-LP-X", "DEMAG2-P2-LP-X"}));
    EXPECT_EQ(namesIn(dir.read("s1.txt"), 2), (std::vector<std::string>{"DEMAG1-P1-LP-X", "DEMAG1-P2-LP-X"}));
}

// A record without a specimen name is no row (MagIC needs the column);
// labels that name no treatment are told with their records.
TEST_F(SusdataMagicFiles, WhatCannotBeWrittenIsTold) {
    // The nameless specimen is record 2, after the title. The two HEATED records, 3 and 5, have
    // another between them and must still share one message.
    const std::string su1 = write("X.SU1", testing::su1Title + testing::su1Record("", "B", 10, "NRM", 1) +
                                               testing::su1Record("R", "B", 10, "HEATED", 2) +
                                               testing::su1Record("R", "B", 10, "AF20", 3) +
                                               testing::su1Record("R", "B", 10, "HEATED", 4));
    // With "-" the measurements go to standard output, while the specimens get a file through -s.
    const auto r = runSusdata({"magic", su1, "-o", "-", "-s", path("s.txt")});
    // A skipped record makes the status 1, where a label without a treatment alone leaves it 0.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "susdata: " + su1 + ", record 2: no specimen name, which a MagIC table must have; skipped\n" +
                         "susdata: " + su1 + ": the state \"HEATED\" names no treatment (records 3, 5); written as LP-X "
                         "with the label as its description\n" +
                         "susdata: 1 record skipped\n");
    // A label that names no treatment is still counted for repeats: the second HEATED becomes
    // HEATED-2.
    EXPECT_EQ(namesIn(r.out), (std::vector<std::string>{"X-R-HEATED", "X-R-AF20", "X-R-HEATED-2"}));
    EXPECT_EQ(namesIn(dir.read("s.txt")), (std::vector<std::string>{"R"}));
}

// Every spelling of a step names it by its short name, the label as typed
// in the description; the step under its short name as well is that step
// measured twice.
TEST_F(SusdataMagicFiles, EverySpellingOfAStepIsThatStep) {
    // Each form pairs a label as typed with the short name expected for it.
    for (const auto& f : testing::labelForms()) {
        SCOPED_TRACE(f.label);
        const std::string su1 = write("X.SU1", testing::su1Title + testing::su1Record("P1", "B", 10, f.label, 1) +
                                                   testing::su1Record("P1", "B", 10, f.name, 2));
        const auto r = runSusdata({"magic", su1, "-o", "-"});
        EXPECT_EQ(r.status, 0);
        // No message means that every spelling was taken for a treatment, not written as LP-X with
        // a warning.
        EXPECT_EQ(r.err, "");
        // The suffix on the second row shows that both spellings were counted as one step.
        EXPECT_EQ(namesIn(r.out), (std::vector<std::string>{"X-P1-" + f.name, "X-P1-" + f.name + "-2"}));
        EXPECT_EQ(namesIn(r.out, 12), (std::vector<std::string>{cellText(f.label), f.name}));
    }
}

// Two files that give one specimen different volumes (or masses): the
// first counts, the other is told.
TEST_F(SusdataMagicFiles, AVolumeOrMassGivenTwiceDifferently) {
    // This file is named first on the command line, so its 10 cm3 and 2 g are the values kept.
    const std::string a = write("A.SU1", testing::su1Title + testing::su1Record("P1", "B", 10, "NRM", 1) +
                                             testing::su1Record("P2", "M", 2, "NRM", 1));
    // P1 has 12 cm3 in records 2 and 3 but is told once. P2 agrees with the first file in record 4
    // and differs only in record 5.
    const std::string b = write("B.SU1", testing::su1Title + testing::su1Record("P1", "B", 12, "T100", 1) +
                                             testing::su1Record("P1", "B", 12, "T200", 1) +
                                             testing::su1Record("P2", "M", 2, "T100", 1) +
                                             testing::su1Record("P2", "M", 2.5f, "T200", 1));
    const auto r = runSusdata({"magic", a, b, "-o", path("m.txt")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "susdata: " + b + ", record 2: P1's volume 12 cm3 is not the 10 cm3 given before; the first is kept\n" +
                         "susdata: " + b + ", record 5: P2's mass 2.5 g is not the 2 g given before; the first is kept\n");
    // 10 cm3 is 0.00001 m3, and P2, known by mass, has no volume.
    EXPECT_EQ(namesIn(dir.read("specimens.txt"), 6), (std::vector<std::string>{"0.00001", ""}));
    EXPECT_EQ(namesIn(dir.read("specimens.txt"), 7), (std::vector<std::string>{"", "0.002"}));
}

// Samples, sites and the location beside the specimens: each specimen its
// own sample and site, or grouped by the first characters of its name, or
// by a file.
TEST_F(SusdataMagicFiles, SamplesSitesAndLocation) {
    const std::string su1 = write("X.SU1", testing::su1Title + testing::su1Record("GR-1a", "B", 10, "NRM", 1) +
                                               testing::su1Record("GR-1b", "B", 10, "NRM", 1) +
                                               testing::su1Record("GR-2a", "B", 10, "NRM", 1) +
                                               testing::su1Record("KL-1a", "B", 10, "NRM", 1));
    // One file mixes what the reader must take: a comment, a heading, commas, blanks around a
    // name, tabs and an empty line. KL-1a is left out on purpose, to be a group of its own.
    const std::string groups = write("groups.csv", "# the quarry\nspecimen,sample,site\nGR-1a,GR-1,GR\nGR-1b, GR-1 ,GR\n"
                                                   "GR-2a\tGR-2\tGR\n\n");
    struct Case {
        std::vector<std::string> args;
        // specimenSamples has an entry per specimen; the others have one per row of their own
        // table, with members joined by colons. With --group 4, GR-1a and GR-1b both shorten to
        // GR-1, whose members read GR-1a:GR-1b.
        std::vector<std::string> specimenSamples, samples, sampleSites, sampleSpecimens, sites, siteSamples;
        std::string location, locationSites, err;
    } cases[] = {
        {{},
         {"GR-1a", "GR-1b", "GR-2a", "KL-1a"},
         {"GR-1a", "GR-1b", "GR-2a", "KL-1a"},
         {"GR-1a", "GR-1b", "GR-2a", "KL-1a"},
         {"GR-1a", "GR-1b", "GR-2a", "KL-1a"},
         {"GR-1a", "GR-1b", "GR-2a", "KL-1a"},
         {"GR-1a", "GR-1b", "GR-2a", "KL-1a"},
         "unknown",
         "GR-1a:GR-1b:GR-2a:KL-1a",
         ""},
        {{"--group", "4", "--location", "Grotta"},
         {"GR-1", "GR-1", "GR-2", "KL-1"},
         {"GR-1", "GR-2", "KL-1"},
         {"GR-1", "GR-2", "KL-1"},
         {"GR-1a:GR-1b", "GR-2a", "KL-1a"},
         {"GR-1", "GR-2", "KL-1"},
         {"GR-1", "GR-2", "KL-1"},
         "Grotta",
         "GR-1:GR-2:KL-1",
         ""},
        {{"--groups", groups},
         {"GR-1", "GR-1", "GR-2", "KL-1a"},
         {"GR-1", "GR-2", "KL-1a"},
         {"GR", "GR", "KL-1a"},
         {"GR-1a:GR-1b", "GR-2a", "KL-1a"},
         {"GR", "KL-1a"},
         {"GR-1:GR-2", "KL-1a"},
         "unknown",
         "GR:KL-1a",
         "susdata: " + groups + ": 1 specimen is in no group (KL-1a); each is a sample and site of its own\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "each its own" : c.args[0]);
        // Every case writes to the same files, so each run must replace the tables of the one
        // before.
        std::vector<std::string> args{"magic", su1, "-o", path("measurements.txt")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = runSusdata(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(namesIn(dir.read("specimens.txt"), 1), c.specimenSamples);
        const std::string samples = dir.read("samples.txt");
        EXPECT_TRUE(samples.starts_with("tab\tsamples\nsample\tsite\tspecimens\tmethod_codes\tcitations\t")) << samples;
        EXPECT_EQ(namesIn(samples), c.samples);
        EXPECT_EQ(namesIn(samples, 1), c.sampleSites);
        EXPECT_EQ(namesIn(samples, 2), c.sampleSpecimens);
        const std::string sites = dir.read("sites.txt");
        EXPECT_EQ(namesIn(sites), c.sites);
        // Every site row carries the one location, whether given or "unknown".
        EXPECT_EQ(namesIn(sites, 1), std::vector<std::string>(c.sites.size(), c.location));
        EXPECT_EQ(namesIn(sites, 2), c.siteSamples);
        const std::string locations = dir.read("locations.txt");
        // Every row as many cells as the columns.
        for (const std::string& table : {samples, sites, locations, dir.read("specimens.txt")}) {
            std::istringstream lines(table);
            std::string line;
            std::getline(lines, line);
            std::getline(lines, line);
            // The heading sets the number of tabs; a row that drops its empty cells at the end
            // would fall short.
            const auto columns = std::count(line.begin(), line.end(), '\t');
            while (std::getline(lines, line)) EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), columns) << line;
        }
        EXPECT_EQ(namesIn(locations), std::vector<std::string>{c.location});
        EXPECT_EQ(namesIn(locations, 2), std::vector<std::string>{c.locationSites});
    }
    // SITE may be left out but SAMPLE may not, so a line with one cell stops the run with status
    // 2.
    const std::string bad = write("bad.csv", "GR-1a\n");
    const auto r = runSusdata({"magic", su1, "-o", path("measurements.txt"), "--groups", bad});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "susdata: " + bad + ", line 1: not SPECIMEN, SAMPLE and SITE (separated by a TAB or a comma, SITE may be left out)\n");
}

TEST_F(SusdataMagicFiles, TheDataFilesAreNeverTheOutput) {
    const std::string sus = write("A.SUS", testing::susHeader() + testing::susRecord("S", " 1", " 1", " 1", " 1", " 1"));
    // Kept to show that the refusal comes before anything is written to the file.
    const std::string before = dir.read("A.SUS");
    // The folder has to exist for "sub/.." to lead back to A.SUS. The two paths differ as text, so
    // comparing strings would not find them to be one file.
    std::filesystem::create_directory(dir.path() / "sub");
    const std::string sameByAnotherName = (dir.path() / "sub" / ".." / "A.SUS").string();
    const auto r = runSusdata({"magic", sus, "-o", sameByAnotherName});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "susdata: " + sameByAnotherName + ": is one of the data files read; susdata does not write to them\n");
    EXPECT_EQ(dir.read("A.SUS"), before);
}

// Two spellings of one new file (a doubled slash, "./", on Windows a '/'
// for a backslash): two tables wrote it in turn and the first was lost.
// They are refused as one name is.
TEST_F(SusdataMagicFiles, TwoSpellingsOfOneTableAreRefused) {
    const std::string su1 = write("X.SU1", testing::su1Title + testing::su1Record("R", "B", 10, "NRM", 1));
    std::filesystem::create_directory(dir.path() / "sub");
    // In the first, second and last cases the -o file is also the sites or samples table that goes
    // beside it; in the third, -o and -s are one file. The last is spelled plainly and must be
    // refused just the same.
    const std::vector<std::string> cases[] = {
        {"-o", path("sub//sites.txt"), "-s", path("sub/s.txt")},
        {"-o", path("sub/./samples.txt"), "-s", path("sub/s.txt")},
        {"-o", path("m.txt"), "-s", path("./m.txt")},
        {"-o", path("sub/sites.txt"), "-s", path("sub/s.txt")},
    };
    for (const std::vector<std::string>& c : cases) {
        std::vector<std::string> args{"magic", su1};
        args.insert(args.end(), c.begin(), c.end());
        const auto r = testing::runSusdata(args);
        EXPECT_EQ(r.status, 2) << c[1] << " " << c[3];
        // Only one word of the message is checked, so the rest may be reworded.
        EXPECT_NE(r.err.find("need"), std::string::npos) << r.err;
        // The refusal must come before any table is begun, or the folder would hold some of them.
        EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "sub")) << c[1] << " " << c[3];
        EXPECT_FALSE(std::filesystem::exists(path("m.txt"))) << c[1];
    }
}

}  // namespace
}  // namespace susdata
