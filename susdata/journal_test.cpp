/*
 * Writes small journals, runs the refit, journal and plot commands on them and checks exit status,
 * output and warnings, mostly as whole texts. Lines come from day() or from one good line with a
 * single change, so that an expected message can be traced to that change. Across the tests status
 * 0 means nothing to report, 1 that lines were skipped or blocks differ, and 2 that the command
 * could not do its work. The level of a fitted curve is checked on the BlockChart itself, as the
 * picture does not give its number.
 */
#include "susdata/journal.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include <algorithm>

#include "susdata/journal_test_util.h"
#include "susdata/numbers.h"
#include "susdata/susdata_test_util.h"

namespace susdata {
namespace {

using testing::Block;
using testing::brokenLine;
using testing::journalText;
using testing::Line;
using testing::lineOf;
using testing::qmb5Line;
using testing::runSusdata;
using testing::synthesizedBlock;
using testing::ulpAbove;
using tevrak::journal::floatOf;

class SusdataJournal : public testing::FilesInAFolder {
protected:
    // A day of a laboratory: blocks of each fit, a broken one, and the
    // other families' lines.
    std::vector<Line> day() {
        // Tests pick these lines by index: 0 to 2 are fitted blocks, 3 is the broken one, 4 is
        // QMB-4, 5 is QMF-5 and 6 is typed. Inserting a line in the middle changes what they test.
        Line qmb4 = lineOf("QMB-4", "R4", "2026-12-25T09:00:00.000+01:00");
        qmb4["reading"] = 234.5;
        qmb4["stored"] = "     234.5";
        // Two pairs with different readings and ranges, so that the CSV test can tell the last
        // pair from the first.
        qmb4["raw"] = {{"pairs", {{{"reading", "2345"}, {"range", "5"}}, {{"reading", "234"}, {"range", "6"}}}}};
        Line qmf5 = lineOf("QMF-5", "F1", "2026-12-25T09:01:00.000+01:00");
        qmf5["program"] = "tivan";
        qmf5["direction"] = 2;
        // More digits than a float needs: the CSV must show 1234.56.
        qmf5["reading"] = 1234.56006;
        qmf5["raw"] = {{"item", "+0.00123456"}};
        Line typed = lineOf("QMB-5", "T1", "2026-12-25T09:02:00.000+01:00");
        typed["port"] = nullptr;
        typed["device"] = nullptr;
        typed["reading"] = 55.5;
        // The state holds a comma and quotes, so its CSV field must be quoted and its inner quotes
        // doubled.
        typed["typed"] = {{"reading", "55.5"}, {"volume", "10"}, {"state", "AF 20, \"hot\""}};
        return {qmb5Line("ROCK1", synthesizedBlock(1523.7, 3, 0, false, 1)),
                qmb5Line("ROCK2", synthesizedBlock(-87.25, 5, 0.4, false, 2), 0.00713f, 2),
                qmb5Line("ROCK3", synthesizedBlock(40000, 8, -1.5, true, 3)),
                brokenLine("ROCK4", tevrak::link::blockWord::positionError, 123),
                qmb4,
                qmf5,
                typed};
    }
};

// ---- refit ----

// A journal that three brolix runs wrote against bridgesim (QMB-4, QMF-5
// and QMB-5R series), split in two: each block re-fits to the bits the
// program stored; the other lines are passed over.
TEST_F(SusdataJournal, TheProgramsOwnFitsRefitWithoutDifference) {
    std::ifstream in(std::filesystem::path(TEVRAK_SOURCE_DIR) / "tests" / "fixtures" / "recorded-journal.jsonl",
                     std::ios::binary);
    std::vector<std::string> lines;
    // getline() drops the line end. It is put back because a last line without one would be
    // reported as not whole.
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    // The split below gives two lines to the first file; four or more leave at least two for the
    // second.
    ASSERT_GE(lines.size(), 4u);
    auto joined = [&](std::size_t from, std::size_t to) {
        std::string text;
        for (std::size_t i = from; i < to; ++i) text += lines[i];
        return text;
    };
    const std::string a = write("a.jsonl", joined(0, 2));
    const std::string b = write("b.jsonl", joined(2, lines.size()));
    const auto r = runSusdata({"refit", a, b});
    EXPECT_EQ(r.err, "");
    // One summary for both files: the count runs on from one journal to the next.
    EXPECT_EQ(r.out, "3 blocks re-fitted, 0 differ\n");
    EXPECT_EQ(r.status, 0);
}

// Each stored value one unit in the last place off, and the fits that
// cannot be: each reading is told once, with what differs.
TEST_F(SusdataJournal, EachDifferenceIsTold) {
    // One block of each model: good is fitted as three-block, marked has the end marker and is
    // fitted as two-block.
    const Line good = qmb5Line("ROCK1", synthesizedBlock(1523.7, 3, 0, false, 1));
    const Line marked = qmb5Line("ROCK3", synthesizedBlock(4000, 8, -1.5, true, 3));
    auto fitValue = [](const Line& l, const char* key) { return floatOf(l["raw"]["fit"][key]); };
    struct Case {
        const char* what;
        Line line;
        std::string told;  // after "FILE, line 2, SPECIMEN: "
    };
    std::vector<Case> cases;
    for (const char* key : {"step", "drift", "standardError"}) {
        Line l = good;
        // The smallest change a float can have, so a comparison with any tolerance would miss it.
        l["raw"]["fit"][key] = ulpAbove(l["raw"]["fit"][key]);
        cases.push_back({key, l,
                         std::string(key) + " stored " + decimalText(floatOf(l["raw"]["fit"][key])) + ", refitted " +
                             decimalText(fitValue(good, key))});
    }
    {
        Line l = good;
        // Two values differ in one block: they must share a line, joined by a semicolon, with the
        // susceptibility before the reading.
        l["raw"]["susceptibility"] = ulpAbove(l["raw"]["susceptibility"]);
        l["reading"] = ulpAbove(l["reading"]);
        cases.push_back({"both results", l,
                         "susceptibility stored " + decimalText(floatOf(l["raw"]["susceptibility"])) + ", refitted " +
                             decimalText(floatOf(good["raw"]["susceptibility"])) + "; reading stored " +
                             decimalText(floatOf(l["reading"])) + ", refitted " + decimalText(floatOf(good["reading"]))});
    }
    {
        Line l = good;
        // The message must begin with the susceptibility, so step, drift and standard error still
        // agree: the factor scales only the results. The case gives just this beginning, without
        // the figures.
        l["raw"]["resultFactor"] = 2;  // the results were not scaled by it
        cases.push_back({"factor", l, "susceptibility stored "});
    }
    {
        Line l = marked;
        l["raw"]["fit"]["model"] = "three-block";
        cases.push_back({"model", l, "model stored three-block, refitted two-block"});
    }
    {
        Line l = good;
        // The line end in the expected text shows that nothing else differs: the refit takes the
        // marker from the words, not from this flag, and so still fits three blocks.
        l["raw"]["endMarker"] = true;
        cases.push_back({"end marker", l, "endMarker stored true, refitted false\n"});
    }
    {
        Line l = good;
        // Again the line end shows that the stored range alone differs; it does not enter the fit.
        l["raw"]["range"] = 9;
        cases.push_back({"range", l, "range stored 9, refitted " + good["raw"]["range"].dump() + "\n"});
    }
    {
        Line l = good;
        // The words are whole and can be fitted, so a missing fit is a difference as well.
        l["raw"]["fit"] = nullptr;
        cases.push_back({"no fit of a whole block", l, "fit stored null, refitted three-block"});
    }
    {
        Line l = brokenLine("ROCK4", tevrak::link::blockWord::withoutRange, 50);
        // A broken block normally has no fit; one is borrowed from the good line, and the refit
        // must answer with the reason for the break.
        l["raw"]["fit"] = good["raw"]["fit"];
        cases.push_back({"a fit of a broken block", l, "fit stored three-block, refitted none (broken off: no range)"});
    }
    {
        Line l = good;
        // One word too many: the block ends after 401 of the 402.
        l["raw"]["words"].push_back(8192);
        cases.push_back({"words after the block", l, "words stored 402, refitted 401 (the end of the block)"});
    }
    for (const Case& c : cases) {
        const std::string file = write("d.jsonl", journalText({marked, c.line}));
        const auto r = runSusdata({"refit", file});
        const std::string who = c.line["specimen"].get<std::string>();
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        // Only the beginning of the output is compared, which lets a case leave out figures that
        // follow.
        const std::string first = file + ", line 2, " + who + ": " + c.told;
        EXPECT_EQ(r.out.substr(0, first.size()), first) << c.what << "\n" << r.out;
        // The leading line end makes sure the summary stands on a line of its own, after the
        // differences.
        EXPECT_NE(r.out.find("\n2 blocks re-fitted, 1 differ\n"), std::string::npos) << c.what << "\n" << r.out;
    }
}

// A power cut tears the last line; a damaged line in the middle, whatever
// is wrong with it, is passed over with a warning, and the rest is refitted.
TEST_F(SusdataJournal, TornAndDamagedLinesAreSkippedWithAWarning) {
    const Line good = qmb5Line("ROCK1", synthesizedBlock(1523.7, 3, 0, false, 1));
    // Changes a copy of the good line and gives it as text without a line end; the good line
    // itself stays as it was for the next case.
    auto with = [&](const std::function<void(Line&)>& change) {
        Line l = good;
        change(l);
        return l.dump();
    };
    struct Case {
        std::string text;
        std::string warning;  // after "FILE: line 2"
    };
    // Each word takes five bytes with its comma, so the line is about 500000 bytes: large, but
    // under the limit of 1048576 that the next test goes beyond.
    std::vector<std::int16_t> many(100000, 8192);
    // The first two texts are no journal lines at all. Each later one changes a single field, and
    // the warning must say where it lies, as in raw: fit: "step" is missing.
    const Case cases[] = {
        {"{\"time\":\"2026-12-25T03:0", " is not a journal line (skipped)"},
        {"[1,2,3]", " is not a journal line (skipped)"},
        {with([](Line& l) { l.erase("raw"); }), ": \"raw\" is missing (skipped)"},
        {with([](Line& l) { l.erase("time"); }), ": \"time\" is missing (skipped)"},
        {with([](Line& l) { l["reading"] = "1523.7"; }), ": \"reading\" is not a single-precision number or null (skipped)"},
        {with([](Line& l) { l["reading"] = 1e39; }), ": \"reading\" is not a single-precision number or null (skipped)"},
        {with([](Line& l) { l["record"] = "2"; }), ": \"record\" is not a number or null (skipped)"},
        {with([](Line& l) { l["typed"] = nullptr; }), ": \"typed\" is not an object (skipped)"},
        {with([](Line& l) { l["typed"] = {{"mass", {1, 2}}}; }), ": typed: \"mass\" is not a text or a number (skipped)"},
        {with([](Line& l) { l["instrument"] = "QMB-9"; }), ": \"instrument\" is not one of the bridges (skipped)"},
        {with([](Line& l) { l["raw"] = 5; }), ": \"raw\" is not an object or null (skipped)"},
        {with([](Line& l) { l["raw"]["words"] = "5,8192"; }), ": raw: \"words\" is not an array (skipped)"},
        {with([](Line& l) { l["raw"]["words"][7] = 40000; }), ": raw: \"words\" holds 40000, not a 16-bit word (skipped)"},
        {with([](Line& l) { l["raw"]["words"][7] = 8192.5; }), ": raw: \"words\" holds 8192.5, not a 16-bit word (skipped)"},
        {with([](Line& l) { l["raw"]["words"][7] = Line::object(); }), ": raw: \"words\" holds {}, not a 16-bit word (skipped)"},
        {with([](Line& l) { l["raw"].erase("endMarker"); }), ": raw: \"endMarker\" is missing (skipped)"},
        {with([](Line& l) { l["raw"]["endMarker"] = 0; }), ": raw: \"endMarker\" is not true or false (skipped)"},
        {with([](Line& l) { l["raw"]["range"] = 5.5; }), ": raw: \"range\" is not a 16-bit word (skipped)"},
        {with([](Line& l) { l["raw"]["calibration"] = "0.007"; }), ": raw: \"calibration\" is not a single-precision number or null (skipped)"},
        {with([](Line& l) { l["raw"]["fit"] = Line::array(); }), ": raw: \"fit\" is not an object or null (skipped)"},
        {with([](Line& l) { l["raw"]["fit"].erase("step"); }), ": raw: fit: \"step\" is missing (skipped)"},
        {with([](Line& l) { l["raw"]["fit"]["model"] = "four-block"; }), ": raw: fit: \"model\" is neither two-block nor three-block (skipped)"},
        {with([&](Line& l) { l["raw"]["words"] = many; }), ""},  // a huge block is a block with words after it
    };
    for (const Case& c : cases) {
        const std::string file = write("d.jsonl", good.dump() + "\n" + c.text + "\n" + good.dump() + "\n" + "{\"time\":");
        const auto r = runSusdata({"refit", file});
        EXPECT_EQ(r.status, 1) << c.text.substr(0, 200);
        if (c.warning.empty()) {
            // The huge block is read and differs, since words follow its end. Its message is the
            // first output line and is passed over here; what remains must be the summary of three
            // blocks.
            EXPECT_EQ(r.out.substr(r.out.find("\n") + 1), "3 blocks re-fitted, 1 differ\n");
            continue;
        }
        EXPECT_EQ(r.out, "2 blocks re-fitted, 0 differ\n") << c.text.substr(0, 200);
        // The whole error text is compared, so a damaged line may give only one warning, and the
        // warnings must come in the order of the lines.
        EXPECT_EQ(r.err, "susdata: " + file + ": line 2" + c.warning + "\nsusdata: " + file +
                             ": line 4 is not whole (skipped)\nsusdata: 2 lines skipped\n")
            << c.text.substr(0, 200);
    }
}

// A deeply nested value overflowed the stack while its word was quoted; a
// huge line took ten times its size in memory. Both are skipped with a
// warning, by every command, and the lines around them are read.
TEST_F(SusdataJournal, DeepAndHugeLinesAreSkippedWithAWarning) {
    const Line good = qmb5Line("ROCK1", synthesizedBlock(1523.7, 3, 0, false, 1));
    const std::string goodText = good.dump();
    // nested(3) is [[[]]]: balanced brackets, so that depth is the only thing wrong with the
    // value.
    auto nested = [](int depth) { return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']'); };
    auto withWords = [&](const std::string& words) {
        const std::string key = "\"words\":";
        // The array ends at the first closing bracket after the key, which holds because the good
        // line's words are plain numbers.
        const std::size_t from = goodText.find(key) + key.size();
        return goodText.substr(0, from) + words + goodText.substr(goodText.find(']', from) + 1);
    };
    // At five bytes a word this passes the limit of 1048576 bytes, which the 100000 words of the
    // test before did not.
    std::vector<std::int16_t> many(300000, 8192);  // 1.5 MB of words
    Line huge = good;
    huge["raw"]["words"] = many;
    // substr(1) drops the opening brace of the good line, so the new key joins its object. That
    // object is a level itself: 63 nested arrays make 64 levels and are read, 64 make 65 and are
    // refused. Brackets within a text do not count as levels.
    struct Case {
        const char* what;
        std::string text;
        std::string warning;  // after "FILE: line 2"; empty: the line is read
    } cases[] = {
        {"words nested 100000 deep", withWords(nested(100000)), " nests deeper than 64 levels (skipped)"},
        {"a key of its own nested deep", "{\"x\":" + nested(70000) + "," + goodText.substr(1), " nests deeper than 64 levels (skipped)"},
        {"one level too deep", "{\"x\":" + nested(64) + "," + goodText.substr(1), " nests deeper than 64 levels (skipped)"},
        {"as deep as a line may be", "{\"x\":" + nested(63) + "," + goodText.substr(1), ""},
        {"brackets in a text", "{\"x\":\"" + std::string(1000, '[') + "\"," + goodText.substr(1), ""},
        {"a line of 1.5 MB", huge.dump(), " is longer than 1048576 bytes (skipped)"},
    };
    for (const Case& c : cases) {
        const std::string file = write("d.jsonl", goodText + "\n" + c.text + "\n" + goodText + "\n");
        for (const char* command : {"refit", "journal"}) {
            const auto r = runSusdata({command, file});
            const int lines = c.warning.empty() ? 3 : 2;
            if (c.warning.empty()) {
                // The added key x is not part of the format, and a line that has it must be read
                // without a word on the error stream.
                EXPECT_EQ(r.status, 0) << c.what << ", " << command << ": " << r.err;
                EXPECT_EQ(r.err, "") << c.what << ", " << command;
            } else {
                EXPECT_EQ(r.status, 1) << c.what << ", " << command;
                EXPECT_EQ(r.err, "susdata: " + file + ": line 2" + c.warning + "\nsusdata: 1 line skipped\n")
                    << c.what << ", " << command;
            }
            // Refit counts blocks and the CSV counts lines, which are one more because of the
            // header row.
            if (std::string(command) == "refit")
                EXPECT_EQ(r.out, std::to_string(lines) + " blocks re-fitted, 0 differ\n") << c.what;
            else
                EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1 + lines) << c.what;
        }
    }
}

