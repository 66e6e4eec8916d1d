#include "tevrak/journal/journal_schema.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

}  // namespace
}  // namespace tevrak::journal
