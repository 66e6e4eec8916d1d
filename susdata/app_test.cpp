/*
 * Runs the susdata command on small files built record by record and compares its exit status,
 * output and messages with expected text. Most tests write their files into a folder, pass the
 * paths to runSusdata and check the status, out and err it returns. The expected rows and messages
 * start from the same path strings, so the comparisons hold wherever the folder lies. Record
 * numbers in messages count the header or title as record 1, so the first specimen is record 2.
 * The last two tests need no files and read the help text instead.
 */
#include "susdata/app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>

#include "susdata/csv.h"
#include "susdata/numbers.h"
#include "susdata/susdata_test_util.h"
#include "susdata/text.h"
#include "susdata/treatment_test_util.h"

namespace susdata {
namespace {

using testing::runSusdata;
using testing::su1Record;
using testing::su1Title;
using testing::su3Record;
using testing::su3Title;
using testing::susHeader;
using testing::susRecord;

using SusdataFiles = testing::FilesInAFolder;

// ---- CSV of each kind, compared whole ----

TEST_F(SusdataFiles, SusToCsv) {
    // A field of "0" with no blank before it stands for a value that was not given and becomes an
    // empty cell, while " 0" is a measured zero and is written as 0. The ZERO record has both: its
    // bulk " 0" gives 0, its mass susceptibility "0" gives nothing. Byte 0x81 is the u-umlaut of
    // the DOS code page and comes out as UTF-8 C3 BC. The literal is split after it because the
    // hex escape would otherwise take in the C of CK2.
    const std::string file = write("ROCK1.SUS", susHeader(65) +
                                                    susRecord("ROCK1", " 25.3", " 9.87", " 123.4", " 125.0253", " 48.7747") +
                                                    susRecord("R\x81" "CK2", "0", "0", " 500", "0", "0") +
                                                    susRecord("ZERO", " 0", " 1E-08", "-12.5", " 0", "0"));
    const auto r = runSusdata({"csv", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "file,specimen,mass_g,volume_cm3,total_e6,bulk_e6_si,mass_e9_m3_per_kg,nominal_volume_cm3\r\n" +
                  file + ",ROCK1,25.3,9.87,123.4,125.0253,48.7747,65\r\n" +
                  file + ",R\xC3\xBC" "CK2,,,500,,,65\r\n" +
                  file + ",ZERO,0,1e-8,-12.5,0,,65\r\n");
}

// The type letter settles two cells: B gives bulk with E-6 SI, M gives mass with E-9 m3/kg. The
// third name holds a comma and quotes, so its cell is quoted and the inner quotes are doubled.
TEST_F(SusdataFiles, Su1ToCsv) {
    const std::string file = write("DEMO.SU1", su1Title + su1Record("ROCK1", "B", 10, "NRM", 53.3f) +
                                                   su1Record("ROCK1", "B", 10, "AF20", 0.5f) +
                                                   su1Record("R,2 \"X\"", "M", 2.5f, "T300", -0.0004f));
    const auto r = runSusdata({"csv", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "file,specimen,quantity,volume_or_mass,state,treatment_kind,treatment_mT,treatment_degC,susceptibility,unit\r\n" +
                  file + ",ROCK1,bulk,10,NRM,NRM,,,53.3,E-6 SI\r\n" +
                  file + ",ROCK1,bulk,10,AF20,AF,20,,0.5,E-6 SI\r\n" +
                  file + ",\"R,2 \"\"X\"\"\",mass,2.5,T300,thermal,,300,-0.0004,E-9 m3/kg\r\n");
}

// susc_sd is the sample deviation, dividing by n - 1, taken about the unrounded mean of the three
// readings. For 53.3, 52.9 and 54.1 the squared deviations from 53.4333 add up to 0.74667; half of
// that is 0.37333, whose root is 0.6110101. Using the mean cell's 53.4 would give 0.6124 instead.
// The BIG record shows seven significant digits, 12345678 becoming 12345680, and large values
// written without an exponent.
TEST_F(SusdataFiles, Su3ToCsv) {
    const std::string file = write("DEMO.SU3", su3Title + su3Record("ROCK1", "B", 10, "NRM", 53.3f, 52.9f, 54.1f) +
                                                   su3Record("ROCK1", "B", 10, "AF20", 0.5f, 0.52f, 0.48f) +
                                                   su3Record("BIG", "M", 12345678.0f, "300C", 1e7f, 2e7f, 3e7f));
    const auto r = runSusdata({"csv", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "file,specimen,quantity,volume_or_mass,state,treatment_kind,treatment_mT,treatment_degC,mean,susc1,susc2,"
              "susc3,unit,susc_sd\r\n" +
                  file + ",ROCK1,bulk,10,NRM,NRM,,,53.4,53.3,52.9,54.1,E-6 SI,0.6110101\r\n" +
                  file + ",ROCK1,bulk,10,AF20,AF,20,,0.5,0.5,0.52,0.48,E-6 SI,0.02\r\n" +
                  file + ",BIG,mass,12345680,300C,thermal,,300,20000000,10000000,20000000,30000000,E-9 m3/kg,10000000\r\n");
}

// Every spelling of a treatment gives its kind and value beside the label
// as typed; a label naming no treatment is told once and leaves them empty.
TEST_F(SusdataFiles, TheTreatmentBesideTheLabel) {
    // The path is needed before the file exists, because the expected rows are built in the same
    // loops as the records and start with it.
    const std::string file = path("FORMS.SU1");
    std::string records, expected;
    for (const auto& f : testing::labelForms()) {
        records += su1Record("P1", "B", 10, f.label, 1);
        // The value goes into the mT cell for af and into the degC cell for thermal; a step of
        // another kind, such as NRM, leaves both empty.
        expected += file + ",P1,bulk,10," + cellText(f.label) + "," + kindName(f.step.kind) + "," +
                    (f.step.kind == Step::af ? decimalText(f.step.value) : "") + "," +
                    (f.step.kind == Step::thermal ? decimalText(f.step.value) : "") + ",1,E-6 SI\r\n";
    }
    // Each unread label is used by two neighbouring records, so that the single warning has to
    // list both record numbers.
    for (const std::string& label : testing::unreadLabels()) {
        records += su1Record("P1", "B", 10, label, 1) + su1Record("P2", "B", 10, label, 1);
        expected += file + ",P1,bulk,10," + label + ",,,,1,E-6 SI\r\n" + file + ",P2,bulk,10," + label + ",,,,1,E-6 SI\r\n";
    }
    write("FORMS.SU1", su1Title + records);
    // With --raw the labels come out as typed, so the expected cells need no apostrophe in front
    // of a label that looks like a formula.
    const auto r = runSusdata({"csv", "--raw", file});
    EXPECT_EQ(r.status, 0);
    // The header line is cut off, CR LF included, as other tests compare it.
    EXPECT_EQ(r.out.substr(r.out.find("\r\n") + 2), expected);
    std::string warnings;
    // The title is record 1 and the readable labels follow from record 2, so the first unread
    // label stands at their count plus 2. With 3 readable labels they fill records 2 to 4, and the
    // first warning names records 5 and 6.
    std::int64_t record = static_cast<std::int64_t>(testing::labelForms().size()) + 2;
    for (const std::string& label : testing::unreadLabels()) {
        warnings += "susdata: " + file + ": the state \"" + label + "\" names no treatment (records " +
                    std::to_string(record) + ", " + std::to_string(record + 1) + "); its treatment cells are left empty\n";
        record += 2;
    }
    EXPECT_EQ(r.err, warnings);
}

// .SU1 and .SU3 files together: one table of the columns of both.
TEST_F(SusdataFiles, Su1AndSu3InOneTable) {
    // In the joint table a .SU1 row fills susceptibility and leaves mean, susc1 to susc3 and
    // susc_sd empty; a .SU3 row does the opposite. The unit column is shared, so both rows must
    // keep the same number of cells.
    const std::string su1 = write("A.SU1", su1Title + su1Record("P1", "B", 10, "NRM", 53.3f));
    const std::string su3 = write("B.SU3", su3Title + su3Record("P2", "M", 2, "AF20", 0.5f, 0.52f, 0.48f));
    const auto r = runSusdata({"csv", su1, su3});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "file,specimen,quantity,volume_or_mass,state,treatment_kind,treatment_mT,treatment_degC,susceptibility,"
              "mean,susc1,susc2,susc3,unit,susc_sd\r\n" +
                  su1 + ",P1,bulk,10,NRM,NRM,,,53.3,,,,,E-6 SI,\r\n" +
                  su3 + ",P2,mass,2,AF20,AF,20,,,0.5,0.5,0.52,0.48,E-9 m3/kg,0.02\r\n");
}

// Several files of one kind: one header, the rows in file order.
TEST_F(SusdataFiles, FilesFollowEachOther) {
    const std::string a = write("A.SU1", su1Title + su1Record("A1", "B", 10, "NRM", 1));
    const std::string b = write("b.su1", su1Title + su1Record("B1", "B", 10, "NRM", 2));
    // The files are given as b, then a, so sorting by name would show up in the rows. The
    // lower-case extension of b.su1 must be accepted too.
    const auto r = runSusdata({"csv", b, a});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "file,specimen,quantity,volume_or_mass,state,treatment_kind,treatment_mT,treatment_degC,"
                     "susceptibility,unit\r\n" +
                         b + ",B1,bulk,10,NRM,NRM,,,2,E-6 SI\r\n" + a + ",A1,bulk,10,NRM,NRM,,,1,E-6 SI\r\n");
}

// ---- bad input ----

// Each damaged record is named and skipped, the others are written, and the
// status says that something was left out.
TEST_F(SusdataFiles, DamagedRecordsAreSkipped) {
    std::string noLineEnd = susRecord("NOEND", " 1", " 1", " 1", " 1", " 1");
    // Bytes 64 and 65 are the CR LF closing a 66-byte record. They are overwritten, not removed,
    // so the length stays the same and the records after it still start where they should.
    noLineEnd.replace(64, 2, "  ");
    std::string control = susRecord("CTRL", " 1", " 1", " 1", " 1", " 1");
    control[3] = '\t';
    // The header is record 1, so the damaged ones are 3, 4, 5, 6 and 8, with GOOD2 between them as
    // record 7 to show that reading goes on. An empty volume is an error, unlike the "0" fields of
    // GOOD2, which just give empty cells. The last piece has 9 bytes and ends the file inside a
    // record.
    const std::string file = write("BAD.SUS", susHeader() + susRecord("GOOD1", " 1", " 2", " 3", " 4", " 5") +
                                                  susRecord("WORD", " abc", " 2", " 3", " 4", " 5") + noLineEnd +
                                                  control + susRecord("BLANK", " 1", "", " 3", " 4", " 5") +
                                                  susRecord("GOOD2", " 6", " 7", " 8", "0", "0") + "SHORT   1");
    const auto r = runSusdata({"csv", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "file,specimen,mass_g,volume_cm3,total_e6,bulk_e6_si,mass_e9_m3_per_kg,nominal_volume_cm3\r\n" +
                         file + ",GOOD1,1,2,3,4,5,10\r\n" + file + ",GOOD2,6,7,8,,,10\r\n");
    EXPECT_EQ(r.err, "susdata: " + file + ", record 3: the mass \" abc\" is no number; skipped\n" +
                         "susdata: " + file + ", record 4: it does not end in CR LF; skipped\n" +
                         "susdata: " + file + ", record 5: it holds control bytes; skipped\n" +
                         "susdata: " + file + ", record 6: the volume \"\" is no number; skipped\n" +
                         "susdata: " + file + ", record 8: short (9 of 66 bytes); skipped\n" +
                         "susdata: 5 records skipped\n");
}

TEST_F(SusdataFiles, DamagedTivanRecordsAndHeader) {
    // The last record is built from its text fields because su1Record is given the volume as a
    // number and so cannot leave it blank.
    const std::string su1 = write("BAD.SU1", su1Title + su1Record("OK", "B", 10, "NRM", 1) +
                                                 su1Record("TYPE", "X", 10, "NRM", 1) +
                                                 tivan::SpecimenRecord1{"NOVM", "B", "", "NRM", " 1"}.bytes());
    auto r = runSusdata({"csv", su1});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "file,specimen,quantity,volume_or_mass,state,treatment_kind,treatment_mT,treatment_degC,"
                     "susceptibility,unit\r\n" +
                         su1 + ",OK,bulk,10,NRM,NRM,,,1,E-6 SI\r\n");
    EXPECT_NE(r.err.find(su1 + ", record 3: the type \"X\" is neither B nor M"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(su1 + ", record 4: the V/M \"\" is no number"), std::string::npos) << r.err;

    // A header without its nominal volume: the rows are written without it.
    std::string header = susHeader();
    // The nominal volume is the two characters at offset 62 of the header.
    header.replace(62, 2, "xx");
    const std::string sus = write("NOVOL.SUS", header + susRecord("A", " 1", " 1", " 1", " 1", " 1"));
    r = runSusdata({"csv", sus});
    // The specimen row is written, yet the status is 1, since the unreadable header value was left
    // out. The row therefore ends in a comma with an empty last cell.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(",A,1,1,1,1,1,\r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(sus + ", record 1: the header: the nominal volume \"xx\" is no number"), std::string::npos);
}

TEST_F(SusdataFiles, AMixOfKindsIsRefused) {
    // Both files hold a header or title and no specimens, so the refusal rests on their kinds
    // alone and comes before any output.
    const std::string sus = write("A.SUS", susHeader());
    const std::string su1 = write("B.SU1", su1Title);
    const auto r = runSusdata({"csv", sus, su1});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "susdata: a .SUS file and a .SU1 or .SU3 file cannot share a table: " + sus + ", " + su1 + "\n");
}

// Usage errors and files that cannot be read end with 2 before anything is
// written, naming the file and the reason.
TEST_F(SusdataFiles, UsageErrorsAndUnreadableFiles) {
    const std::string good = write("A.SUS", susHeader() + susRecord("A", " 1", " 1", " 1", " 1", " 1"));
    // The folder is named like a .SUS file so that it gets past the check of the extension and
    // fails as a directory.
    std::filesystem::create_directory(dir.path() / "D.SUS");
    const std::string missing = (dir.path() / "NONE.SUS").string();
    const std::string folder = (dir.path() / "D.SUS").string();
    const std::string other = write("notes.txt", "x");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"csv", good, missing}, "susdata: " + missing + ": No such file or directory\n"},
        {{"csv", folder}, "susdata: " + folder + ": Is a directory\n"},
        {{"csv", other}, "susdata: " + other + ": not a .SUS, .SU1 or .SU3 file (the extension tells the kind)\n"},
        {{"csv"}, "susdata: FILE is required\nRun with --help for more information.\n"},
        {{}, "susdata: A subcommand is required\nRun with --help for more information.\n"},
        {{"sort", good}, "susdata: A subcommand is required\nRun with --help for more information.\n"},
    };
    for (const Case& c : cases) {
        const auto r = runSusdata(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        // In the first case a readable file comes before the missing one, so empty output shows
        // that no row of the good file was written before the other failed.
        EXPECT_EQ(r.out, "") << c.message;
        EXPECT_EQ(r.err, c.message);
    }
}

// A name a spreadsheet would run as a formula gets an apostrophe; numbers,
// negative ones too, stay numbers. --raw leaves the texts as they are.
TEST_F(SusdataFiles, FormulasAreNotPassedToSpreadsheets) {
    // The guard looks at the first character: =, +, - or @ brings an apostrophe unless the whole
    // text is a number. So -5 and -.5 stay, -2+3 and a lone - are guarded, and A=B is left alone
    // because its sign is not in front. Where the cell also needs quoting, the apostrophe goes
    // inside the quotes.
    struct Case {
        const char* name;
        const char* cell;  // guarded
    } cases[] = {
        {"=1+2", "'=1+2"},          {"+A1", "'+A1"},       {"-A1", "'-A1"},    {"@SUM(A1)", "'@SUM(A1)"},
        {"=HYPERLINK(\"x", "\"'=HYPERLINK(\"\"x\""}, {"-2+3", "'-2+3"},     {"-", "'-"},
        {"-5", "-5"},               {"+7", "+7"},          {"-1.5E-3", "-1.5E-3"}, {"-.5", "-.5"},
        {"A=B", "A=B"},             {"ROCK-1", "ROCK-1"},
    };
    std::string records = su1Title;
    for (const Case& c : cases) records += su1Record(c.name, "B", 10, "NRM", 1);
    const std::string file = write("F.SU1", records);
    for (const bool raw : {false, true}) {
        std::vector<std::string> args{"csv", file};
        if (raw) args.push_back("--raw");
        const auto r = runSusdata(args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string expected =
            "file,specimen,quantity,volume_or_mass,state,treatment_kind,treatment_mT,treatment_degC,susceptibility,unit\r\n";
        for (const Case& c : cases) {
            std::string plain;
            // A raw name still needs CSV quoting, as the HYPERLINK one does with its quote
            // character. A one-cell line supplies that, and its closing CR LF is cut off below.
            appendCsvLine(std::vector<std::string>{c.name}, plain);
            expected += file + "," + (raw ? plain.substr(0, plain.size() - 2) : c.cell) + ",bulk,10,NRM,NRM,,,1,E-6 SI\r\n";
        }
        EXPECT_EQ(r.out, expected) << (raw ? "--raw" : "guarded");
    }
}

TEST(SusdataHelp, ListsTheCommandsAndStatuses) {
    const auto r = runSusdata({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* word : {"csv", "xlsx", "magic", "plot", "Exit status: 0"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

// The help is broken at blanks to the terminal's width, the descriptions
// going on under their column; no word is lost.
TEST(SusdataHelp, FitsTheTerminal) {
    const testing::Environment columns("COLUMNS", "60");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"summary", "--help"}, {"plot", "--help"}}) {
        const auto r = runSusdata(args);
        EXPECT_EQ(r.status, 0);
        std::istringstream lines(r.out);
        // The width is counted in characters, not bytes, so text outside ASCII does not count
        // double.
        for (std::string line; std::getline(lines, line);) EXPECT_LE(characters(line), 60u) << args.front() << ": " << line;
        // This wider setting must end with the loop body, because the next pass and the check
        // after the loop need 60 columns again.
        const testing::Environment unlimited("COLUMNS", "250");
        std::istringstream wide(runSusdata(args).out), narrow(r.out);
        // Reading strings from a stream splits at any white space, so line breaks and indents drop
        // out and just the words and their order are compared.
        EXPECT_EQ(std::vector<std::string>(std::istream_iterator<std::string>(narrow), {}),
                  std::vector<std::string>(std::istream_iterator<std::string>(wide), {}))
            << args.front();
    }
    // Checks the hanging indent: a description broken before "header row" goes on under its own
    // column, not at the left edge.
    EXPECT_NE(runSusdata({"--help"}).out.find("\n                              header row"), std::string::npos);
}

}  // namespace
}  // namespace susdata
