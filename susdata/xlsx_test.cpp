/*
 * Most of these tests run the susdata command on small data files made in a temporary folder,
 * unpack the resulting workbook with unzip, and check the raw XML with string searches and regular
 * expressions. One test calls sheetName directly and needs no workbook. The fixture supplies the
 * folder and the unzipping, and two free helpers look up a cell's value and its number format.
 * Checks are tied to the exact text libxlsxwriter writes, including strings stored inline in the
 * cell, which follow from writeXlsx's constant-memory mode. Tests that open a book skip themselves
 * where unzip is not installed.
 */
#include "susdata/xlsx.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <regex>
#include <sstream>

#include "susdata/susdata_test_util.h"
#include "susdata/treatment_test_util.h"
#ifdef SUSDATA_HAVE_EXPAT
#include <expat.h>
#endif

namespace susdata {
namespace {

using testing::runSusdata;

TEST(SusdataXlsx, SheetNamesExcelTakes) {
    // One list serves all the calls below, so their order matters: each name returned is added to
    // it and can force a suffix on a later one.
    std::vector<std::string> used;
    EXPECT_EQ(sheetName("data/ROCK1.SUS", used), "ROCK1.SUS");
    // The directory is dropped and names are compared without regard to ASCII case, so this
    // collides with ROCK1.SUS. The spelling of the new file is kept in front of the suffix.
    EXPECT_EQ(sheetName("other/rock1.sus", used), "rock1.sus (2)");
    EXPECT_EQ(sheetName("a[1]:b*?.SU3", used), "a_1__b__.SU3");
    // Only an apostrophe at either end is replaced. The second one here is inside the name,
    // because the extension follows it.
    EXPECT_EQ(sheetName("'q'.SU1", used), "_q'.SU1");
    EXPECT_EQ(sheetName("a_very_long_name_of_a_data_file.SU1", used), "a_very_long_name_of_a_data_file");
    // The stem alone is 31 characters, so the first file loses just its extension. The suffix "
    // (2)" takes 4 of the 31, which leaves 27 characters of the base name.
    EXPECT_EQ(sheetName("x/a_very_long_name_of_a_data_file.SU1", used), "a_very_long_name_of_a_data_ (2)");
    // Cut by characters, not bytes: a name of 40 "ü" keeps 31 whole ones.
    std::string umlauts;
    // Each "ü" is two bytes, so the 31 characters kept are the first 62 bytes of the 80.
    for (int i = 0; i < 40; ++i) umlauts += "\xC3\xBC";
    EXPECT_EQ(sheetName(umlauts + ".SUS", used), umlauts.substr(0, 62));
    // A name of the old PCs (code page 437) and one with a control byte.
    EXPECT_EQ(sheetName("R\x81" "CK.SUS", used), "R\u00fc" "CK.SUS");
    // The escape byte becomes its visible symbol. The literal is split because B is a hexadecimal
    // digit and would otherwise be read as part of \x1b.
    EXPECT_EQ(sheetName("A\x1b" "B.SUS", used), "A\u241b" "B.SUS");
}

// Each test gets a fresh fixture, and so its own folder object and its own search for unzip.
class SusdataXlsxBook : public ::testing::Test {
protected:
    tevrak::TempFolder dir;
    // Empty when there is no unzip on the path; the tests that call member() check this first.
    std::string unzip = testing::programOnPath("unzip");

