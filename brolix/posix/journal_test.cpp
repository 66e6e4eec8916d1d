// brolix's journal lines, whole dialogues against scripted bridges.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <nlohmann/json.hpp>

#include "brolix/test_fixture.h"
#include "tevrak/journal/journal_lines.h"
#include "tevrak/journal/journal_writer.h"
#include "tevrak/link/block_fit.h"
#include "tevrak/link/fake_bridge_test_util.h"
#include "tevrak/link/journal_step.h"
#include "tevrak/link/link.h"
#include "tevrak/platform/posix/unprivileged_test_util.h"

namespace brolix::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using tevrak::ScriptedSerialPort;
using tevrak::link::testing::blockBytes;
using tevrak::link::testing::FakeBridge;
using tevrak::link::testing::wordBytes;
using tevrak::link::testing::wordsBytes;

// Every journal line of these tests carries this moment: the date also gives the journal file its
// name, 2026-12-25.jsonl, and the last number, 60, is the offset from UTC in minutes, written as
// +01:00.
const tevrak::journal::LocalTime lineTime{2026, 12, 25, 3, 4, 5, 678, 60};

// A QMB-4 that answers each "G" with "M", "E" and its next reading and range.
struct StaticBridge {
    // Used up from the front, one per "G". Once it is empty the bridge stays silent, so a test
    // must list a reading for each measurement, repeated ones included.
    std::deque<std::string> readings;  // "counts,range"
    void attach(ScriptedSerialPort& port) {
        // The hook keeps a pointer to this bridge, so the bridge must outlive every port it is
        // attached to.
        port.onWrite = [this](ScriptedSerialPort& p, std::string_view written) {
            if (written.find('G') == std::string_view::npos || readings.empty()) return;
            p.feed("M\r\n", 0.5);
            p.feed("E\r\n" + readings.front() + "\r\n", 1.0);
            readings.pop_front();
        };
    }
};

// A block that is no pure step: a drift and a scatter, so that every value
// of the fit is one of its own.
std::vector<std::int16_t> roughWords(int step) {
    // Nothing here is random, so a test can build the same block again. Word k gains k / 40 as
    // drift and a scatter from -6 to 6: word 0 changes by 0 + 0 - 6 = -6, word 41 by 1 + 4 - 6 =
    // -1.
    std::vector<std::int16_t> w = tevrak::link::testing::stepWords(step, 100);
    for (std::size_t k = 0; k < w.size(); ++k)
        w[k] = static_cast<std::int16_t>(w[k] + static_cast<int>(k) / 40 + static_cast<int>((k * 7919) % 13) - 6);
    return w;
}

// Reads one JSON value per text line and keeps the keys in their written order, which a test
// compares. A file that cannot be opened gives an empty list; a line that is no JSON, even an
// empty one, throws and so fails the test.
std::vector<ordered_json> journalLines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<ordered_json> lines;
    for (std::string text; std::getline(in, text);) lines.push_back(ordered_json::parse(text));
    return lines;
}

// Whole dialogues with a journal in a folder of its own and a clock that stands still. A test sets
// one of the bridge pointers or feedPort before it starts the dialogue; the fixture does not own
// the bridges, so they live in the test body.
class JournalDialogue : public BrolixTest {
protected:
    tevrak::TempFolder journalDir;
    ScriptedSerialPort* port = nullptr;
    StaticBridge* staticBridge = nullptr;
    FakeBridge* bulkBridge = nullptr;
    std::function<void(ScriptedSerialPort&)> feedPort;

