// The journal writer with what only wine shows a Windows program: links of
// the host that lead out of the journal's folder, as reparse points or only
// by the final path of what they open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tevrak/journal/journal_writer_test_util.h"

namespace tevrak::journal {
namespace {

namespace fs = std::filesystem;
using writer_test::christmas;

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder prepared by the test run (TEVRAK_TEST_LINKS, in Windows' form):
// folder-out/ has the default journal folder as a link out, day-out/ the
// day file in it; outside/victim is what they lead to.
TEST(JournalPlacesWindows, NoLinkOfTheHostLeadsALineOut) {
    const char* prepared = std::getenv("TEVRAK_TEST_LINKS");
    if (!prepared || !*prepared)
        GTEST_SKIP() << "no folder of links prepared (TEVRAK_TEST_LINKS); scripts/windows.sh --test makes one";
    const fs::path links(prepared);
    struct Case {
        const char* what;
        const char* driveC;
        bool inDriveC;  // the default place; else the folder named, as the operator may
    } cases[] = {
        {"the folder a link out", "folder-out", true},
        {"the day file a link out", "day-out", true},
        {"the day file a link out of the operator's folder", "day-out", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DosFileSystem files({{'C', links / c.driveC}});
        JournalWriter w;
        if (c.inDriveC)
            w.configure(*journalPlace(nullptr, files), [] { return christmas(); });
        else
            w.configure(links / c.driveC / defaultFolderName, [] { return christmas(); });
        const std::string why = w.append({{"n", 1}}, christmas());
        EXPECT_EQ(why.rfind("a link that leads out of the journal's folder - ", 0), 0u) << why;
        EXPECT_EQ(contentOf(links / "outside" / "victim"), "v\n");
        EXPECT_EQ(std::distance(fs::directory_iterator(links / "outside"), fs::directory_iterator()), 1);
    }
}

}  // namespace
}  // namespace tevrak::journal
