#include "susdata/xlsx.h"

#include <gtest/gtest.h>

#include <regex>

#include "susdata/susdata_test_util.h"

namespace susdata {
namespace {

using testing::runSusdata;

TEST(SusdataXlsx, SheetNamesExcelTakes) {
    std::vector<std::string> used;
    EXPECT_EQ(sheetName("data/ROCK1.SUS", used), "ROCK1.SUS");
    EXPECT_EQ(sheetName("other/rock1.sus", used), "rock1.sus (2)");
    EXPECT_EQ(sheetName("a[1]:b*?.SU3", used), "a_1__b__.SU3");
    EXPECT_EQ(sheetName("'q'.SU1", used), "_q'.SU1");
    EXPECT_EQ(sheetName("a_very_long_name_of_a_data_file.SU1", used), "a_very_long_name_of_a_data_file");
    EXPECT_EQ(sheetName("x/a_very_long_name_of_a_data_file.SU1", used), "a_very_long_name_of_a_data_ (2)");
    // Cut by characters, not bytes: a name of 40 "ü" keeps 31 whole ones.
    std::string umlauts;
    for (int i = 0; i < 40; ++i) umlauts += "\xC3\xBC";
    EXPECT_EQ(sheetName(umlauts + ".SUS", used), umlauts.substr(0, 62));
}

class SusdataXlsxBook : public ::testing::Test {
protected:
    tevrak::TempFolder dir;
    std::string unzip = testing::programOnPath("unzip");

    std::string write(const std::string& name, const std::string& bytes) {
        dir.write(name, bytes);
        return (dir.path() / name).string();
    }
    std::string member(const std::string& book, const std::string& name) {
        return testing::programOutput({unzip, "-p", book, name}).value_or("");
    }
};

// The value a numeric cell holds: <c r="REF"><v>...</v></c>, no type, no style.
std::optional<double> numericCell(const std::string& sheet, const std::string& ref) {
    std::smatch m;
    if (!std::regex_search(sheet, m, std::regex("<c r=\"" + ref + "\"><v>([^<]*)</v></c>"))) return std::nullopt;
    return std::stod(m[1]);
}

TEST_F(SusdataXlsxBook, OneSheetPerFileWithNumericCells) {
    if (unzip.empty()) GTEST_SKIP() << "no unzip command here to open the workbook with";
    const std::string sus = write("ROCK1.SUS", testing::susHeader() +
                                                   testing::susRecord("S1", " 25.3", " 9.87", " 123.4", " 125.0253", " 48.7747") +
                                                   testing::susRecord("S2", "0", "0", " 500", "0", "0"));
    const std::string su3 = write("DEMO.SU3", testing::su3Title +
                                                  testing::su3Record("ROCK1", "B", 10, "AF20", 0.5f, 0.52f, 0.48f));
    const std::string book = (dir.path() / "book.xlsx").string();
    const auto r = runSusdata({"xlsx", sus, su3, "-o", book});
    ASSERT_EQ(r.status, 0) << r.err;

    const std::string workbook = member(book, "xl/workbook.xml");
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
        EXPECT_EQ(static_cast<float>(*v), e.value) << e.ref;
    }
    EXPECT_NE(sheet1.find("<c r=\"B2\" t=\"inlineStr\"><is><t>S1</t></is></c>"), std::string::npos);
    // A field holding no value is no cell at all, never a 0.
    for (const char* ref : {"C3", "D3", "F3", "G3"})
        EXPECT_EQ(sheet1.find(std::string("r=\"") + ref + "\""), std::string::npos) << ref;

    const std::string sheet2 = member(book, "xl/worksheets/sheet2.xml");
    EXPECT_NE(sheet2.find("<t>susc3</t>"), std::string::npos);
    EXPECT_EQ(numericCell(sheet2, "F2").value_or(0), 0.5);
    EXPECT_EQ(numericCell(sheet2, "H2").value_or(0), 0.52);
    EXPECT_NE(sheet2.find("<c r=\"J2\" t=\"inlineStr\"><is><t>E-6 SI</t></is></c>"), std::string::npos);
}

TEST_F(SusdataXlsxBook, AnOldBookStaysWhenTheNewOneFails) {
    const std::string sus = write("A.SUS", testing::susHeader());
    const std::string book = write("book.xlsx", "old");
    const auto r = runSusdata({"xlsx", sus, (dir.path() / "NONE.SUS").string(), "-o", book});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(dir.read("book.xlsx"), "old");
}

}  // namespace
}  // namespace susdata