    void SetUp() override {
        st.journal.configure(journalDir.path(), [] { return lineTime; });
        // The bridge pointers are looked at when the program opens the port, not here, so a test
        // can still set them after SetUp. The port name is ignored: whichever is asked for, the
        // journal should give this device path.
        t.serial.opener = [this](std::string_view) {
            auto p = std::make_unique<ScriptedSerialPort>(t.clock);
            p->devicePath = "/dev/ttyUSB7";
            port = p.get();
            if (staticBridge) staticBridge->attach(*p);
            if (bulkBridge) bulkBridge->attach(*p, t.clock);
            if (feedPort) feedPort(*p);
            return p;
        };
    }
    // dorel.SAV with result factor 1 and calibration factor 0.0007.
    void writeSettings() {
        tevrak::link::LinkSession writer(t.devices, tevrak::link::ProgramKind::brolix);
        // Settings 1 to 7 are all written: number 3 is the result factor, number 7 the calibration
        // factor, the rest are 0.
        for (int k = 1; k <= 7; ++k) tevrak::link::writeSetting(writer, k, k == 3 ? 1.0f : k == 7 ? 0.0007f : 0, "x");
        writer.settingsChannel.close();
    }
    std::vector<ordered_json> lines() const { return journalLines(journalDir.path() / "2026-12-25.jsonl"); }
    // The value field of record k as the data file holds it.
    std::string totalField(const std::string& name, int k) const { return file(name).substr((k - 1) * 66 + 34, 10); }
};

// Narrows before comparing, because 0.0007 read as a double differs from 0.0007f widened to one.
// As float both sides can be compared exactly. A null value throws here instead of passing as 0.
float floatOf(const ordered_json& j) { return static_cast<float>(j.get<double>()); }

TEST_F(JournalDialogue, Qmb5rSpecimenKeepsEveryWordAndTheFitOfThem) {
    writeSettings();
    const std::vector<std::int16_t> data = roughWords(2000);
    FakeBridge bridge;
    // The 6 that leads the block is its range word; the journal must keep it as the first of the
    // raw words.
    bridge.answer("B", "** BULK\r\n" + blockBytes(6, data), 1.0);
    bulkBridge = &bridge;
    t.keyboard.type("111");  // QMB-5R, COM1, no vessel correction
    answerFileStep("spin");
    // The literal is in two parts because a hex escape takes every hex digit that follows: "\x8e1"
    // would be one escape, not a letter and a digit. The journal is UTF-8, so the letter is
    // expected there as the two bytes C3 84.
    type("R\x8e" "1");  // a code page 437 letter in the name
    type("0");
    runOnLineMeasurement(st);

    const auto l = lines();
    ASSERT_EQ(l.size(), 1u);
    const ordered_json& line = l[0];
    std::vector<std::string> keys;
    for (const auto& item : line.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"time", "program", "instrument", "port", "device", "file", "record",
                                              "specimen", "measured", "direction", "outcome", "reading", "stored",
                                              "typed", "raw"}));
    EXPECT_EQ(line["time"], "2026-12-25T03:04:05.678+01:00");
    EXPECT_EQ(line["program"], "brolix");
    EXPECT_EQ(line["instrument"], "QMB-5R");
    EXPECT_EQ(line["port"], "COM1");
    EXPECT_EQ(line["device"], "/dev/ttyUSB7");
    EXPECT_EQ(line["file"], "SPIN.SUS");
    // Record 1 is the header, so the first specimen is record 2.
    EXPECT_EQ(line["record"], 2);
    EXPECT_EQ(line["specimen"], "R\xc3\x84" "1");
    EXPECT_EQ(line["measured"], "specimen");
    EXPECT_TRUE(line["direction"].is_null());
    EXPECT_EQ(line["outcome"], "stored");
    // The journal repeats the field character for character, padding included. Record 2 starts at
    // byte 66 and the field 34 bytes further on, so it is bytes 100 to 109 of the file.
    EXPECT_EQ(line["stored"], totalField("SPIN.SUS", 2));
    EXPECT_EQ(line["typed"], ordered_json::object());

    const ordered_json& raw = line["raw"];
    std::vector<std::int16_t> words{6};
    words.insert(words.end(), data.begin(), data.end());
    EXPECT_EQ(raw["words"].get<std::vector<std::int16_t>>(), words);
    EXPECT_EQ(raw["range"], 6);
    EXPECT_EQ(raw["endMarker"], false);
    EXPECT_EQ(floatOf(raw["calibration"]), 0.0007f);
    EXPECT_EQ(floatOf(raw["resultFactor"]), 1.0f);

    // The fit of those words, done again, to the bit.
    tevrak::RealVector D(1, 400);
    // D counts from 1 and words[0] is the range, so the same index fits both: D(1) comes from
    // words[1], the first data word.
    for (int i = 1; i <= 400; ++i) D(i) = static_cast<float>(words[static_cast<std::size_t>(i)] - 8192);
    tevrak::BlockFits fits;
    const tevrak::BlockFitResult fit = fits.fitThreeBlockModel(D, 400);
    EXPECT_EQ(raw["fit"]["model"], "three-block");
    EXPECT_EQ(floatOf(raw["fit"]["step"]), fit.A(1));
    EXPECT_EQ(floatOf(raw["fit"]["drift"]), fit.A(2));
    EXPECT_EQ(floatOf(raw["fit"]["standardError"]), fit.standardError);
    // Without a drift in the data, a journal that wrote 0 for every drift would pass the check
    // above.
    EXPECT_NE(fit.A(2), 0.0f);
    // About 0.0007 * 10 / 7000 = 1e-6, so the reading, scaled by 1000000, comes out near the step
    // itself. The order of the float operations matters: another order can round differently and
    // break the exact comparisons.
    const float g = 0.0007f * std::pow(10.0f, 1.0f) / 7000.0f * 1.0f;
    EXPECT_EQ(floatOf(raw["susceptibility"]), fit.A(1) * g);
    EXPECT_EQ(floatOf(line["reading"]), fit.A(1) * g * 1000000.0f);
}

