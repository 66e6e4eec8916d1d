#include "tevrak/journal/journal_schema.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <vector>

#include <nlohmann/json.hpp>

namespace tevrak::journal {
namespace {

// Every line of a journal the programs wrote reads into the types and
// goes out again byte for byte: the reader and the writer agree on the
// keys, their order and the numbers' digits.
TEST(JournalSchema, ARecordedJournalGoesThroughTheTypesUnchanged) {
    std::ifstream in(std::filesystem::path(TEVRAK_SOURCE_DIR) / "tests" / "fixtures" / "recorded-journal.jsonl",
                     std::ios::binary);
    int lines = 0;
    for (std::string text; std::getline(in, text); ++lines) {
        const JournalLine line = journalLineOf(nlohmann::json::parse(text));
        nlohmann::ordered_json again;
        to_json(again, line);
        EXPECT_EQ(again.dump(), text) << "line " << lines + 1;
    }
    EXPECT_EQ(lines, 8);
}

// What a damaged line lacks is named, the first problem in the format's order.
TEST(JournalSchema, ADamagedLineIsNamed) {
    nlohmann::json good = nlohmann::json::parse(
        R"({"time":"t","program":"brolix","instrument":"QMB-4","port":"COM1","device":null,"file":null,"record":null,)"
        R"("specimen":null,"measured":"vessel","direction":null,"outcome":"stored","reading":1.5,"stored":null,)"
        R"("typed":{},"raw":{"pairs":[{"reading":"15","range":"5"}]}})");
    EXPECT_NO_THROW(journalLineOf(good));
    struct Case {
        const char* what;
        void (*damage)(nlohmann::json&);
        const char* said;
    };
    const Case cases[] = {
        {"no time", [](nlohmann::json& j) { j.erase("time"); }, "\"time\" is missing"},
        {"reading no float", [](nlohmann::json& j) { j["reading"] = 1e300; }, "\"reading\" is not a single-precision number or null"},
        {"unknown bridge", [](nlohmann::json& j) { j["instrument"] = "QMB-6"; }, "\"instrument\" is not one of the bridges"},
        {"typed object", [](nlohmann::json& j) { j["typed"]["mass"] = nlohmann::json::object(); }, "typed: \"mass\" is not a text or a number"},
        {"pair without range", [](nlohmann::json& j) { j["raw"]["pairs"][0].erase("range"); }, "raw: pairs: \"range\" is missing"},
        {"block words on a QMB-5", [](nlohmann::json& j) { j["instrument"] = "QMB-5"; }, "raw: \"words\" is missing"},
        {"measured no word of the format", [](nlohmann::json& j) { j["measured"] = "sample"; }, "\"measured\" is not vessel, holder or specimen"},
        {"outcome no word of the format", [](nlohmann::json& j) { j["outcome"] = "kept"; }, "\"outcome\" is not one of the outcomes"},
    };
    for (const Case& c : cases) {
        nlohmann::json j = good;
        c.damage(j);
        try {
            journalLineOf(j);
            ADD_FAILURE() << c.what << ": taken";
        } catch (const BadJournalLine& bad) {
            EXPECT_STREQ(bad.what(), c.said) << c.what;
        }
    }
}

// Each row of the table names the member at its place: two members of one
// type swapped in the table would write each other's values.
TEST(JournalSchema, EachRowHoldsTheMemberAtItsPlace) {
    JournalLine line;
    const auto members = membersOf(line);
    std::vector<const void*> named, rows;
    std::apply([&](const auto&... m) { (named.push_back(&m), ...); }, members);
    std::apply([&](const auto&... f) { (rows.push_back(&(line.*f.member)), ...); }, lineFields);
    EXPECT_EQ(rows, named);
}

// The docs' table of a line is the schema's: its keys in order, and what
// each holds.
TEST(JournalSchema, TheDocsListTheFieldsOfTheTable) {
    std::ifstream in(std::filesystem::path(TEVRAK_SOURCE_DIR) / "docs" / "journal.md", std::ios::binary);
    ASSERT_TRUE(in) << "docs/journal.md";
    std::vector<std::string> documented, schema;
    const std::regex row(R"(^\| `([A-Za-z]+)` \| ([a-z]+) \|)");
    bool inLine = false;
    for (std::string text; std::getline(in, text);) {
        if (text.rfind("## ", 0) == 0) inLine = text == "## A line";
        std::smatch m;
        if (inLine && std::regex_search(text, m, row)) documented.push_back(m[1].str() + " " + m[2].str());
    }
    std::apply([&](const auto&... f) { (schema.push_back(std::string(f.key) + " " + fieldKindNames[static_cast<int>(f.kind)]), ...); },
               lineFields);
    EXPECT_EQ(documented, schema);
}

// Every outcome and every "measured" goes out and comes back as itself.
TEST(JournalSchema, TheEnumsGoOutAndComeBackByTheirNames) {
    JournalLine line;
    line.instrument = "QMF-5";
    for (int m = 0; m < static_cast<int>(Measured::count); ++m)
        for (int o = 0; o < static_cast<int>(Outcome::count); ++o) {
            line.measured = static_cast<Measured>(m);
            line.outcome = static_cast<Outcome>(o);
            nlohmann::ordered_json j;
            to_json(j, line);
            EXPECT_EQ(j["measured"], measuredNames[m]);
            EXPECT_EQ(j["outcome"], outcomeNames[o]);
            const JournalLine back = journalLineOf(nlohmann::json::parse(j.dump()));
            EXPECT_EQ(back.measured, line.measured);
            EXPECT_EQ(back.outcome, line.outcome);
        }
}

}  // namespace
}  // namespace tevrak::journal