// A journal that is a FIFO waited for a writer: it is refused at once.
TEST_F(SusdataJournal, AFifoIsNoJournal) {
    const std::string fifo = path("j.jsonl");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"journal", fifo}, {"refit", fifo},
                                                 {"plot", "--block", "1", fifo, "-o", path("b.png")}}) {
        // A negative status stands for a command that hung, which the message then says.
        const int status = testing::fifoRefused(args, fifo);
        EXPECT_EQ(status, 0) << args.front() << (status < 0 ? ": it hung" : "");
    }
}

TEST_F(SusdataJournal, RefitOfFilesThatCannotBeRead) {
    const auto r = runSusdata({"refit", path("none.jsonl")});
    // A file that cannot be opened gives 2, not the 1 of skipped lines, and no summary is printed.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("none.jsonl"), std::string::npos) << r.err;
}

// ---- CSV ----

TEST_F(SusdataJournal, CsvOfEachFamily) {
    const std::vector<Line> lines = day();
    const std::string file = write("day.jsonl", journalText({lines[0], lines[3], lines[4], lines[5], lines[6]}));
    const auto r = runSusdata({"journal", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Line& fit = lines[0]["raw"]["fit"];
    // The figures of the synthesized block are taken from its line and put through the same float
    // text as the cells.
    auto f = [](const Line& v) { return decimalText(floatOf(v)); };
    const std::string range = std::to_string(lines[0]["raw"]["range"].get<int>());
    // The header is spelled out and not taken from journalColumns(), so a renamed or moved column
    // fails here. The stored text of R4 keeps its leading blanks and needs no quotes for them.
    EXPECT_EQ(r.out,
              "time,program,instrument,port,device,file,record,specimen,measured,direction,outcome,reading,stored,"
              "typed_vessel,typed_holder,typed_volume,typed_mass,typed_state,typed_reading,"
              "range,end_marker,fit_model,fit_step,fit_drift,fit_standard_error,susceptibility,"
              "last_pair_reading,last_pair_range,pairs,item\r\n"
              "2026-12-25T03:04:05.678+01:00,brolix,QMB-5,COM1,/dev/ttyUSB0,C:\\ROCK.SUS,2,ROCK1,specimen,,stored," +
                  f(lines[0]["reading"]) + ",,,,,,,," + range + ",false,three-block," + f(fit["step"]) + "," +
                  f(fit["drift"]) + "," + f(fit["standardError"]) + "," + f(lines[0]["raw"]["susceptibility"]) +
                  ",,,,\r\n"
                  "2026-12-25T03:10:00.000+01:00,brolix,QMB-5R,COM1,/dev/ttyUSB0,C:\\ROCK.SUS,2,ROCK4,specimen,,"
                  "no reading,,,,,,,,," + std::to_string(lines[3]["raw"]["range"].get<int>()) + ",false,,,,,,,,,\r\n"
                  "2026-12-25T09:00:00.000+01:00,brolix,QMB-4,COM1,/dev/ttyUSB0,C:\\ROCK.SUS,2,R4,specimen,,stored,"
                  "234.5,     234.5,,,,,,,,,,,,,,234,6,2,\r\n"
                  "2026-12-25T09:01:00.000+01:00,tivan,QMF-5,COM1,/dev/ttyUSB0,C:\\ROCK.SUS,2,F1,specimen,2,stored,"
                  "1234.56,,,,,,,,,,,,,,,,,,+0.00123456\r\n"
                  "2026-12-25T09:02:00.000+01:00,brolix,QMB-5,,,C:\\ROCK.SUS,2,T1,specimen,,stored,55.5,,,,10,,"
                  "\"AF 20, \"\"hot\"\"\",55.5,,,,,,,,,,,\r\n");
}

// Texts of a journal went to the terminal as they were: an escape
// sequence in a name cleared the screen. Control bytes are shown as their
// pictures, in the CSV and in refit's lines, and a typed text that a
// spreadsheet would run gets its apostrophe (not with --raw).
TEST_F(SusdataJournal, ControlBytesAndFormulasInTextsAreDefused) {
    Line typed = day()[6];
    typed["specimen"] = "A\u001b[2JB\u0007";
    typed["file"] = "C:\\R\u0001.SUS";
    // -10 is a number and must stay bare, while =2+3 is a formula. The mass begins with a TAB, a
    // control byte that is replaced before the formula test sees it.
    typed["typed"] = {{"reading", "55.5"}, {"volume", "-10"}, {"state", "=2+3"}, {"mass", "\t-x"}};
    Line block = qmb5Line("\u001b]0;owned\u0007R", synthesizedBlock(1523.7, 3, 0, false, 1));
    // Refit names only blocks that differ, so the reading is moved by one unit to get this
    // specimen's name printed.
    block["reading"] = ulpAbove(block["reading"]);
    const std::string file = write("day.jsonl", journalText({typed, block}));
    for (const bool raw : {false, true}) {
        std::vector<std::string> args{"journal", file};
        if (raw) args.push_back("--raw");
        const auto r = runSusdata(args);
        EXPECT_EQ(r.status, 0) << r.err;
        // Skips the header row; what follows is the row of the typed line.
        const std::size_t from = r.out.find("\r\n") + 2;
        const std::string row = r.out.substr(from, r.out.find("\r\n", from) - from);
        const std::string state = raw ? "=2+3" : "'=2+3";
        const std::string mass = "\u2409-x";  // a TAB shown as its picture leads no formula
        EXPECT_EQ(row.substr(0, row.find(",55.5,")),
                  "2026-12-25T09:02:00.000+01:00,brolix,QMB-5,,,C:\\R\u2401.SUS,2,A\u241b[2JB\u2407,specimen,,stored")
            << row;
        // The typed columns stand in the order volume, mass, state, reading, not in the order
        // given above.
        EXPECT_NE(row.find(",-10," + mass + "," + state + ",55.5,"), std::string::npos) << row;
        // The cast matters for the UTF-8 bytes of the pictures: where char is signed they are
        // negative and would count as below 0x20.
        for (char c : r.out) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\r' && c != '\n') << int(c);
    }
    const auto refit = runSusdata({"refit", file});
    EXPECT_EQ(refit.status, 1);
    // After the file name come 27 bytes: 10 for the line number with its commas and blanks, 3 for
    // each of the two pictures, 8 for the text between them, 1 for the R, and 2 for the colon and
    // blank.
    EXPECT_EQ(refit.out.substr(0, file.size() + 27), file + ", line 2, \u241b]0;owned\u2407R: ") << refit.out;
    EXPECT_EQ(refit.out.find('\x1b'), std::string::npos);
}

TEST_F(SusdataJournal, CsvGoesOnPastADamagedLine) {
    const std::vector<Line> lines = day();
    const std::string file =
        write("day.jsonl", lines[4].dump() + "\n{\"time\":5}\n" + lines[5].dump() + "\n" + lines[6].dump().substr(0, 30));
    const auto r = runSusdata({"journal", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
    EXPECT_EQ(r.err, "susdata: " + file + ": line 2: \"time\" is not a text (skipped)\nsusdata: " + file +
                         ": line 4 is not whole (skipped)\nsusdata: 2 lines skipped\n");
}

// ---- plot --block ----

struct Ink {
    // Counts of pixels: any that is not white, and those in the red of the fitted curve.
    long any = 0, red = 0;
};

Ink inkOf(const std::string& png, int width, int height) {
    Ink ink;
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    EXPECT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(s), width);
    EXPECT_EQ(cairo_image_surface_get_height(s), height);
    // EXPECT lets the function go on after a failure, so the pixels are read only when the size is
    // as asked. Otherwise both counts stay 0.
    if (cairo_image_surface_get_width(s) == width && cairo_image_surface_get_height(s) == height) {
        cairo_surface_flush(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < height; ++y) {
            // The stride is in bytes and may be more than four times the width, so each row is
            // found from the byte pointer.
            const auto* px = reinterpret_cast<const std::uint32_t*>(data + y * stride);
            for (int x = 0; x < width; ++x) {
                // Drops the top byte, which holds alpha or is unused, and leaves red, green and
                // blue.
                const std::uint32_t p = px[x] & 0xFFFFFF;
                if (p != 0xFFFFFF) ++ink.any;
                // 0xCC2020 counts, with red 204 and the others 32; the pale pixels at the edge of
                // a smoothed line do not.
                if (((p >> 16) & 0xFF) > 170 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100) ++ink.red;  // the fit
            }
        }
    }
    cairo_surface_destroy(s);
    return ink;
}

// Blocks count across the files; a block with a fit has its red line, a
// broken one has none.
TEST_F(SusdataJournal, PlotOfABlock) {
    const std::vector<Line> lines = day();
    const std::string a = write("a.jsonl", journalText({lines[4], lines[0], lines[1]}));
    // Counted over both files, block 1 is ROCK1, 2 is ROCK2, 3 is the broken ROCK4 and 4 is ROCK3.
    // The QMB-4 and QMF-5 lines stand first in the files and must not be counted.
    const std::string b = write("b.jsonl", journalText({lines[5], lines[3], lines[2]}));
    struct Case {
        int block;
        bool fitted;
    };
    for (const Case c : {Case{1, true}, Case{3, false}, Case{4, true}}) {
        const std::string png = path("block" + std::to_string(c.block) + ".png");
        const auto r = runSusdata({"plot", "--block", std::to_string(c.block), a, b, "-o", png, "--width", "700",
                                   "--height", "450"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const Ink ink = inkOf(png, 700, 450);
        // At least one pixel in a hundred, 3150 of 315000, must be drawn, which an empty picture
        // would fail.
        EXPECT_GT(ink.any, 700 * 450 / 100) << c.block;
        if (c.fitted)
            EXPECT_GT(ink.red, 400) << c.block;
        else
            EXPECT_EQ(ink.red, 0) << c.block;
    }
}

// The fit's design has no constant: drawn without the level it leaves out,
// the fitted curve sat below samples of a base level (37 counts here).
TEST_F(SusdataJournal, TheFitIsDrawnOnTheLevelOfTheSamples) {
    // Both designs are tried, since each has its own matrix.
    for (const bool twoBlock : {false, true}) {
        const Line l = qmb5Line("S1", synthesizedBlock(400, 3, 0.2, twoBlock, 11));
        const std::string j = write("one.jsonl", journalText({l}));
        std::ostringstream err;
        std::int64_t skipped = 0;
        const BlockChart c = blockChartOf({j}, 1, err, skipped);
        ASSERT_EQ(c.fitted.size(), c.samples.size());
        double residual = 0;
        // With the level added, the fitted curve must lie in the middle of the samples: the mean
        // of what is left is zero but for rounding.
        for (std::size_t k = 0; k < c.samples.size(); ++k) residual += c.samples[k] - (c.fitted[k] + c.level);
        EXPECT_NEAR(residual / static_cast<double>(c.samples.size()), 0, 1e-6) << twoBlock;
        // The wider tolerance is for the samples, whose level comes only near to 37.
        EXPECT_NEAR(c.level, 37, 2) << twoBlock;
    }
}

TEST_F(SusdataJournal, PlotOfABlockThatIsNotThere) {
    const std::vector<Line> lines = day();
    // This file has one block, as the QMB-4 line holds none, and the second file has one more.
    // Asking for block 3 of both, or block 2 of the first, is thus one too many, and the message
    // must get its singular and plural right.
    const std::string a = write("a.jsonl", journalText({lines[0], lines[4]}));
    const std::string b = write("b.jsonl", journalText({lines[1]}));
    const std::string png = path("k.png");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The last case names the journal itself as the picture; it is refused for its ending, before
    // anything is drawn over it.
    const Case cases[] = {
        {{"plot", "--block", "3", a, b, "-o", png}, "susdata: there is no QMB-5 block 3: " + a + ", " + b + " hold 2 blocks\n"},
        {{"plot", "--block", "2", a, "-o", png}, "susdata: there is no QMB-5 block 2: " + a + " holds 1 block\n"},
        {{"plot", "--block", "1", a}, "susdata: --block needs -o OUT.png, OUT.pdf or OUT.svg\n"},
        {{"plot", "--block", "1", a, "-o", a}, "susdata: " + a + ": the picture's name must end in .png, .pdf or .svg\n"},
    };
    for (const Case& c : cases) {
        const auto r = runSusdata(c.args);
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.err, c.err);
        // A refused command must leave no picture behind.
        EXPECT_FALSE(std::filesystem::exists(png)) << c.err;
    }
    // Blocks are numbered from 1, so 0 is refused as well; only the status is checked.
    const auto zero = runSusdata({"plot", "--block", "0", a, "-o", png});
    EXPECT_EQ(zero.status, 2);
}

}  // namespace
}  // namespace susdata