// An end marker, and a block broken off: the words as they came.
TEST_F(JournalDialogue, Qmb5BlocksAgainAfterAnEndMarkerAndBrokenOff) {
    writeSettings();
    const std::vector<std::int16_t> first(37, 8192 + 5), second = roughWords(1000);
    const std::vector<std::int16_t> broken(12, 8192 + 3);
    FakeBridge bridge;
    // Specimen A gets 37 words in range 5, the end marker 32767, and then a whole new block in
    // range 4. Specimen B gets 12 words and then -32768, which breaks the block off.
    bridge.answers("B", {{{"** BULK\r\n" + blockBytes(5, first) + wordBytes(32767) + blockBytes(4, second), 1.0}},
                         {{"** BULK\r\n" + blockBytes(5, broken) + wordBytes(-32768), 1.0}}});
    bulkBridge = &bridge;
    t.keyboard.type("211");  // QMB-5, COM1, no vessel correction
    answerFileStep("stat");
    type("A");
    type("B");
    type("0");
    runOnLineMeasurement(st);

    const auto l = lines();
    ASSERT_EQ(l.size(), 2u);
    // Nothing is dropped when the block starts again: the first range word, its 37 words and the
    // marker stay in front of the second block. The range field, however, is that of the last
    // block, 4.
    std::vector<std::int16_t> words{5};
    words.insert(words.end(), first.begin(), first.end());
    words.push_back(32767);
    words.push_back(4);
    words.insert(words.end(), second.begin(), second.end());
    EXPECT_EQ(l[0]["instrument"], "QMB-5");
    EXPECT_EQ(l[0]["outcome"], "stored");
    EXPECT_EQ(l[0]["raw"]["words"].get<std::vector<std::int16_t>>(), words);
    EXPECT_EQ(l[0]["raw"]["range"], 4);
    EXPECT_EQ(l[0]["raw"]["endMarker"], true);
    EXPECT_EQ(l[0]["raw"]["fit"]["model"], "two-block");

    std::vector<std::int16_t> brokenWords{5};
    brokenWords.insert(brokenWords.end(), broken.begin(), broken.end());
    brokenWords.push_back(-32768);
    EXPECT_EQ(l[1]["specimen"], "B");
    EXPECT_EQ(l[1]["record"], 3);  // the number it would have had
    EXPECT_EQ(l[1]["outcome"], "no reading");
    EXPECT_TRUE(l[1]["reading"].is_null());
    EXPECT_TRUE(l[1]["stored"].is_null());
    EXPECT_EQ(l[1]["raw"]["words"].get<std::vector<std::int16_t>>(), brokenWords);
    EXPECT_TRUE(l[1]["raw"]["fit"].is_null());
    EXPECT_TRUE(l[1]["raw"]["susceptibility"].is_null());
    // Header and specimen A only: the failed B has a journal line but takes no record.
    EXPECT_EQ(file("STAT.SUS").size(), 2u * 66u);
}