    // Returns the full path, ready to be passed as a command argument.
    std::string write(const std::string& name, const std::string& bytes) {
        dir.write(name, bytes);
        return (dir.path() / name).string();
    }
    // Unpacks one member to a string. A failed unzip gives an empty string, so checks that some
    // text is absent mean something only beside checks that other text is present.
    std::string member(const std::string& book, const std::string& name) {
        std::string pattern;  // unzip takes [ ] as a wildcard
        // The member "[Content_Types].xml" is asked for as "\[Content_Types\].xml"; unescaped, the
        // brackets would match a single character out of the set.
        for (char c : name) pattern += c == '[' || c == ']' ? std::string("\\") + c : std::string(1, c);
        return testing::programOutput({unzip, "-p", book, pattern}).value_or("");
    }
};

// The value a numeric cell holds: <c r="REF" s="STYLE"><v>...</v></c>, no type.
std::optional<double> numericCell(const std::string& sheet, const std::string& ref) {
    std::smatch m;
    // The closing quote after the reference keeps C2 from matching C20. A text cell carries a t
    // attribute and so fails to match, giving the same empty result as a missing cell.
    if (!std::regex_search(sheet, m, std::regex("<c r=\"" + ref + "\"(?: s=\"[0-9]+\")?><v>([^<]*)</v></c>")))
        return std::nullopt;
    return std::stod(m[1]);
}

// The number format a cell is shown in, from the sheet and the styles.
std::string formatOf(const std::string& sheet, const std::string& styles, const std::string& ref) {
    std::smatch m;
    // Only a cell with a style and a numeric value matches; for others the answer is "none".
    if (!std::regex_search(sheet, m, std::regex("<c r=\"" + ref + "\" s=\"([0-9]+)\"><v>"))) return "none";
    const int style = std::stoi(m[1]);
    // The s attribute counts from 0 within cellXfs. The search starts there because the styles
    // part has xf elements in cellStyleXfs too, and those would upset the count.
    const std::size_t xfs = styles.find("<cellXfs");
    std::size_t at = xfs;
    // Runs style + 1 times: style 2 needs three steps to land on the third xf.
    for (int i = 0; i <= style; ++i) at = styles.find("<xf ", at + 1);
    const std::string xf = styles.substr(at, styles.find("</xf>", at) - at);
    if (!std::regex_search(xf, m, std::regex("numFmtId=\"([0-9]+)\""))) return "none";
    if (m[1] == "0") return "General";
    // The alignment is a child element of the xf, which is why the slice above runs to the closing
    // tag.
    if (xf.find("indent=\"1\"") == std::string::npos || xf.find("horizontal=\"right\"") == std::string::npos)
        return "not indented";
    std::smatch f;
    // Formats the book defines have a numFmt element; the predefined ones have only an id,
    // reported as "builtin". A separate match object is used because m[1], the id, is still needed
    // for that fallback.
    if (!std::regex_search(styles, f, std::regex("<numFmt numFmtId=\"" + std::string(m[1]) + "\" formatCode=\"([^\"]*)\"")))
        return "builtin " + std::string(m[1]);
    return f[1];
}

TEST_F(SusdataXlsxBook, OneSheetPerFileWithNumericCells) {
    if (unzip.empty()) GTEST_SKIP() << "no unzip command here to open the workbook with";
    // The zeros in S2 stand for fields without a value; the test expects no cells for them further
    // down.
    const std::string sus = write("ROCK1.SUS", testing::susHeader() +
                                                   testing::susRecord("S1", " 25.3", " 9.87", " 123.4", " 125.0253", " 48.7747") +
                                                   testing::susRecord("S2", "0", "0", " 500", "0", "0"));
    const std::string su3 = write("DEMO.SU3", testing::su3Title +
                                                  testing::su3Record("ROCK1", "B", 10, "AF20", 0.5f, 0.52f, 0.48f));
    const std::string book = (dir.path() / "book.xlsx").string();
    const auto r = runSusdata({"xlsx", sus, su3, "-o", book});
    ASSERT_EQ(r.status, 0) << r.err;

    const std::string workbook = member(book, "xl/workbook.xml");
    // Sheets are numbered in the order of the files on the command line.
    EXPECT_NE(workbook.find("<sheet name=\"ROCK1.SUS\" sheetId=\"1\""), std::string::npos) << workbook;
    EXPECT_NE(workbook.find("<sheet name=\"DEMO.SU3\" sheetId=\"2\""), std::string::npos) << workbook;

    const std::string sheet1 = member(book, "xl/worksheets/sheet1.xml");
    // The header row bold (style 1 is the bold format) and frozen.
    EXPECT_NE(sheet1.find("<c r=\"C1\" s=\"1\" t=\"inlineStr\"><is><t>mass_g</t></is></c>"), std::string::npos);
    EXPECT_NE(sheet1.find("<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"),
              std::string::npos);
    EXPECT_NE(member(book, "xl/styles.xml").find("<b/>"), std::string::npos);
    struct Expected {
        const char* ref;
        float value;
    } numbers[] = {{"C2", 25.3f}, {"D2", 9.87f}, {"E2", 123.4f}, {"F2", 125.0253f},
                   {"G2", 48.7747f}, {"H2", 10}, {"E3", 500}, {"H3", 10}};
    for (const Expected& e : numbers) {
        const std::optional<double> v = numericCell(sheet1, e.ref);
        ASSERT_TRUE(v.has_value()) << e.ref << " in " << sheet1;
        // The cell holds the double nearest the decimal text, 25.3, while 25.3f widened to double
        // is about 25.2999992. Narrowing the cell's value to float makes the two equal.
        EXPECT_EQ(static_cast<float>(*v), e.value) << e.ref;
    }
    EXPECT_NE(sheet1.find("<c r=\"B2\" t=\"inlineStr\"><is><t>S1</t></is></c>"), std::string::npos);
    // A field holding no value is no cell at all, never a 0.
    for (const char* ref : {"C3", "D3", "F3", "G3"})
        EXPECT_EQ(sheet1.find(std::string("r=\"") + ref + "\""), std::string::npos) << ref;

    const std::string sheet2 = member(book, "xl/worksheets/sheet2.xml");
    EXPECT_NE(sheet2.find("<t>susc3</t>"), std::string::npos);
    EXPECT_NE(sheet2.find("<c r=\"F2\" t=\"inlineStr\"><is><t>AF</t></is></c>"), std::string::npos);
    // The label "AF20" is split into the kind in F and the value in G. A missing cell reads as 0
    // here, which fails against each of the nonzero values expected.
    EXPECT_EQ(numericCell(sheet2, "G2").value_or(0), 20);
    EXPECT_EQ(numericCell(sheet2, "I2").value_or(0), 0.5);
    // Compared as a double on purpose: had the cell been written from the float, it would hold
    // about 0.51999998 and not 0.52.
    EXPECT_EQ(numericCell(sheet2, "K2").value_or(0), 0.52);
    EXPECT_NE(sheet2.find("<c r=\"M2\" t=\"inlineStr\"><is><t>E-6 SI</t></is></c>"), std::string::npos);
}

// Each number column in one format, as many decimals as its longest
// value, scientific where a value needs an exponent; numbers indented
// from the right edge, off the next column's text.
TEST_F(SusdataXlsxBook, OneNumberFormatPerColumn) {
    if (unzip.empty()) GTEST_SKIP() << "no unzip command here to open the workbook with";
    const std::string sus = write("ROCK1.SUS", testing::susHeader() +
                                                   testing::susRecord("S1", " 25.3", " 9.87", " 123.4", " 125.0253", " 48.7747") +
                                                   testing::susRecord("S2", " 3", " 1E-08", " 500", " 1.5", " 2"));
    const std::string book = (dir.path() / "book.xlsx").string();
    ASSERT_EQ(runSusdata({"xlsx", sus, "-o", book}).status, 0);
    const std::string sheet = member(book, "xl/worksheets/sheet1.xml");
    const std::string styles = member(book, "xl/styles.xml");
    // In column F, 125.0253 has four decimals and 1.5 has one, so both cells get "0.0000". In
    // column D the single 1E-08 turns 9.87 scientific as well.
    struct Expected {
        const char* ref;
        const char* format;
    } cells[] = {{"C2", "0.0"},    {"C3", "0.0"},    {"D2", "0.000000E+00"}, {"D3", "0.000000E+00"},
                 {"E3", "0.0"},    {"F2", "0.0000"}, {"F3", "0.0000"},       {"H2", "0"}};
    for (const Expected& e : cells) EXPECT_EQ(formatOf(sheet, styles, e.ref), e.format) << e.ref;
}

// A4 unless letter is asked for.
TEST_F(SusdataXlsxBook, PaperSize) {
    if (unzip.empty()) GTEST_SKIP() << "no unzip command here to open the workbook with";
    const std::string su1 = write("A.SU1", testing::su1Title + testing::su1Record("R1", "B", 10, "NRM", 53.3f));
    const std::string book = (dir.path() / "book.xlsx").string();
    // Each pair is the extra arguments and the paper code expected in the sheet: 9 for A4, 1 for
    // letter. The first pair, with no arguments, tests the default.
    for (const auto& [args, size] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{}, "9"}, {{"--paper", "a4"}, "9"}, {{"--paper", "letter"}, "1"}}) {
        std::vector<std::string> a{"xlsx", su1, "-o", book};
        a.insert(a.end(), args.begin(), args.end());
        ASSERT_EQ(runSusdata(a).status, 0);
        EXPECT_NE(member(book, "xl/worksheets/sheet1.xml").find("<pageSetup paperSize=\"" + size + "\""), std::string::npos)
            << size;
    }
    const auto r = runSusdata({"xlsx", su1, "-o", book, "--paper", "a3"});
    EXPECT_EQ(r.status, 2);
}

