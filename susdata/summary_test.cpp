/*
 * Runs susdata summary in-process on small files made with the record writers and compares status,
 * output and messages. Most tests write records out of treatment order, so that a result that
 * merely followed the file would fail. csvRows and column let the later tests look up a cell by
 * its column name. Record numbers in the expected messages count the title line as record 1.
 */
#include "susdata/summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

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

using SusdataSummary = testing::FilesInAFolder;

// A series per file and specimen; first and last by treatment, though T200
// was measured before T100; a state measured twice counts once and both
// values take part.
TEST_F(SusdataSummary, OneRowPerSeries) {
    // For P1 the means are 10, 4, 12 and 6. T200 is last, giving 4 / 10 = 0.4, and the first T100
    // reading is the maximum although T100 was measured again. Directions 9, 10, 11 give a spread
    // of 1 and an anisotropy of 0.2.
    const std::string a = write("A.SU3", su3Title + su3Record("P1", "B", 10, "NRM", 9, 10, 11) +
                                             su3Record("P1", "B", 10, "T200", 4, 4, 4) +
                                             su3Record("P1", "B", 10, "T100", 12, 12, 12) +
                                             su3Record("P1", "B", 10, "T100", 6, 6, 6) +
                                             su3Record("P2", "B", 10, "NRM", 5, 5, 5));
    // AF10 is written before NRM, yet NRM has to come out first: 2 / 8 = 0.25. A .SU1 record has
    // one value, so the eight cells for spread and anisotropy stay empty.
    const std::string b = write("B.SU1", su1Title + su1Record("P1", "M", 2, "AF10", 2) + su1Record("P1", "M", 2, "NRM", 8));
    const auto r = runSusdata({"summary", a, b});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "susdata: " + a +
                         ": P1 was measured twice in the state \"T100\" (records 4 and 5); both are kept, the later one "
                         "counts\n");
    EXPECT_EQ(r.out,
              "file,specimen,quantity,unit,states,first_state,first_value,max_state,max_value,min_state,min_value,"
              "last_state,last_value,last_over_first,first_sd,max_sd,min_sd,last_sd,first_anisotropy,max_anisotropy,"
              "min_anisotropy,last_anisotropy\r\n" +
                  a + ",P1,bulk,E-6 SI,3,NRM,10,T100,12,T200,4,T200,4,0.4,1,0,0,0,0.2,0,0,0\r\n" +
                  a + ",P2,bulk,E-6 SI,1,NRM,5,NRM,5,NRM,5,NRM,5,1,0,0,0,0,0,0,0,0\r\n" +
                  b + ",P1,mass,E-9 m3/kg,2,NRM,8,NRM,8,AF10,2,AF10,2,0.25,,,,,,,,\r\n");

    // The file column is as wide as the path, so its heading is padded by the path's length less
    // the 4 letters of "file". The row ends at 0.25 because the blanks of the empty cells after it
    // are cut.
    const auto table = runSusdata({"summary", b, "--table", "--wide"});
    EXPECT_EQ(table.out,
              "file" + std::string(b.size() - 4, ' ') +
                  "  specimen  quantity  unit       states  first_state  first_value  max_state  max_value  min_state  "
                  "min_value  last_state  last_value  last_over_first  first_sd  max_sd  min_sd  last_sd  first_anisotropy  max_anisotropy  "
                  "min_anisotropy  last_anisotropy\n" +
                  b + "  P1        mass      E-9 m3/kg       2  NRM                    8  NRM                8  AF10   "
                      "            2  AF10                 2             0.25\n");
}