TEST_F(JournalDialogue, Qmb4VesselsRangeChangeAndTooStrong) {
    StaticBridge bridge;
    // The vessel uses the first two, specimen A the next two, because 2345 in range 5 is too high
    // and is measured again in range 6, and B the last.
    bridge.readings = {"1000,1", "1100,1", "2345,5", "1234,6", "1999,11"};
    staticBridge = &bridge;
    t.keyboard.type("313");  // QMB-4, COM1, measure the vessel
    type("");                // Make the Vessel Ready
    type("y");               // measure it once more
    type("n");
    type("50");  // Selected Vessel Susceptibility
    answerFileStep("rock");
    type("A");
    type("");  // too high: change range and press CR
    type("B");
    type("0");
    runOnLineMeasurement(st);

    const auto l = lines();
    ASSERT_EQ(l.size(), 4u);
    // The fields that may be null, a number or an object are JSON values, so one comparison serves
    // all cases. The first vessel reading is abandoned by the "y", before a vessel value was
    // typed, so its typed object is empty.
    struct Expected {
        const char* measured;
        const char* outcome;
        ordered_json record;
        ordered_json reading;
        ordered_json typed;
        ordered_json pairs;
    } expected[] = {
        {"vessel", "abandoned", nullptr, 50.0, ordered_json::object(),
         ordered_json::array({{{"reading", "1000"}, {"range", "1"}}})},
        {"vessel", "stored", nullptr, 55.0, {{"vessel", "50"}}, ordered_json::array({{{"reading", "1100"}, {"range", "1"}}})},
        {"specimen", "stored", 2, 2468.0, {{"vessel", "50"}},
         ordered_json::array({{{"reading", "2345"}, {"range", "5"}}, {{"reading", "1234"}, {"range", "6"}}})},
        {"specimen", "too strong", 3, nullptr, {{"vessel", "50"}},
         ordered_json::array({{{"reading", "1999"}, {"range", "11"}}})},
    };
    for (std::size_t i = 0; i < l.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& e = expected[i];
        EXPECT_EQ(l[i]["instrument"], "QMB-4");
        EXPECT_EQ(l[i]["measured"], e.measured);
        EXPECT_EQ(l[i]["outcome"], e.outcome);
        EXPECT_EQ(l[i]["record"], e.record);
        EXPECT_EQ(l[i]["reading"], e.reading);
        EXPECT_EQ(l[i]["typed"], e.typed);
        EXPECT_EQ(l[i]["raw"], ordered_json({{"pairs", e.pairs}}));
    }
    // The vessel is measured before the file step, so there is no file or specimen to name yet.
    EXPECT_TRUE(l[0]["file"].is_null());
    EXPECT_TRUE(l[0]["specimen"].is_null());
    EXPECT_EQ(l[2]["file"], "ROCK.SUS");
    EXPECT_EQ(l[2]["stored"], totalField("ROCK.SUS", 2));
    // 1234 in range 6 reads 2468, and the vessel taken off is the typed 50, not the measured 55:
    // 2468 - 50 = 2418. The journal's reading stays 2468, before the correction.
    EXPECT_EQ(l[2]["stored"], " 2418     ");
    EXPECT_TRUE(l[3]["stored"].is_null());
}

TEST_F(JournalDialogue, Qmf5ItemAsReceived) {
    // The item is there as soon as the port opens; no request is awaited.
    feedPort = [](ScriptedSerialPort& p) { p.feed("1.5E-05\r\n", 3); };
    t.keyboard.type("512");  // QMF-5, COM1, vessel typed in
    type(" 5");
    answerFileStep("mini");
    type("M1");
    type("0");
    runOnLineMeasurement(st);
    const auto l = lines();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0]["instrument"], "QMF-5");
    // The raw item stays text as it came, while the reading is a number scaled by 1000000: 1.5E-05
    // gives 15.
    EXPECT_EQ(l[0]["raw"], ordered_json({{"item", "1.5E-05"}}));
    EXPECT_EQ(floatOf(l[0]["reading"]), 15.0f);
    EXPECT_EQ(l[0]["typed"], ordered_json({{"vessel", " 5"}}));
    EXPECT_EQ(l[0]["stored"], totalField("MINI.SUS", 2));
}