// Every spelling of a treatment: its kind and value beside the label; a
// label naming no treatment is told and leaves them empty.
TEST_F(SusdataXlsxBook, TheTreatmentBesideTheLabel) {
    if (unzip.empty()) GTEST_SKIP() << "no unzip command here to open the workbook with";
    std::string records = testing::su1Title;
    for (const auto& f : testing::labelForms()) records += testing::su1Record("P1", "B", 10, f.label, 1);
    records += testing::su1Record("P1", "B", 10, "heated", 1);
    const std::string su1 = write("A.SU1", records);
    const std::string book = (dir.path() / "book.xlsx").string();
    const auto r = runSusdata({"xlsx", su1, "-o", book});
    ASSERT_EQ(r.status, 0);
    // The header is row 1, so N readable labels fill rows 2 to N + 1 and "heated" falls on N + 2.
    // The same number is the record number in the message and the row checked at the end.
    const std::size_t unread = testing::labelForms().size() + 2;
    // The whole error output is compared, so the message must come exactly once although writeXlsx
    // reads each file twice; labels are noted only in the second pass.
    EXPECT_EQ(r.err, "susdata: " + su1 + ": the state \"heated\" names no treatment (record " + std::to_string(unread) +
                         "); its treatment cells are left empty\n");
    const std::string sheet = member(book, "xl/worksheets/sheet1.xml");
    int at = 2;
    for (const auto& f : testing::labelForms()) {
        const std::string n = std::to_string(at++);
        SCOPED_TRACE(f.label);
        EXPECT_NE(sheet.find("<c r=\"F" + n + "\" t=\"inlineStr\"><is><t>" + kindName(f.step.kind) + "</t>"),
                  std::string::npos);
        // Two empty optionals compare equal, so this also checks that G is blank for every step
        // that is not an AF one; the next check does the same for H and thermal steps.
        EXPECT_EQ(numericCell(sheet, "G" + n), f.step.kind == Step::af ? std::optional<double>(f.step.value) : std::nullopt);
        EXPECT_EQ(numericCell(sheet, "H" + n),
                  f.step.kind == Step::thermal ? std::optional<double>(f.step.value) : std::nullopt);
    }
    const std::string n = std::to_string(unread);
    EXPECT_EQ(sheet.find("<c r=\"F" + n + "\""), std::string::npos);
}

