/*
 * Tests the options form, its file and the decoding of its codes against a bench with a scripted
 * keyboard, a readable screen and a drive. Form tests feed keys and then either end with Insert,
 * which saves, or let the script run out, so that the exception leaves the form on the screen for
 * inspection. File and check tests build their own bench and set the codes directly. Code sets are
 * written as strings with one character per option, in option order.
 */
#include "tivan/options.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "tevrak/platform/errors.h"
#include "tivan/tivan_test_util.h"

namespace tivan {
namespace {

using tevrak::Key;
using tevrak::ScriptedKeyboard;
using testing::crlfLines;
using testing::TivanBench;
namespace keys = tevrak::keys;

// Character n is the code of option n, so defaults.substr(option - 1, 1) picks one: option 2 gives
// "4".
const std::string defaults = "L41BCNM3";

// Puts a bar after each code, so an empty or overlong code shows up in a comparison instead of
// blending with its neighbours.
std::string codesOf(const Context& cx) {
    std::string out;
    for (const auto& c : cx.options.codes) out += c + "|";
    return out;
}

class TivanOptionsForm : public ::testing::Test, public TivanBench {
protected:
    // The form ends the program when tivan.sav is missing, so each test of this fixture starts
    // with a full file of defaults.
    void SetUp() override { saveOptionsFile(defaults); }

