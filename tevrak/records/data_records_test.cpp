#include "tevrak/records/data_records.h"

#include <gtest/gtest.h>

namespace tevrak::records {
namespace {

// The offsets the layouts give are those of the files' column captions,
// and every record reads back what was written.
TEST(DataRecords, LayoutsPlaceEachFieldUnderItsCaption) {
    EXPECT_EQ(susRecordLength, 66);
    EXPECT_EQ(susSpecimenLayout.offset(&SusSpecimenRecord::total), 34u);
    EXPECT_EQ(susHeaderLayout.offset(&SusHeaderRecord::volume), 62u);
    EXPECT_EQ(su1Layout.length(), 46u);
    EXPECT_EQ(su3Layout.length(), 76u);
    EXPECT_EQ(su1Layout.offset(&SpecimenRecord1::susc), 34u);
    EXPECT_EQ(su3Layout.offset(&SpecimenRecord3::susc3), 64u);

    SpecimenRecord3 r{"BR-01", "B", " 10", "AF20", " 819", " 820", " 818", " 819.5"};
    const std::string bytes = r.bytes();
    ASSERT_EQ(bytes.size(), 76u);
    EXPECT_EQ(bytes.substr(26, 8), "AF20    ");
    EXPECT_EQ(bytes.substr(74), "\r\n");
    const SpecimenRecord3 back = SpecimenRecord3::fromBytes(bytes);
    EXPECT_EQ(back.text(), r.text());
    EXPECT_EQ(back.susc3, " 819.5    ");
}

// Longer values are cut to their field; a record cut short reads its
// missing fields as blanks.
TEST(DataRecords, FieldsAreCutAndShortRecordsFilled) {
    SusSpecimenRecord r = SusSpecimenRecord::fresh("A-VERY-LONG-NAME-INDEED");
    EXPECT_EQ(r.toBytes(), "A-VERY-LONG-NA0         0         0         0         0         \r\n");
    const SusSpecimenRecord cut = SusSpecimenRecord::fromBytes("S1            25");
    EXPECT_EQ(cut.mass, "25        ");
    EXPECT_EQ(cut.bulk, std::string(10, ' '));
    EXPECT_TRUE(isNotGiven(r.bulk));
    EXPECT_FALSE(isNotGiven(" 0"));
}

}  // namespace
}  // namespace tevrak::records