#ifdef SUSDATA_HAVE_EXPAT
// Why the XML does not parse; empty when it does.
std::string xmlProblem(const std::string& text) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    // The final 1 marks the text as complete, so a truncated part is an error, and so is an empty
    // one, as when unzip yields nothing.
    const bool parsed = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
    std::string why;
    if (!parsed)
        why = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
              std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
              std::to_string(XML_GetCurrentColumnNumber(parser));
    // Freed only after the message is built, since the error code and position are read from the
    // parser.
    XML_ParserFree(parser);
    return why;
}
#endif

// File names that are no UTF-8 (a byte of code page 437) or hold control
// bytes made XML that spreadsheets refuse; every part of the book parses,
// and the name reads as the CSV has it.
TEST_F(SusdataXlsxBook, EveryPartOfABookOfOddNamesIsWellFormedXml) {
#ifndef SUSDATA_HAVE_EXPAT
    GTEST_SKIP() << "expat is not installed here to parse the workbook with";
#else
    if (unzip.empty()) GTEST_SKIP() << "no unzip command here to open the workbook with";
    const std::string su1 = testing::su1Title + testing::su1Record("ROCK1", "B", 10, "NRM", 53.3f);
    // The byte 0x81 is not UTF-8 by itself, BEL and ESC are control characters, and EF BF BE is
    // U+FFFE, which encodes properly but is not allowed in XML.
    const std::string names[] = {"R\x81" "CK.SU1", "BEL\x07" "ESC\x1b" "[31m.SU1", "\xef\xbf\xbe" ".SU1"};
    std::vector<std::string> args{"xlsx"};
    for (const std::string& n : names) args.push_back(write(n, su1));
    const std::string book = (dir.path() / "book.xlsx").string();
    args.insert(args.end(), {"-o", book});
    const auto r = runSusdata(args);
    ASSERT_EQ(r.status, 0) << r.err;

    // The option -Z1 lists the member names alone, one to a line.
    const std::optional<std::string> list = testing::programOutput({unzip, "-Z1", book});
    ASSERT_TRUE(list.has_value());
    std::istringstream members(*list);
    int parts = 0;
    for (std::string m; std::getline(members, m);) {
        if (!m.ends_with(".xml") && !m.ends_with(".rels")) continue;
        ++parts;
        EXPECT_EQ(xmlProblem(member(book, m)), "") << m;
    }
    // Keeps the test from passing when the listing is empty or short and the loop has checked
    // little or nothing.
    EXPECT_GE(parts, 8);
    const std::string workbook = member(book, "xl/workbook.xml");
    // The second name shows both replacements at work: control bytes become their symbols, and
    // "[", which Excel refuses in a sheet name, becomes "_".
    for (const char* sheet : {"R\u00fc" "CK.SU1", "BEL\u2407" "ESC\u241b" "_31m.SU1", "\ufffd" ".SU1"})
        EXPECT_NE(workbook.find(std::string("<sheet name=\"") + sheet + "\""), std::string::npos) << sheet << "\n" << workbook;
    const std::string cell = "<t>" + (dir.path() / "R\u00fc" "CK.SU1").string() + "</t>";
    EXPECT_NE(member(book, "xl/worksheets/sheet1.xml").find(cell), std::string::npos) << cell;
#endif
}

