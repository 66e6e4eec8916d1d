#include "susdata/names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace susdata {
namespace {

// Each name once, found again with its payload, in the order made, through
// growth and after a clear; names longer than a length byte holds too.
TEST(SusdataNames, EachNameOnceWithItsPayload) {
    NameTable t(sizeof(std::uint32_t));
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i) names.push_back("S" + std::to_string(i) + (i % 97 == 0 ? std::string(200, 'x') : ""));
    names.push_back("");
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto [at, fresh] = t.tryEmplace(names[i]);
        ASSERT_TRUE(fresh) << names[i];
        t.set(at, static_cast<std::uint32_t>(i));
    }
    EXPECT_EQ(t.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto [at, fresh] = t.tryEmplace(names[i]);
        EXPECT_FALSE(fresh) << names[i];
        EXPECT_EQ(t.text(at), names[i]);
        EXPECT_EQ(t.get<std::uint32_t>(at), i);
    }
    std::size_t i = 0;
    for (std::uint32_t at = 0; at != t.end(); at = t.next(at), ++i) EXPECT_EQ(t.text(at), names[i]);
    EXPECT_EQ(i, names.size());

    t.clear();
    EXPECT_EQ(t.size(), 0u);
    EXPECT_TRUE(t.tryEmplace("S1").second);
    EXPECT_EQ(t.get<std::uint32_t>(t.tryEmplace("S1").first), 0u);
}

}  // namespace
}  // namespace susdata
