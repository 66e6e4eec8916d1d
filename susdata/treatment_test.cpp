/*
 * Runs the shared tables of readable and unread labels through stepOf, stepName and stateKey, then
 * checks the kind names, the order of treatment and the exact text of the warnings. The tables
 * hold code page 437 bytes, so cellText supplies the second form of each readable label.
 */
#include "susdata/treatment.h"

#include <gtest/gtest.h>

#include <sstream>

#include "susdata/text.h"
#include "susdata/treatment_test_util.h"

namespace susdata {
namespace {

using testing::labelForms;
using testing::unreadLabels;

TEST(Treatment, EveryFormOfALabelNamesItsStepInFileBytesAndAsTheReadersGiveIt) {
    for (const auto& f : labelForms()) {
        // For 300\xF8C the two forms differ: cellText turns the byte F8 into the UTF-8 pair C2 B0,
        // which takes stepOf through its degree sign branch.
        for (const std::string& label : {f.label, cellText(f.label)}) {
            const Step s = stepOf(label);
            EXPECT_EQ(s, f.step) << label;
            EXPECT_EQ(stepName(s), f.name) << label;
            EXPECT_EQ(stateKey(label), f.name) << label;
        }
    }
}

TEST(Treatment, ALabelNamingNoTreatmentIsItsOwnStateAndMeetsNoStep) {
    for (const std::string& label : unreadLabels()) {
        EXPECT_EQ(stepOf(label).kind, Step::unknown) << label;
        EXPECT_EQ(stepName(stepOf(label)), "") << label;
        EXPECT_EQ(stateKey(label), stateKey(" " + label + "  ")) << label;
        for (const auto& f : labelForms()) EXPECT_NE(stateKey(label), stateKey(f.label)) << label;
    }
    // Unlike a treatment's spelling, an unread label keeps its letter case in the key.
    EXPECT_NE(stateKey("heated"), stateKey("HEATED"));
}

TEST(Treatment, KindsAreNamedForTheTables) {
    EXPECT_STREQ(kindName(Step::nrm), "NRM");
    EXPECT_STREQ(kindName(Step::af), "AF");
    EXPECT_STREQ(kindName(Step::thermal), "thermal");
    EXPECT_STREQ(kindName(Step::unknown), "");
}

TEST(Treatment, TheOrderIsNrmThenAfByFieldThenThermalByTemperatureThenTheRest) {
    // Each entry must come strictly before the next, so the list has room for only one unread
    // label; two of them compare equal, as checked below.
    const std::vector<std::string> ordered{"NRM", "5mT", "AF 20", "T100", "300degC", "heated"};
    for (std::size_t i = 0; i < ordered.size(); ++i)
        for (std::size_t j = 0; j < ordered.size(); ++j)
            EXPECT_EQ(treatedBefore(stepOf(ordered[i]), stepOf(ordered[j])), i < j) << ordered[i] << " " << ordered[j];
    EXPECT_FALSE(treatedBefore(stepOf("heated"), stepOf("cooled")));
    EXPECT_FALSE(treatedBefore(stepOf("cooled"), stepOf("heated")));
}

TEST(Treatment, AnUnreadLabelIsToldOncePerFileWithItsFirstRecords) {
    UnreadLabels u;
    EXPECT_TRUE(u.note("a.SU1", "AF20", 1));
    EXPECT_TRUE(u.empty());
    // Twelve notes, two more than the records kept. The trailing blank is trimmed, so the label is
    // told as "heated".
    for (int r = 2; r <= 13; ++r) EXPECT_FALSE(u.note("a.SU1", "heated ", r));
    // The same label in another file gets an entry of its own, told with the singular "record".
    EXPECT_FALSE(u.note("b.SU1", "heated", 4));
    std::ostringstream err;
    u.tell(err, "drawn last");
    EXPECT_EQ(err.str(),
              "susdata: a.SU1: the state \"heated\" names no treatment (records 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 and "
              "2 more); drawn last\n"
              "susdata: b.SU1: the state \"heated\" names no treatment (record 4); drawn last\n");
}

}  // namespace
}  // namespace susdata
