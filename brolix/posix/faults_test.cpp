// Damaged data files and a full disk: no reader crashes, nothing stored is lost.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>

#include "brolix/test_fixture.h"
#include "tevrak/platform/posix/unprivileged_test_util.h"

namespace brolix::testing {
namespace {

using tevrak::ScreenLog;

std::string junk(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen() & 0xff);
    return s;
}

struct Damage {
    const char* name;
    std::string bytes;
};

std::vector<Damage> damagedFiles() {
    return {
        {"emptyFile", ""},
        {"shortHeader", "Specimen      Mass   "},
        {"halfRecordMore", measuredFile(3) + specimenBytes("S4", "1", "1", "1").substr(0, 33)},
        {"noLineEnds", std::string(66 * 4, 'x')},
        {"binaryJunk", junk(1000, 1)},
        {"junkAfterHeader", headerBytes() + junk(66 * 5 + 7, 2)},
        {"junkHeaderVolume", std::string(62, ' ') + "\xff\x01\r\n" + specimenBytes("S1", " 2", " 3", " 4")},
        {"commasAndNulls", headerBytes() + std::string(20, ',') + std::string(46, '\0') + "\r\n"},
    };
}

class DamagedFile : public BrolixTest, public ::testing::WithParamInterface<Damage> {
protected:
    // Runs an operation on the damaged ROCK1.SUS, the browser's first cell,
    // with as many Enters as it may ask for. A failure the program reports
    // (for example "Input past end of file") is allowed; a crash is not.
    void runOn(void (*op)(ProgramState&), float choice) {
        writeFile("ROCK1.SUS", GetParam().bytes);
        for (int i = 0; i < 40; ++i) press(tevrak::keys::enter);
        st.mainChoice = choice;
        try {
            op(st);
        } catch (const tevrak::Failure&) {
        }
        tevrak::link::closeAllFiles(st);
    }
};

TEST_P(DamagedFile, CalculationNeitherCrashesNorWritesNonsense) {
    runOn(runCalculation, 4);
    std::string after = file("ROCK1.SUS");
    EXPECT_EQ(after.find("INF"), std::string::npos);
    EXPECT_EQ(after.find("NAN"), std::string::npos);
}

TEST_P(DamagedFile, PrintoutNeitherCrashesNorWrites) {
    runOn(runPrintout, 5);
    EXPECT_EQ(file("ROCK1.SUS"), GetParam().bytes);
}

TEST_P(DamagedFile, ViewerNeitherCrashesNorWrites) {
    runOn(runFileViewer, 6);
    EXPECT_EQ(file("ROCK1.SUS"), GetParam().bytes);
}

TEST_P(DamagedFile, ManualInputKeepsTheHeader) {
    // Mass and volume for specimens 1 to 9.
    writeFile("ROCK1.SUS", GetParam().bytes);
    press(tevrak::Key("1"));
    press(tevrak::keys::enter);  // the browser's first cell
    for (int i = 0; i < 5; ++i) press(tevrak::keys::enter);
    type("1,9");
    for (int i = 0; i < 9; ++i) type("2,3");
    st.mainChoice = 3;
    try {
        runManualInput(st);
    } catch (const tevrak::Failure&) {
    } catch (const tevrak::ScriptedKeyboard::ScriptExhausted&) {
    }
    tevrak::link::closeAllFiles(st);
    std::string after = file("ROCK1.SUS");
    std::string before = GetParam().bytes;
    EXPECT_EQ(after.substr(0, std::min<std::size_t>(66, before.size())), before.substr(0, 66));
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedFile, ::testing::ValuesIn(damagedFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

// A disk that fills up in the middle of a series: the program stops with
// "Disk full" and every record stored before stays whole.
TEST(FullDisk, StopsWithAReportAndKeepsTheStoredRecords) {
    tevrak::TestDevices t;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Room for the header and three specimens.
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{66 * 4, 66 * 4};
        setrlimit(RLIMIT_FSIZE, &lim);
        ProgramState st(t.devices);
        t.keyboard.type("2");  // off-line measurement
        t.keyboard.type("1");  // QMB-5R: the susceptibility is typed
        t.keyboard.answer("0");
        t.keyboard.answer("full");
        t.keyboard.answer("");
        for (int i = 1; i <= 6; ++i) {
            t.keyboard.answer("F" + std::to_string(i));
            t.keyboard.answer(std::to_string(i));
        }
        int status = runProgram(st);
        bool reported = t.screenText().find("Disk full - the program stops; the files are closed.") != std::string::npos;
        _exit(status == 1 && reported ? 0 : 3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "no clean stop with the report";
    std::string bytes = t.driveC.read("FULL.SUS");
    EXPECT_EQ(bytes, headerBytes() + specimenBytes("F1", "0", "0", " 1") + specimenBytes("F2", "0", "0", " 2") +
                         specimenBytes("F3", "0", "0", " 3"));
}

// `other`, an off-line measurement of another program, holds the file
// `name` open as the file step leaves it.
void measureInto(tevrak::TestDevices& t, ProgramState& other, const std::string& name) {
    other.mainChoice = 2;
    other.nominalVolume = 10;
    t.keyboard.answer(name);
    t.keyboard.answer("");
    chooseDataFile(other);
    openDataFile(other);
}

// Two measurements into one file would number the same records: the second
// is refused by name and asks again; the first keeps its file.
TEST_F(BrolixTest, AFileAnotherMeasurementHoldsIsAskedAgain) {
    ProgramState other(t.devices);
    measureInto(t, other, "rock1");
    const std::string held = file("ROCK1.SUS");

    t.keyboard.type("1");  // off-line, QMB-5R
    type("0");
    answerFileStep("rock1");
    t.keyboard.type(" ");  // read the message
    answerFileStep("rock2");
    type("N1");
    type("5");
    type("0");
    ScreenLog log;
    t.screen.attach(&log);
    runOffLineMeasurement(st);
    t.screen.attach(nullptr);
    bool named = false;
    for (const auto& [row, text] : log.seen) named = named || text == "ROCK1.SUS is in use by another program";
    EXPECT_TRUE(named);
    EXPECT_TRUE(t.keyboard.empty());
    EXPECT_EQ(file("ROCK1.SUS"), held);
    EXPECT_EQ(file("ROCK2.SUS"), headerBytes() + specimenBytes("N1", "0", "0", " 5"));

    // Once that measurement has ended, the file is free again.
    tevrak::link::closeAllFiles(other);
    t.keyboard.type("1");
    type("0");
    answerFileStep("rock1");
    press(tevrak::keys::enter);  // append
    type("N2");
    type("6");
    type("0");
    runOffLineMeasurement(st);
    EXPECT_EQ(file("ROCK1.SUS"), held + specimenBytes("N2", "0", "0", " 6"));
}

// The keys of manual input (only mass, of specimen 1) and of the
// calculation on the file the browser shows first, or with `right` on
// the second one.
std::vector<tevrak::Key> writerKeys(int item, bool second = false) {
    std::vector<tevrak::Key> k;
    if (item == 3) k.push_back("3");  // only mass
    if (second) k.push_back(tevrak::keys::right);
    k.push_back(tevrak::keys::enter);  // the file
    const std::string rest = item == 3 ? "\r1,1\r12.5\r" : "\r";  // viewer, range, mass; or the last Enter
    for (char c : rest) k.push_back(tevrak::Key(1, c));
    return k;
}

void runWriter(ProgramState& st, int item) {
    st.mainChoice = static_cast<float>(item);
    if (item == 3)
        runManualInput(st);
    else
        runCalculation(st);
}

// Keys from a script; what the screen showed at each hold of 5 s or more.
class HoldWatchingKeyboard : public tevrak::Keyboard {
public:
    HoldWatchingKeyboard(tevrak::ScriptedKeyboard& keys, const tevrak::Screen& screen) : keys_(keys), screen_(screen) {}
    std::optional<tevrak::Key> readKey(double timeout) override { return keys_.readKey(timeout); }
    bool keyWaiting(double timeout) override {
        if (timeout >= 5) {
            std::vector<std::string> rows;
            for (int r = 1; r <= tevrak::Screen::rows; ++r) {
                std::string text = screen_.rowText(r);
                while (!text.empty() && text.back() == ' ') text.pop_back();
                rows.push_back(text);
            }
            held.push_back(rows);
        }
        return keys_.keyWaiting(timeout);
    }
    std::vector<std::vector<std::string>> held;

private:
    tevrak::ScriptedKeyboard& keys_;
    const tevrak::Screen& screen_;
};

// Manual input and the calculation write records back: a file picked in
// the browser that another program holds is refused by name in their file
// step, on a screen of its own (it was no bad name), and the browser comes
// again; a key pressed meanwhile (here the move to ROCK2) goes to it.
TEST_F(BrolixTest, AFileAnotherProgramHoldsIsRefusedToTheWriters) {
    for (int item : {3, 4}) {
        SCOPED_TRACE(item);
        const std::string held = measuredFile(2, "10");
        writeFile("ROCK1.SUS", held);
        writeFile("ROCK2.SUS", headerBytes() + specimenBytes("B1", "10", "10", " 100"));
        ProgramState other(t.devices);
        other.dataFileSpec = "ROCK1.SUS";
        openDataFile(other);
        other.dataFileLock.acquire(other.dataChannel);

        HoldWatchingKeyboard keyboard(t.keyboard, t.screen);
        tevrak::Devices devices{t.screen, keyboard, t.clock, t.printer, t.files, t.serial};
        ProgramState writer(devices);
        if (item == 3) t.keyboard.type("3");
        press(tevrak::keys::enter);  // ROCK1: refused
        for (const auto& k : writerKeys(item, true)) {
            if (k != "3") press(k);  // the first, `right`, while the refusal is shown
        }
        ScreenLog log;
        t.screen.attach(&log);
        EXPECT_NO_THROW(runWriter(writer, item));
        t.screen.attach(nullptr);
        EXPECT_TRUE(t.keyboard.empty());
        std::vector<std::string> refusal(tevrak::Screen::rows);
        refusal[1] = "C:\\ROCK1.SUS is in use by another program";
        ASSERT_FALSE(keyboard.held.empty());
        EXPECT_EQ(keyboard.held[0], refusal);
        for (const auto& [row, text] : log.seen) EXPECT_EQ(text.find("BAD FILE NAME"), std::string::npos) << text;
        EXPECT_EQ(file("ROCK1.SUS"), held);
        EXPECT_NE(file("ROCK2.SUS"), headerBytes() + specimenBytes("B1", "10", "10", " 100")) << "not written";
        tevrak::link::closeAllFiles(other);
    }
}

// The file step of a measurement keeps the key typed while its refusal
// stands: a "q" then "w" names QW.SUS.
TEST_F(BrolixTest, AKeyTypedDuringTheRefusalIsKeptForTheName) {
    ProgramState other(t.devices);
    measureInto(t, other, "rock1");

    st.mainChoice = 2;
    st.nominalVolume = 10;
    answerFileStep("rock1");
    t.keyboard.type("q");
    answerFileStep("w");
    chooseDataFile(st);
    EXPECT_EQ(st.dataFileSpec, "QW.SUS");
    EXPECT_TRUE(t.keyboard.empty());
    tevrak::link::closeAllFiles(st);
    tevrak::link::closeAllFiles(other);
}

// Keys from a script; before each key is read, whether another program
// could lock ROCK1.SUS now.
class LockWatchingKeyboard : public tevrak::Keyboard {
public:
    LockWatchingKeyboard(tevrak::ScriptedKeyboard& keys, const tevrak::DosFileSystem& files) : keys_(keys), files_(files) {}
    std::optional<tevrak::Key> readKey(double timeout) override {
        look();
        return keys_.readKey(timeout);
    }
    bool keyWaiting(double timeout) override { return keys_.keyWaiting(timeout); }
    std::vector<bool> held;  // one per key read

private:
    void look() {
        tevrak::RandomFile f;
        f.open(files_, "ROCK1.SUS", susRecordLength);
        tevrak::FileLock lock;
        try {
            lock.acquire(f);
            held.push_back(false);
        } catch (const tevrak::Failure&) {
            held.push_back(true);
        }
    }
    tevrak::ScriptedKeyboard& keys_;
    const tevrak::DosFileSystem& files_;
};

// From the file step until they return, the writers hold the lock: while
// the operator types a mass, no other program can take the file.
TEST_F(BrolixTest, TheWritersHoldTheLockWhileTheyMayWrite) {
    for (int item : {3, 4}) {
        writeFile("ROCK1.SUS", measuredFile(2, "10"));
        LockWatchingKeyboard keyboard(t.keyboard, t.files);
        tevrak::Devices devices{t.screen, keyboard, t.clock, t.printer, t.files, t.serial};
        ProgramState writer(devices);
        const std::vector<tevrak::Key> keys = writerKeys(item);
        for (const auto& k : keys) press(k);
        runWriter(writer, item);
        EXPECT_TRUE(t.keyboard.empty()) << item;
        // Free up to the choice in the browser, held for every key after it.
        const std::size_t picked = item == 3 ? 2 : 1;
        std::vector<bool> expected(keys.size(), true);
        std::fill(expected.begin(), expected.begin() + picked, false);
        EXPECT_EQ(keyboard.held, expected) << item;
        EXPECT_FALSE(writer.dataFileLock.held()) << item << ": let go on return";
    }
}

// A data file made read-only: the file step reports it like a bad name and
// asks again; the file keeps its records. Root may write to any file, so
// the dialogue runs as nobody.
TEST_F(BrolixTest, ReadOnlyFileIsAskedAgainAndKeptIntact) {
    const std::string before = measuredFile(2);
    writeFile("ROCK1.SUS", before);
    std::filesystem::permissions(t.driveC.path() / "ROCK1.SUS", std::filesystem::perms::owner_read |
                                                                   std::filesystem::perms::group_read |
                                                                   std::filesystem::perms::others_read);
    std::filesystem::permissions(t.driveC.path(), std::filesystem::perms::all);  // nobody makes ROCK2.SUS
    t.keyboard.type("1");  // off-line, QMB-5R
    type("0");
    answerFileStep("rock1");
    answerFileStep("rock2");
    type("N1");
    type("5");
    type("0");
    std::string why;
    auto status = tevrak::testing::runAsNobody(
        [&] {
            ScreenLog log;
            t.screen.attach(&log);
            try {
                runOffLineMeasurement(st);
            } catch (...) {
                return 2;
            }
            t.screen.attach(nullptr);
            for (const auto& [row, text] : log.seen)
                if (text == "BAD FILE NAME OR PATH") return 0;
            return 1;
        },
        &why);
    if (!status) GTEST_SKIP() << why;
    EXPECT_EQ(*status, 0) << "1: not reported, 2: the dialogue failed";
    EXPECT_EQ(file("ROCK1.SUS"), before);
    EXPECT_EQ(file("ROCK2.SUS"), headerBytes() + specimenBytes("N1", "0", "0", " 5"));
}

// A write-protected archive: the viewer and the printout only read it, so
// they show and print it; manual input and the calculation would write it,
// and the program stops with a report that names the file. Root may write
// to any file, so each runs as nobody.
TEST_F(BrolixTest, AWriteProtectedFileIsViewedAndPrintedButNotWritten) {
    namespace fs = std::filesystem;
    const std::string bytes = headerBytes() + specimenBytes("S1", " 25.3", " 9.87", " 123.4", " 125.0253", " 48.7747");
    writeFile("ROCK1.SUS", bytes);
    fs::permissions(t.driveC.path() / "ROCK1.SUS",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(t.driveC.path(), fs::perms::all);
    const std::string report =
        "Permission denied - the program stops; the files are closed.\nC:\\ROCK1.SUS is write-protected (read-only)\n";
    // Each case runs in a child of its own: the log starts empty in each.
    ScreenLog log;
    auto listed = [&] {
        for (const auto& [row, text] : log.seen)
            if (text.starts_with("1    S1")) return true;
        return false;
    };
    auto printed = [&] { return t.printer.bytes().find("S1                 125.03      48.77") != std::string::npos; };
    auto reported = [&] { return t.screenText().find(report) != std::string::npos; };
    struct Case {
        const char* name;
        std::string keys;  // from the main menu; Enter picks ROCK1.SUS, the browser's first cell
        int status;
        std::function<bool()> shows;
    };
    const Case cases[] = {
        {"viewer", "6\r\r7", 0, listed},
        {"printout", "5\r7", 0, printed},
        {"manual input", "3\r\r", 1, reported},
        {"calculation", "4\r", 1, reported},
    };
    for (const Case& c : cases) {
        std::string why;
        auto status = tevrak::testing::runAsNobody(
            [&] {
                // The viewer's lines are gone once the menu is back: the log keeps them.
                t.screen.attach(&log);
                for (char k : c.keys) t.keyboard.press(std::string(1, k));
                const int ended = runProgram(st);
                t.screen.attach(nullptr);
                return ended == c.status && c.shows() ? 0 : 1;
            },
            &why);
        if (!status) GTEST_SKIP() << why;
        EXPECT_EQ(*status, 0) << c.name;
        EXPECT_EQ(file("ROCK1.SUS"), bytes) << c.name;
    }
}

// A folder the operator may not read, entered in the browser: the run
// stops with a report that names the folder and says why, not with "Path
// not found". Root reads any folder, so the program runs as nobody.
TEST_F(BrolixTest, ABrowsedFolderThatMayNotBeReadIsNamedInTheReport) {
    namespace fs = std::filesystem;
    fs::permissions(t.driveC.path(), fs::perms::all);
    const fs::path locked = t.driveC.path() / "LOCKED";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::none);
    t.keyboard.type("4");             // calculation
    press(tevrak::keys::enter);       // the first cell: LOCKED <DIR>
    const std::vector<std::string> report = {"Permission denied - the program stops; the files are closed.",
                                             "C:\\LOCKED\\ (" + locked.string() + "): Access denied"};
    std::string why;
    auto status = tevrak::testing::runAsNobody(
        [&] {
            if (runProgram(st) != 1) return 1;
            const std::string shown = t.screenText();
            return shown.find(report[0] + "\n" + report[1] + "\n") != std::string::npos ? 0 : 2;
        },
        &why);
    fs::permissions(locked, fs::perms::all);
    if (!status) GTEST_SKIP() << why;
    EXPECT_EQ(*status, 0) << "1: no stop, 2: not the report " << report[0] << " / " << report[1];
}

}  // namespace
}  // namespace brolix::testing