    void press(const std::vector<Key>& ks) {
        for (const auto& k : ks) t.keyboard.press(k);
    }
    // Runs the form on the keys given; stops at the first key it waits for
    // after them when `leave` is false, so that the form can be looked at.
    void edit(const std::vector<Key>& ks, bool leave = true) {
        press(ks);
        if (leave) {
            t.keyboard.press(keys::insert);
            editMeasurementOptions(cx);
        } else {
            // The exception comes out of the form's wait for a key, before the screen is cleared
            // or the file written, so the test sees the form as the last key left it.
            EXPECT_THROW(editMeasurementOptions(cx), ScriptedKeyboard::ScriptExhausted);
        }
    }
    // Twelve columns is the width the form blanks, so leftovers of an earlier value would show
    // here.
    std::string value(int row) const { return t.screen.text(row, valueColumn, 12); }
};

TEST_F(TivanOptionsForm, Layout) {
    t.screen.writeLine("title stays");
    // With no keys at all the form stops at its first wait, just after drawing.
    edit({}, false);
    EXPECT_EQ(row(1), "title stays");
    EXPECT_EQ(row(12), "         MEASUREMENT OPTIONS");
    for (int option = 1; option <= 8; ++option) {
        const OptionForm& f = optionForm(option);
        SCOPED_TRACE(f.label);
        ASSERT_EQ(f.row, option + 13);
        // 47 characters from column 9 end at column 55; the blank at 56 and the code at 57 depend
        // on this length.
        ASSERT_EQ(f.label.size(), 47u);
        EXPECT_EQ(t.screen.text(f.row, 9, 47), f.label);
        EXPECT_EQ(t.screen.text(f.row, 56, 2), " " + defaults.substr(option - 1, 1));
        for (int c = 9; c <= 55; ++c) {
            const auto& cell = t.screen.cell(f.row, c);
            bool selection = false;
            // True for a column that holds one of the row's selection characters; those are
            // expected bright, the rest of the label black, on the same background.
            for (auto [ch, col] : f.selection) selection |= col == c;
            EXPECT_EQ(cell.bg, 11) << c;
            EXPECT_EQ(cell.fg, selection ? 15 : 0) << c;
        }
        // Each selection character stands where the label shows it, and
        // is a code the option allows.
        for (auto [ch, col] : f.selection) {
            EXPECT_EQ(f.label[static_cast<std::size_t>(col - 9)], ch) << col;
            EXPECT_NE(f.allowed.find(ch), std::string::npos);
        }
        // Equal sizes, with each selection character found in the allowed set above, leave no
        // allowed code without its highlighted letter.
        EXPECT_EQ(f.selection.size(), f.allowed.size());
        EXPECT_EQ(t.screen.cell(f.row, 57).fg, 7);
        EXPECT_EQ(t.screen.cell(f.row, 57).bg, 0);
    }
    EXPECT_EQ(row(14).substr(0, 8), "      ->");
    EXPECT_EQ(row(23), "To Leave Measurement Options press Insert key");
    EXPECT_EQ(t.screen.row(), 14);
    EXPECT_EQ(t.screen.column(), valueColumn);
}

TEST_F(TivanOptionsForm, KeyScripts) {
    // Each script is followed by Insert. In the first case M is stored for option 1 and W for
    // option 2, and Insert on row 16 has nothing pending, which gives "MW1BCNM3".
    struct Case {
        const char* what;
        std::vector<Key> keys;
        const char* codes;  // as left and written to tivan.sav
    } cases[] = {
        {"Enter stores and moves down", {"M", keys::enter, "W", keys::enter}, "MW1BCNM3"},
        {"Down stores and moves down", {keys::down, keys::down, "2", keys::down}, "L42BCNM3"},
        {"Up stores and moves up", {keys::down, keys::down, "2", keys::up, "R", keys::up}, "LR2BCNM3"},
        {"Insert stores the pending code", {keys::down, keys::down, keys::down, "m"}, "L41MCNM3"},
        {"a later key replaces the pending one", {"M", "L", "M", keys::down}, "M41BCNM3"},
        {"Backspace drops the pending code", {"M", keys::backspace, keys::down}, "L41BCNM3"},
        {"nothing typed stores nothing", {keys::down, keys::down, keys::up}, "L41BCNM3"},
        {"other keys do nothing", {"x", "0", keys::left, keys::right, keys::home, keys::escape, keys::enter}, "L41BCNM3"},
        {"a code of another row is taken", {"Y", keys::down}, "Y41BCNM3"},
        {"Up on row 14 stores and stays", {"V", keys::up, "M"}, "M41BCNM3"},
        {"Down on row 21 stores and stays",
         {keys::down, keys::down, keys::down, keys::down, keys::down, keys::down, keys::down, keys::down, "1", keys::down, "Y"},
         "L41BCNMY"},
        {"lower case is capitals", {keys::down, "r", keys::down, "2", keys::down, "m", keys::down, "v", keys::down, "y",
                                    keys::down, "i", keys::down, "1"},
         "LR2MVYI1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh bench for each case, so that codes, keys and files of one script cannot reach
        // the next.
        TivanBench b;
        b.saveOptionsFile(defaults);
        for (const auto& k : c.keys) b.t.keyboard.press(k);
        b.t.keyboard.press(keys::insert);
        editMeasurementOptions(b.cx);
        std::string left;
        std::vector<std::string> lines;
        for (int option = 1; option <= 8; ++option) {
            // Gathers the codes both as one string, to compare with the table, and as lines, to
            // compare with the file, so memory and tivan.sav are checked against each other.
            left += b.cx.options[option];
            lines.push_back(b.cx.options[option]);
        }
        EXPECT_EQ(left, c.codes);
        EXPECT_EQ(b.file("tivan.sav"), crlfLines(lines));
        // Leaving the form clears the screen.
        EXPECT_EQ(b.t.screenText(), std::string(25, '\n'));
    }
}

TEST_F(TivanOptionsForm, ArrowFollowsTheRowAndStopsAtTheEnds) {
    // Up on row 14 has no row to go to, so the two Downs after it end on row 16.
    edit({keys::up, keys::down, keys::down}, false);
    EXPECT_EQ(row(14).substr(6, 2), "  ");
    EXPECT_EQ(row(16).substr(6, 2), "->");
    EXPECT_EQ(t.screen.row(), 16);
    EXPECT_EQ(t.screen.column(), valueColumn);

    TivanBench b;
    b.saveOptionsFile(defaults);
    // Seven Downs lead from row 14 to row 21; the other three must leave the arrow there.
    for (int i = 0; i < 10; ++i) b.t.keyboard.press(keys::down);
    EXPECT_THROW(editMeasurementOptions(b.cx), ScriptedKeyboard::ScriptExhausted);
    EXPECT_EQ(b.row(21).substr(6, 2), "->");
    EXPECT_EQ(b.row(20).substr(6, 2), "  ");
}

TEST_F(TivanOptionsForm, TypedCodeShowsInTheValueColumnAndStaysAfterStoring) {
    // M is stored by Down, whereas R is still pending on row 15 when the script ends; both must
    // show, the latter already as a capital.
    edit({"M", keys::down, "r"}, false);
    EXPECT_EQ(value(14), "M           ");
    EXPECT_EQ(value(15), "R           ");
    EXPECT_EQ(t.screen.row(), 15);
    EXPECT_EQ(t.screen.column(), valueColumn);
}

TEST_F(TivanOptionsForm, BackspaceBlanksTheValueColumnButKeepsTheCode) {
    edit({"M", keys::backspace}, false);
    EXPECT_EQ(value(14), std::string(12, ' '));
    // Pending text is dropped without touching the stored code, so L remains although its place on
    // the screen is blank.
    EXPECT_EQ(cx.options[modeOption], "L");
}

// A code typed on the wrong row is written, refused by the check and
// replaced by its default when the form is shown again.
TEST_F(TivanOptionsForm, WrongCodeIsWrittenRefusedAndDefaultedNextTime) {
    // Up on the first row stores V without moving, and the Insert that edit adds saves it
    // unchecked.
    edit({"V", keys::up});
    EXPECT_EQ(cx.options[modeOption], "V");
    EXPECT_EQ(file("tivan.sav"), crlfLines({"V", "4", "1", "B", "C", "N", "M", "3"}));
    EXPECT_TRUE(checkMeasurementOptions(cx));
    EXPECT_TRUE(cx.invalidOptions);
    edit({}, false);
    EXPECT_EQ(cx.options[modeOption], "L");
    EXPECT_EQ(value(14).substr(0, 1), "L");
}

// tivan.sav kept elsewhere on the drive through a link: the options are
// stored in the file it leads to, which the next run reads.
TEST_F(TivanOptionsForm, OptionsAreStoredThroughALinkInsideTheDrive) {
#ifdef _WIN32
    GTEST_SKIP() << "on Windows a link in a drive is neither listed nor followed";
#endif
    const auto& c = t.driveC.path();
    std::filesystem::create_directory(c / "lab");
    // Moves the file that SetUp saved, leaving its old name free for the link.
    std::filesystem::rename(c / "tivan.sav", c / "lab" / "tivan.sav");
    // The target is relative, so it is resolved from the folder that holds the link.
    std::filesystem::create_symlink("lab/tivan.sav", c / "tivan.sav");
    edit({"M"});
    // Still a link after saving, so the write went through it and did not put a plain file in its
    // place.
    EXPECT_TRUE(std::filesystem::is_symlink(c / "tivan.sav"));
    EXPECT_EQ(file("lab/tivan.sav"), crlfLines({"M", "4", "1", "B", "C", "N", "M", "3"}));
    loadMeasurementOptions(cx);
    EXPECT_EQ(cx.options[modeOption], "M");
}

TEST(TivanOptionsFile, CodesNotAllowedTakeTheirDefaults) {
    TivanBench b;
    b.t.driveC.write("tivan.sav", crlfLines({"m", "X", "3", " M ", "", "Y", "I", "1", "extra"}));
    loadMeasurementOptions(b.cx);
    EXPECT_EQ(codesOf(b.cx), "L|4|1|M|C|Y|I|1|");
}

TEST(TivanOptionsFile, AnyLetterCaseOfTheNameIsFound) {
    TivanBench b;
    b.t.driveC.write("TIVAN.SAV", crlfLines({"M", "W", "2", "M", "V", "Y", "N", "1"}));
    loadMeasurementOptions(b.cx);
    EXPECT_EQ(codesOf(b.cx), "M|W|2|M|V|Y|N|1|");
}

TEST(TivanOptionsFile, LineFeedLinesAreRead) {
    TivanBench b;
    // The last line has no line feed, yet it must count as the eighth, or the load would report
    // only seven.
    b.t.driveC.write("tivan.sav", "M\nW\n2\nM\nV\nY\nN\n1");
    loadMeasurementOptions(b.cx);
    EXPECT_EQ(codesOf(b.cx), "M|W|2|M|V|Y|N|1|");
}

TEST(TivanOptionsFile, MissingOrShortFileStopsWithAReport) {
    struct Case {
        const char* what;
        bool present;
        std::string content;
        const char* report;
    } cases[] = {
        {"missing", false, "", "####  FILE tivan.sav CANNOT BE READ: File not found"},
        {"empty", true, "", "####  FILE tivan.sav HOLDS ONLY 0 OF ITS 8 LINES"},
        {"short", true, crlfLines({"L", "4", "1", "B", "C"}), "####  FILE tivan.sav HOLDS ONLY 5 OF ITS 8 LINES"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TivanBench b;
        if (c.present) b.t.driveC.write("tivan.sav", c.content);
        // Answers the "Press any key" prompt. The keyboard must be empty afterwards, which shows
        // that the report did wait for it.
        b.t.keyboard.press("x");
        try {
            editMeasurementOptions(b.cx);
            // Reached only if the form returns normally, which an unusable file must prevent.
            ADD_FAILURE() << "the form was shown";
        } catch (const tevrak::ProgramEnd& end) {
            EXPECT_EQ(end.status, 1);
        }
        EXPECT_EQ(b.row(12), c.report);
        EXPECT_NE(b.t.screenText().find("Press any key to end the program"), std::string::npos);
        EXPECT_TRUE(b.t.keyboard.empty());
        // Nothing was written in its place.
        EXPECT_EQ(b.file("tivan.sav"), c.content);
    }
}

// In "M52MVYN1", M gives mode 2, 5 gives instrument code 1, port 2 becomes "COM2:", M and V give 2
// each, and holder N gives 1. Models 5 and R share instrument code 1, so the model itself is
// compared as well.
TEST(TivanCheckOptions, DecodesEveryAllowedCode) {
    struct Case {
        const char* codes;
        int mode, instrument, port, quantity, volumeMass, holder;
        tevrak::link::Instrument model;
        const char* portName;
    } cases[] = {
        {"L41BCNM3", 1, 2, 1, 1, 1, 3, tevrak::link::Instrument::qmb4, "COM1:"},
        {"M52MVYN1", 2, 1, 2, 2, 2, 1, tevrak::link::Instrument::qmb5, "COM2:"},
        {"LR1BCNI3", 1, 1, 1, 1, 1, 2, tevrak::link::Instrument::qmb5r, "COM1:"},
        {"LW1BCNI3", 1, 3, 1, 1, 1, 2, tevrak::link::Instrument::qmb4w, "COM1:"},
        {"LM1BCNI3", 1, 4, 1, 1, 1, 2, tevrak::link::Instrument::qmf5, "COM1:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codes);
        TivanBench b;
        ASSERT_TRUE(b.useOptions(c.codes));
        EXPECT_EQ(b.cx.modeCode, c.mode);
        EXPECT_EQ(b.cx.instrumentCode, c.instrument);
        EXPECT_EQ(b.cx.portNumber, c.port);
        EXPECT_EQ(b.cx.quantityCode, c.quantity);
        EXPECT_EQ(b.cx.volumeMassCode, c.volumeMass);
        EXPECT_EQ(b.cx.holderCode, c.holder);
        EXPECT_EQ(b.cx.instrument, c.model);
        EXPECT_EQ(b.cx.portName, c.portName);
    }
}

TEST(TivanCheckOptions, RefusesACodeOutsideItsSetOnAnyRow) {
    // Each string has one wrong code, going through the options in order; the last two both spoil
    // the directions, with 2 and with Y. Several of the wrong letters are valid on another row, so
    // the check must go by the option's own set.
    const char* wrong[] = {"V41BCNM3", "L31BCNM3", "L43BCNM3", "L41VCNM3", "L41BMNM3",
                           "L41BCMM3", "L41BCNY3", "L41BCNM2", "L41BCNMY"};
    for (const char* codes : wrong) {
        TivanBench b;
        EXPECT_FALSE(b.useOptions(codes)) << codes;
    }
    TivanBench b;
    for (int option = 1; option <= 8; ++option) b.cx.options[option] = defaults.substr(option - 1, 1);
    // Two characters that are each allowed still do not make an allowed code.
    b.cx.options[instrumentOption] = "44";
    EXPECT_TRUE(checkMeasurementOptions(b.cx));
    b.cx.options[instrumentOption] = "";
    EXPECT_TRUE(checkMeasurementOptions(b.cx));
    b.cx.options[instrumentOption] = "4";
    // Passing after two refusals shows that the check resets invalidOptions on each call.
    EXPECT_FALSE(checkMeasurementOptions(b.cx));
}

}  // namespace
}  // namespace tivan
