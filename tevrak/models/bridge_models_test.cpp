#include "tevrak/models/bridge_models.h"

#include <gtest/gtest.h>

#include <set>

namespace tevrak {
namespace {

// Each numbering the old programs fixed names every model once, and the
// lookups give back the row they came from.
TEST(BridgeModels, EveryNumberingNamesEachModelOnce) {
    std::set<std::string_view> names;
    std::set<int> items;
    std::set<char> letters;
    for (const BridgeModel& m : bridgeModels) {
        EXPECT_EQ(&bridgeModel(m.instrument), &m);
        EXPECT_EQ(bridgeModelNamed(m.name), &m);
        EXPECT_EQ(bridgeModelOfMenuItem(m.brolixMenuItem), &m);
        EXPECT_EQ(bridgeModelOfTivanLetter(m.tivanLetter), &m);
        names.insert(m.name);
        items.insert(m.brolixMenuItem);
        letters.insert(m.tivanLetter);
    }
    EXPECT_EQ(names.size(), bridgeModels.size());
    EXPECT_EQ(items, (std::set<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(letters.size(), bridgeModels.size());
    EXPECT_EQ(bridgeModelNamed("QMB-6"), nullptr);
    EXPECT_EQ(bridgeModelOfMenuItem(6), nullptr);
}

// A family shares its line and its tivan code; only the large coils refer
// to 65 cm3.
TEST(BridgeModels, AFamilySpeaksOneLine) {
    for (const BridgeModel& a : bridgeModels)
        for (const BridgeModel& b : bridgeModels)
            if (a.family == b.family) {
                EXPECT_EQ(a.lineSettings, b.lineSettings) << a.name << " " << b.name;
                EXPECT_EQ(a.offlineEntry, b.offlineEntry) << a.name << " " << b.name;
            }
    EXPECT_EQ(bridgeModel(Instrument::qmb4w).nominalVolume, 65.0f);
    EXPECT_EQ(bridgeModel(Instrument::qmb4).nominalVolume, 10.0f);
    EXPECT_EQ(familyNames(BridgeFamily::qmb5), "QMB-5R or QMB-5");
    EXPECT_EQ(familyNames(BridgeFamily::qmf5), "QMF-5");
}

}  // namespace
}  // namespace tevrak