// Columns as wide as what they hold, a long file name included; each sheet
// prints landscape, fitted to the page width, its header row on every page.
TEST_F(SusdataXlsxBook, SheetsThatFitAndPrint) {
    if (unzip.empty()) GTEST_SKIP() << "no unzip command here to open the workbook with";
    const std::string name = "a_long_name_of_a_data_file_from_the_field_season_of_2026.SU1";
    const std::string su1 = write(name, testing::su1Title + testing::su1Record("R'1", "B", 10, "NRM", 53.3f));
    const std::string book = (dir.path() / "book.xlsx").string();
    ASSERT_EQ(runSusdata({"xlsx", su1, "-o", book}).status, 0);
    const std::string sheet = member(book, "xl/worksheets/sheet1.xml");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(sheet, m, std::regex("<col min=\"1\" max=\"1\" width=\"([0-9.]+)\"")));
    // Column A shows the path as given. writeXlsx asks for 1.1 times the characters plus 2, so a
    // path of 80 characters asks for 90.
    EXPECT_GE(std::stod(m[1]), static_cast<double>(su1.size())) << sheet;
    ASSERT_TRUE(std::regex_search(sheet, m, std::regex("<col min=\"5\" max=\"5\" width=\"([0-9.]+)\"")));
    // The header "state" is the longest text here: 5 × 1.1 + 2 asks for 7.5, so the long file name
    // has not widened this column.
    EXPECT_LT(std::stod(m[1]), 10.0) << "the state column: \"state\" and \"NRM\"";
    // Landscape, one page wide (fitToWidth 1 is the default), as many pages high as it takes.
    ASSERT_TRUE(std::regex_search(sheet, m, std::regex("<pageSetup [^>]*>")));
    EXPECT_NE(m.str().find("orientation=\"landscape\""), std::string::npos) << m.str();
    // A height of 0 pages means no limit, so long sheets are not shrunk to fit one page.
    EXPECT_NE(m.str().find("fitToHeight=\"0\""), std::string::npos) << m.str();
    // Both searches give the same position if the attribute is "1", and both give npos if it is
    // left out; any other width makes them differ.
    EXPECT_EQ(m.str().find("fitToWidth="), m.str().find("fitToWidth=\"1\"")) << m.str();
    EXPECT_NE(sheet.find("<pageSetUpPr fitToPage=\"1\"/>"), std::string::npos);
    // The header row printed on every page.
    const std::string workbook = member(book, "xl/workbook.xml");
    // The title range uses the sheet's name, which is the file name cut to 31 characters. The
    // quotes around it are optional in the pattern.
    EXPECT_TRUE(std::regex_search(workbook, std::regex("<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">"
                                                       "'?a_long_name_of_a_data_file_from'?!\\$1:\\$1</definedName>")))
        << workbook;
}

