// The command line the host answers before a program starts.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tevrak/platform/host_devices.h"
#include "tevrak/platform/host_settings.h"

namespace tevrak {
namespace {

// Both tests share this sample. Its file line and its way-out line must turn up again in the text
// that usageText() builds, so changing "dorel.SAV" or "7 ends the program" here breaks the second
// test.
const ProgramUsage usage{"brolix", "brolix measures.", "  dorel.SAV           settings\n",
                         "  main menu           7 ends the program\n"};

// Reads back what was written to a stream open for both. The rewind is needed twice over: the
// position stands at the end after writing, and C requires a repositioning between output and
// input. `c` is an int so that EOF stays distinct from every byte.
std::string contentOf(std::FILE* f) {
    std::string text;
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    return text;
}

TEST(CommandLine, HelpAndVersionAnswerAnythingElseIsRefusedWithTheUsage) {
    // An empty status means the program should go on and start. In the "--help", "now" row the
    // stray argument wins over the valid one: status 2, and no help on standard output.
    const struct {
        std::vector<const char*> args;
        std::optional<int> status;
        const char* out;  // the start of what goes to standard output
        const char* err;  // the start of what goes to standard error
    } cases[] = {
        {{"brolix"}, std::nullopt, "", ""},
        {{"brolix", "--help"}, 0, "Usage: brolix\n", ""},
        {{"brolix", "--version"}, 0, "brolix (tevrak) ", ""},
#ifdef _WIN32
        {{"brolix", "/?"}, 0, "Usage: brolix\n", ""},
#else
        {{"brolix", "/?"}, 2, "", "brolix: unknown argument \"/?\"\n\nUsage: brolix\n"},
#endif
        {{"brolix", "-h"}, 2, "", "brolix: unknown argument \"-h\"\n\nUsage: brolix\n"},
        {{"brolix", "--help", "now"}, 2, "", "brolix: unknown argument \"now\"\n\nUsage: brolix\n"},
        {{"brolix", "ROCK1.SUS"}, 2, "", "brolix: unknown argument \"ROCK1.SUS\"\n\nUsage: brolix\n"},
    };
    for (const auto& c : cases) {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        ASSERT_TRUE(out && err);
        // The array has no null after its last argument, so the count alone bounds it.
        EXPECT_EQ(answerCommandLine(usage, static_cast<int>(c.args.size()), c.args.data(), out, err), c.status)
            << c.args.back();
        const std::string o = contentOf(out), e = contentOf(err);
        EXPECT_EQ(o.substr(0, std::string(c.out).size()), c.out) << c.args.back();
        EXPECT_EQ(e.substr(0, std::string(c.err).size()), c.err) << c.args.back();
        // An empty expected start matches any text, so the prefix checks alone would miss stray
        // output; here "" demands an empty stream.
        EXPECT_EQ(o.empty(), !*c.out) << c.args.back();
        EXPECT_EQ(e.empty(), !*c.err) << c.args.back();
        std::fclose(out);
        std::fclose(err);
    }
}

// What an operator looks for in the usage: every setting, where the file is
// looked for, the files, the way out of the screens, the manual.
TEST(CommandLine, TheUsageNamesTheSettingsTheirFileTheFilesAndTheWaysOut) {
    const std::string text = usageText(usage);
    for (const char* part : {"TEVRAK_DRIVE_C", "TEVRAK_DRIVE_A..Z", "TEVRAK_COM1", "TEVRAK_PRN", "TEVRAK_JOURNAL",
                             "tevrak.ini", "dorel.SAV", "PRINTOUT.TXT", "7 ends the program"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    for (const auto& place : settingsFilePlaces()) EXPECT_NE(text.find(place.string()), std::string::npos);
#ifdef _WIN32
    // Inside the quotes cmd takes the bar as text, not as a pipe.
    EXPECT_NE(text.find("set \"TEVRAK_PRN=|"), std::string::npos);
#else
    EXPECT_NE(text.find("man brolix"), std::string::npos);
#endif
    // The newline is not counted: one at offset 79 from `start` passes, one at 80 fails.
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        EXPECT_LE(nl - start, 79u) << text.substr(start, nl - start);
}

}  // namespace
}  // namespace tevrak