// The table fits the terminal: the columns in blocks under one another,
// each led by file and specimen, every line within COLUMNS; --wide keeps
// a line per series.
TEST_F(SusdataSummary, TableFitsTheTerminal) {
    const std::string a = write("A.SU3", su3Title + su3Record("P1", "B", 10, "NRM", 9, 10, 11) +
                                             su3Record("P1", "B", 10, "T100", 12, 12, 12) +
                                             su3Record("P2", "B", 10, "NRM", 5, 5, 5));
    // Holds until the end of the test, when the destructor puts the former value back.
    const testing::Environment columns("COLUMNS", "80");
    const auto table = runSusdata({"summary", a, "--table"});
    EXPECT_EQ(table.status, 0);
    std::istringstream lines(table.out);
    std::size_t blocks = 0, rows = 0;
    std::string all;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(characters(line), 80u) << line;
        // Each block opens with a heading line that starts with the file column, so these lines
        // count the blocks.
        if (line.starts_with("file ")) ++blocks;
        if (line.starts_with(a)) {
            ++rows;
            // Every block lists the two series in the same order, so odd rows are P1 and even rows
            // P2 throughout.
            EXPECT_NE(line.find(rows % 2 ? "  P1" : "  P2"), std::string::npos) << line;
        }
        all += line + "\n";
    }
    EXPECT_GT(blocks, 1u);
    EXPECT_EQ(rows, 2 * blocks);
    // No column may get lost where the blocks are split.
    for (const std::string& column : summaryColumns()) EXPECT_NE(all.find(column), std::string::npos) << column;

    const auto wide = runSusdata({"summary", a, "--table", "--wide"});
    // The heading and two series, with no blank line, as there is a single block.
    EXPECT_EQ(std::count(wide.out.begin(), wide.out.end(), '\n'), 3);
    EXPECT_GT(wide.out.find('\n'), 80u);
}

// The cells of the CSV lines after the header; no cell here holds a comma.
std::vector<std::vector<std::string>> csvRows(const std::string& csv) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(csv);
    std::string line;
    // The heading line is read and dropped.
    std::getline(in, line);
    while (std::getline(in, line)) {
        // Lines end in \r\n and getline takes off only the \n.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> cells;
        std::istringstream l(line);
        std::string c;
        while (std::getline(l, c, ',')) cells.push_back(c);
        // getline gives no cell after a closing comma: "a,," yields "a" and one empty cell, and
        // the third is added here. Without it, looking up an empty last column would run past the
        // end of the row.
        if (!line.empty() && line.back() == ',') cells.emplace_back();
        rows.push_back(cells);
    }
    return rows;
}

// An unknown name gives the number of columns, an index past the end of a row, so the name has to
// be one of summaryColumns.
std::size_t column(const std::string& name) {
    const auto& c = summaryColumns();
    return static_cast<std::size_t>(std::find(c.begin(), c.end(), name) - c.begin());
}