TEST_F(JournalDialogue, OffLineReadingsAreTyped) {
    t.keyboard.type("3");  // QMB-4 standard coils
    type("12");            // vessel
    answerFileStep("off");
    type("A");
    type("5,1234");
    type("0");
    runOffLineMeasurement(st);
    const auto l = lines();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0]["instrument"], "QMB-4");
    EXPECT_TRUE(l[0]["port"].is_null());
    EXPECT_TRUE(l[0]["device"].is_null());
    EXPECT_TRUE(l[0]["raw"].is_null());
    // Typed answers are kept whole, as text. The value comes second here, unlike the bridge's
    // "counts,range", so "5,1234" reads 1234.
    EXPECT_EQ(l[0]["typed"], ordered_json({{"vessel", "12"}, {"reading", "5,1234"}}));
    EXPECT_EQ(floatOf(l[0]["reading"]), 1234.0f);
    EXPECT_EQ(l[0]["stored"], totalField("OFF.SUS", 2));
    EXPECT_EQ(l[0]["outcome"], "stored");
}

TEST(JournalSetting, OffWritesNothingAndTheDefaultIsInDriveC) {
    tevrak::TestDevices t;
    ProgramState st(t.devices);
    const char* before = std::getenv("TEVRAK_JOURNAL");
    // A copy, because the pointer from getenv may no longer be valid after setenv or unsetenv.
    const std::string saved = before ? before : "";
    setenv("TEVRAK_JOURNAL", "off", 1);
    tevrak::link::configureJournalFromEnvironment(st);
    EXPECT_FALSE(st.journal.on());
    unsetenv("TEVRAK_JOURNAL");
    tevrak::link::configureJournalFromEnvironment(st);
    EXPECT_EQ(st.journal.folder(), t.driveC.path() / "measurement-journal");
    if (before) setenv("TEVRAK_JOURNAL", saved.c_str(), 1);

    // Off: a whole dialogue leaves no journal anywhere in C:.
    st.journal.turnOff();
    t.serial.opener = [&](std::string_view) {
        auto p = std::make_unique<ScriptedSerialPort>(t.clock);
        p->feed("1.5E-05\r\n", 3);
        return p;
    };
    t.keyboard.type("511");
    t.keyboard.answer("mini");
    t.keyboard.answer("");
    t.keyboard.answer("M1");
    t.keyboard.answer("0");
    runOnLineMeasurement(st);
    // Shows that the dialogue really stored a specimen, so the missing folder below means
    // something. It also shows that choosing the default folder above did not create it.
    EXPECT_EQ(t.driveC.read("MINI.SUS").size(), 2u * 66u);
    EXPECT_FALSE(fs::exists(t.driveC.path() / "measurement-journal"));
}

// ---- a journal that cannot be written ----

// The times row 1 came to show the journal's notice.
int journalNoticesShown(const tevrak::ScreenLog& log) {
    // Counts the changes from no notice to notice, not the writes: notice, notice, other text,
    // notice gives 2. Writes to other rows are passed over and do not end a showing.
    int shown = 0;
    bool showing = false;
    for (const auto& [row, text] : log.seen) {
        if (row != 1) continue;
        const bool now = text.rfind("Journal not written: ", 0) == 0;
        if (now && !showing) ++shown;
        showing = now;
    }
    return shown;
}

struct FailingRun {
    std::string dataFile;
    int notices = 0;
    std::string notice;
    bool keysLeft = false;
};