// The usual soft limit of open files is far below the hard one: a book of
// more files than the soft limit takes what it needs of the hard one.
TEST_F(SusdataXlsxBook, MoreFilesThanTheOpenFileLimit) {
    if (unzip.empty()) GTEST_SKIP() << "no unzip command here to open the workbook with";
    std::vector<std::string> args{"xlsx"};
    for (int i = 0; i < 80; ++i)
        args.push_back(write("F" + std::to_string(i) + ".SU1", testing::su1Title + testing::su1Record("R", "B", 10, "NRM", 1)));
    const std::string book = (dir.path() / "book.xlsx").string();
    args.insert(args.end(), {"-o", book});
    // Run in a child process so that the lowered limit does not stay with the tests that follow.
    const int status = testing::statusInChild([&] {
        // Soft limit 40, hard limit 4096: the 80 worksheets, each with a temporary file open, fit
        // only if the command raises the soft limit. Status 99 tells a refused setrlimit from a
        // failure of the command.
        const rlimit limit{40, 4096};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 99;
        return runSusdata(args).status;
    });
    ASSERT_EQ(status, 0);
    // Counting starts at F0, so F79 is the 80th sheet; finding it shows that the last file got its
    // sheet too.
    EXPECT_NE(member(book, "xl/workbook.xml").find("<sheet name=\"F79.SU1\" sheetId=\"80\""), std::string::npos);
}

// The second input does not exist, so the command must fail. writeXlsx writes to a temporary path
// and commits only after the book has closed without error, which leaves the old file as it was.
// No unzip is needed, so this test has no skip.
TEST_F(SusdataXlsxBook, AnOldBookStaysWhenTheNewOneFails) {
    const std::string sus = write("A.SUS", testing::susHeader());
    const std::string book = write("book.xlsx", "old");
    const auto r = runSusdata({"xlsx", sus, (dir.path() / "NONE.SUS").string(), "-o", book});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(dir.read("book.xlsx"), "old");
}

}  // namespace
}  // namespace susdata