// Each spelling of a step takes its place by treatment, whenever it was
// measured, and counts as the step spelled otherwise: NRM 500, the step 540,
// a later step 480, measured in another order.
TEST_F(SusdataSummary, EverySpellingOfAStepIsThatStep) {
    for (const auto& f : testing::labelForms()) {
        SCOPED_TRACE(f.label);
        const bool nrm = f.step.kind == Step::nrm;
        // A step of the same kind that is sure to come later: the fraction is cut, but adding 100
        // outweighs it, so 12.5 becomes 112. NRM takes the T branch.
        const std::string later = (f.step.kind == Step::af ? "AF" : "T") + std::to_string(static_cast<int>(f.step.value) + 100);
        // The later step is written first, as record 2, and the label under test as record 3. When
        // the label is itself NRM it takes the value 500, and no separate NRM record is added.
        std::string records = su1Record("P1", "B", 10, later, 480) + su1Record("P1", "B", 10, f.label, nrm ? 500 : 540);
        if (!nrm) records += su1Record("P1", "B", 10, "NRM", 500);
        const std::string file = write("A.SU1", su1Title + records);
        auto r = runSusdata({"summary", file});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        auto rows = csvRows(r.out);
        ASSERT_EQ(rows.size(), 1u);
        auto& row = rows[0];
        EXPECT_EQ(row[column("states")], nrm ? "2" : "3");
        EXPECT_EQ(row[column("first_state")], nrm ? cellText(f.label) : "NRM");
        EXPECT_EQ(row[column("first_value")], "500");
        EXPECT_EQ(row[column("last_state")], later);
        EXPECT_EQ(row[column("last_value")], "480");
        // 480 / 500, the later step over NRM.
        EXPECT_EQ(row[column("last_over_first")], "0.96");
        if (!nrm) {
            // 540 is above the 500 of NRM, so the label under test has the maximum.
            EXPECT_EQ(row[column("max_state")], cellText(f.label));
        }

        // The step under its own short name as well: one state measured twice.
        write("A.SU1", su1Title + records + su1Record("P1", "B", 10, f.name, 530));
        r = runSusdata({"summary", file});
        EXPECT_EQ(r.status, 0);
        // The added record follows the title, the later step and the label, and also the NRM
        // record when there is one.
        const std::int64_t last = nrm ? 4 : 5;
        // A label that is already the short name gives the message for one spelling; any other
        // gives the one that quotes both spellings with their records.
        EXPECT_EQ(r.err, "susdata: " + file + ": P1 was measured twice in the state " +
                             (f.label == f.name ? "\"" + f.name + "\" (records 3 and " + std::to_string(last) + ")"
                                                : f.name + " (\"" + cellText(f.label) + "\", record 3, and \"" + f.name +
                                                      "\", record " + std::to_string(last) + ")") +
                             "; both are kept, the later one counts\n");
        rows = csvRows(r.out);
        ASSERT_EQ(rows.size(), 1u);
        // The count is the same as before the repeat was added.
        EXPECT_EQ(rows[0][column("states")], nrm ? "2" : "3");
    }
}

// A label naming no treatment is told once, with its records, and comes
// after the treatments.
TEST_F(SusdataSummary, ALabelNamingNoTreatmentIsToldOnce) {
    for (const std::string& label : testing::unreadLabels()) {
        SCOPED_TRACE(label);
        // The label comes first in the file but has to end up last by treatment. It is used by
        // both specimens, as records 2 and 4, and still has to give a single message.
        const std::string file =
            write("A.SU1", su1Title + su1Record("P1", "B", 10, label, 300) + su1Record("P1", "B", 10, "NRM", 500) +
                               su1Record("P2", "B", 10, label, 200) + su1Record("P1", "B", 10, "T100", 400));
        const auto r = runSusdata({"summary", "--raw", file});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "susdata: " + file + ": the state \"" + label +
                             "\" names no treatment (records 2, 4); a state of its own, after the treatments\n");
        const auto rows = csvRows(r.out);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0][column("first_state")], "NRM");
        EXPECT_EQ(rows[0][column("last_state")], label);
        // The label counts as a state beside NRM and T100.
        EXPECT_EQ(rows[0][column("states")], "3");
    }
}

// The anisotropy of the three directions, (max - min) / mean, beside their
// spread.
TEST_F(SusdataSummary, AnisotropyOfTheDirections) {
    // Mean 100 and range 20 give 0.2; the squares 100, 0 and 100 halved give 100, whose root is
    // the spread of 10. The three zeros of T100 have mean 0, so that step has no anisotropy and
    // its cell is empty.
    const std::string file = write("A.SU3", su3Title + su3Record("P1", "B", 10, "NRM", 90, 100, 110) +
                                                su3Record("P1", "B", 10, "T100", 0, 0, 0));
    const auto rows = csvRows(runSusdata({"summary", file}).out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][column("first_anisotropy")], "0.2");
    EXPECT_EQ(rows[0][column("first_sd")], "10");
    EXPECT_EQ(rows[0][column("last_anisotropy")], "");
}

// A header without any specimen record is enough to get the refusal, with status 2 and a message
// that names the file.
TEST_F(SusdataSummary, ASusFileHasNoSeries) {
    const std::string sus = write("A.SUS", testing::susHeader());
    const auto r = runSusdata({"summary", sus});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "susdata: " + sus + ": a .SUS file has no series to sum up (summary reads .SU1 and .SU3 files)\n");
}

}  // namespace
}  // namespace susdata