// Three QMB-4 specimens on line into ROCK.SUS, the journal in `journal`
// (none: off).
FailingRun measureThree(const std::optional<fs::path>& journal, const fs::path& driveC) {
    // Has devices of its own and maps C: to the caller's folder, so runs with and without a
    // journal differ only in the journal and can be compared byte for byte.
    tevrak::TestDevices t;
    tevrak::DosFileSystem files({{'C', driveC}});
    tevrak::Devices devices{t.screen, t.keyboard, t.clock, t.printer, files, t.serial};
    ProgramState st(devices);
    if (journal) st.journal.configure(*journal, [] { return lineTime; });
    StaticBridge bridge;
    // Four readings for three specimens: C's 2345 in range 5 is too high, and the empty answer
    // after "C" has it measured again as 700 in range 6.
    bridge.readings = {"1000,5", "1500,5", "2345,5", "700,6"};
    t.serial.opener = [&](std::string_view) {
        auto p = std::make_unique<ScriptedSerialPort>(t.clock);
        bridge.attach(*p);
        return p;
    };
    tevrak::ScreenLog log;
    t.screen.attach(&log);
    t.keyboard.type("311");
    for (const char* key : {"rock", "", "A", "B", "C", "", "0"}) t.keyboard.answer(key);
    runOnLineMeasurement(st);
    t.screen.attach(nullptr);
    FailingRun r;
    std::ifstream in(driveC / "ROCK.SUS", std::ios::binary);
    r.dataFile.assign(std::istreambuf_iterator<char>(in), {});
    r.notices = journalNoticesShown(log);
    for (const auto& [row, text] : log.seen)
        if (row == 1 && text.rfind("Journal not written: ", 0) == 0) r.notice = text;
    // A notice that waited for a key would take one meant for the dialogue; a dialogue that ended
    // early would leave some over.
    r.keysLeft = !t.keyboard.empty();
    return r;
}

TEST(JournalNotWritten, FullDiskToldOnceAndTheDataFileAsWithout) {
    tevrak::TempFolder without, with, mountPoint;
    const FailingRun reference = measureThree(std::nullopt, without.path());
    ASSERT_EQ(reference.dataFile.size(), 4u * 66u);

    if (mount("tevrak-journal-test", mountPoint.path().c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << std::strerror(errno) << "): needs root";
    // Declared after the folders, so it is destroyed first, on every way out of the test: the
    // mount is gone before the folder below it. MNT_DETACH takes it away even if something still
    // has a file open there.
    struct Unmount {
        const fs::path& at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{mountPoint.path()};
    {
        // Fill it to the last byte.
        std::ofstream fill(mountPoint.path() / "filler", std::ios::binary);
        // Up to 64 blocks of 4096 bytes, 262144 in all, is four times the size of the mount, so
        // the loop ends on a failed write. The flush after each block makes that failure show at
        // once.
        const std::string block(4096, 'x');
        for (int i = 0; i < 64 && fill; ++i) fill << block << std::flush;
    }
    const FailingRun full = measureThree(mountPoint.path(), with.path());
    // The journal's failure must not change a byte of the measurement, nor stop it.
    EXPECT_EQ(full.dataFile, reference.dataFile);
    EXPECT_EQ(full.notices, 1);
    EXPECT_EQ(full.notice.substr(0, 21), "Journal not written: ");
    EXPECT_NE(full.notice.find("No space left on device"), std::string::npos) << full.notice;
    EXPECT_LE(full.notice.size(), 79u);
    EXPECT_EQ(reference.notices, 0);
    EXPECT_FALSE(full.keysLeft);
}

TEST(JournalNotWritten, ReadOnlyFolderAsNobodyToldOnce) {
    tevrak::TempFolder without, with, journal;
    const FailingRun reference = measureThree(std::nullopt, without.path());
    for (const fs::path& p : {with.path(), journal.path()}) fs::permissions(p, fs::perms::all);
    // Nobody may write the data files but not the journal.
    fs::permissions(journal.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    std::string why;
    std::optional<int> status = tevrak::testing::runAsNobody(
        [&] {
            const FailingRun r = measureThree(journal.path(), with.path());
            // The child can hand back only a number, so each failure has its own: 10 for no
            // notice, 12 for two, 20 for another reason, 30 for keys left over.
            if (r.notices != 1) return 10 + r.notices;
            if (r.notice.find("Permission denied") == std::string::npos) return 20;
            return r.keysLeft ? 30 : 0;
        },
        &why);
    if (!status) GTEST_SKIP() << why;
    EXPECT_EQ(*status, 0);
    // The child wrote this file to the real folder, so it can be read here after the child has
    // ended.
    EXPECT_EQ(with.read("ROCK.SUS"), reference.dataFile);
    EXPECT_TRUE(fs::is_empty(journal.path()));
}

}  // namespace
}  // namespace brolix::testing
