/*
 * Runs the summary command in-process on small files in a temporary folder and compares its
 * status, messages and output exactly. The expected texts are built around the files' full paths.
 */
#include "susdata/summary.h"

#include <gtest/gtest.h>

#include <sstream>

#include "susdata/susdata_test_util.h"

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
    // The readings 9, 10, 11 have mean 10 and sample sd sqrt((1 + 0 + 1) / 2) = 1; the other sds
    // are 0. The largest value, 12, is the first T100, and T200 ends the series with 4, so the
    // ratio is 4 / 10 = 0.4.
    const std::string a = write("A.SU3", su3Title + su3Record("P1", "B", 10, "NRM", 9, 10, 11) +
                                             su3Record("P1", "B", 10, "T200", 4, 4, 4) +
                                             su3Record("P1", "B", 10, "T100", 12, 12, 12) +
                                             su3Record("P1", "B", 10, "T100", 6, 6, 6) +
                                             su3Record("P2", "B", 10, "NRM", 5, 5, 5));
    // AF10 is written before NRM but follows it in treatment, so the ratio is 2 / 8 = 0.25.
    const std::string b = write("B.SU1", su1Title + su1Record("P1", "M", 2, "AF10", 2) + su1Record("P1", "M", 2, "NRM", 8));
    const auto r = runSusdata({"summary", a, b});
    EXPECT_EQ(r.status, 0);
    // The title counts as record 1, which makes the two T100 records 4 and 5.
    EXPECT_EQ(r.err, "susdata: " + a +
                         ": P1 was measured twice in the state \"T100\" (records 4 and 5); both are kept, the later one "
                         "is drawn\n");
    EXPECT_EQ(r.out,
              "file,specimen,quantity,unit,states,first_state,first_value,max_state,max_value,min_state,min_value,"
              "last_state,last_value,last_over_first,first_sd,max_sd,min_sd,last_sd\r\n" +
                  a + ",P1,bulk,E-6 SI,3,NRM,10,T100,12,T200,4,T200,4,0.4,1,0,0,0\r\n" +
                  a + ",P2,bulk,E-6 SI,1,NRM,5,NRM,5,NRM,5,NRM,5,1,0,0,0,0\r\n" +
                  b + ",P1,mass,E-9 m3/kg,2,NRM,8,NRM,8,AF10,2,AF10,2,0.25,,,,\r\n");

    const auto table = runSusdata({"summary", b, "--table"});
    // The heading "file" is padded by the path's length less its own 4 characters; blank sd cells
    // leave no spaces at the line's end.
    EXPECT_EQ(table.out,
              "file" + std::string(b.size() - 4, ' ') +
                  "  specimen  quantity  unit       states  first_state  first_value  max_state  max_value  min_state  "
                  "min_value  last_state  last_value  last_over_first  first_sd  max_sd  min_sd  last_sd\n" +
                  b + "  P1        mass      E-9 m3/kg       2  NRM                    8  NRM                8  AF10   "
                      "            2  AF10                 2             0.25\n");
}

TEST_F(SusdataSummary, ASusFileHasNoSeries) {
    // A header alone is enough: the refusal needs no specimen record.
    const std::string sus = write("A.SUS", testing::susHeader());
    const auto r = runSusdata({"summary", sus});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "susdata: " + sus + ": a .SUS file has no series to sum up (summary reads .SU1 and .SU3 files)\n");
}

}  // namespace
}  // namespace susdata
