/*
 * Keeps eight short codes in cx.options: they are read from tivan.sav, edited on a keyboard-driven
 * form, written back and decoded into the numeric fields of the context. One table, optionForms(),
 * supplies the rows, labels, allowed characters and defaults, so drawing, loading and checking
 * agree. The form stores an entry key on whichever row it is typed, so a saved code may be outside
 * its option's set. checkMeasurementOptions refuses such a code, while the next load replaces it
 * with the default. Decoded fields follow an edit only once the check has run.
 */
#include "tivan/options.h"

#include <algorithm>

#include "tevrak/platform/cp437.h"
#include "tevrak/platform/errors.h"
#include "tivan/shell.h"

namespace tivan {

using tevrak::link::Instrument;
namespace keys = tevrak::keys;

namespace {

constexpr int black = 0, lightGrey = 7, lightCyan = 11, brightWhite = 15;

// The keys that become the pending entry, on every row alike.
const std::string entryKeys = "LM12345YNBVCIRW";

const std::string valueBlanks(12, ' ');

void drawForm(Context& cx) {
    auto& s = cx.dev.screen;
    s.locate(12, 10);
    s.writeLine("MEASUREMENT OPTIONS");
    for (int option = 1; option <= 8; ++option) {
        const OptionForm& form = optionForm(option);
        s.color(black, lightCyan);
        s.locate(form.row, 9);
        s.write(form.label);
        s.color(lightGrey, black);
        // The 47-character label fills columns 9 to 55 and this blank takes 56, so the code lands
        // on valueColumn, 57, where showValue later overwrites it.
        s.writeLine(" " + cx.options[option]);
        s.color(brightWhite, lightCyan);
        // Rewrites single label characters in bright, so each column must match the label: L at 13
        // is label[4], because 13 - 9 = 4.
        for (auto [ch, column] : form.selection) {
            s.locate(form.row, column);
            s.write(std::string(1, ch));
        }
    }
    s.color(lightGrey, black);
    s.locate(23, 1);
    s.writeLine("To Leave Measurement Options press Insert key");
}

void showValue(Context& cx, int row, const std::string& text) {
    auto& s = cx.dev.screen;
    s.locate(row, valueColumn);
    // Blanks first, so that a shorter or empty text leaves nothing of the former value behind.
    s.write(valueBlanks);
    s.locate(row, valueColumn);
    s.write(text);
}

[[noreturn]] void optionsFileUnusable(Context& cx, const std::string& what) {
    auto& s = cx.dev.screen;
    s.locate(12, 1);
    s.color(brightWhite, black);
    s.writeLine("####  " + what);
    s.color(lightGrey, black);
    s.writeLine();
    s.writeLine("tivan.sav keeps the eight measurement options, one code a line, and must");
    s.writeLine("lie in the working folder; its defaults are the lines L 4 1 B C N M 3.");
    s.writeLine();
    s.write("Press any key to end the program");
    cx.dev.keyboard.waitKey();
    s.lineBreak();
    throw tevrak::ProgramEnd{1, {}};
}

// Strips blanks only, at both ends: " M " becomes "M". An all-blank line becomes empty, which
// isAllowedCode refuses, so the option takes its default.
std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

namespace {

// The instrument row's letters and where they stand bright come from the
// models' table, left to right as the label names them.
OptionForm instrumentForm() {
    OptionForm form{15, " QMB-5/QMB-5R/QMB-4/QMB-4W/QMF-5Mini          :", "", "4", {}};
    for (const tevrak::BridgeModel& m : tevrak::bridgeModels) form.selection.emplace_back(m.tivanLetter, m.tivanLetterColumn);
    std::sort(form.selection.begin(), form.selection.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    // Building the allowed set from the highlighted letters keeps the two the same when the model
    // table changes.
    for (auto [letter, column] : form.selection) form.allowed += letter;
    return form;
}

}  // namespace

const std::array<OptionForm, 8>& optionForms() {
    // Built once, at the first call, so references to its entries stay valid. Entry n - 1 must
    // describe option n on row n + 13, since both optionForm and the editor count on that order.
    static const std::array<OptionForm, 8> forms{{
        {14, " On Line Measurement/Manual Input             :", "LM", "L", {{'L', 13}, {'M', 30}}},
        instrumentForm(),
        {16, " Serial RS-232 Channel Port No. (1/2)         :", "12", "1", {{'1', 42}, {'2', 44}}},
        {17, " Bulk/Mass   Susceptibility                   :", "BM", "B", {{'B', 10}, {'M', 15}}},
        {18, " Constant/Variable   Volume-Mass              :", "CV", "C", {{'C', 10}, {'V', 19}}},
        {19, " Outprint of Results on Line Printer (Y/N)    :", "YN", "N", {{'Y', 47}, {'N', 49}}},
        {20, " Holder Correction  (NO/INPUT/MEASURE)        :", "NIM", "M", {{'N', 30}, {'I', 33}, {'M', 39}}},
        {21, " 1 direction or 3 directions  (1/3)           :", "13", "3", {{'1', 40}, {'3', 42}}},
    }};
    return forms;
}

const OptionForm& optionForm(int option) { return optionForms()[static_cast<std::size_t>(option - 1)]; }

bool isAllowedCode(int option, std::string_view code) {
    // The length is tested first, so code[0] is never read from an empty code, and "44" is refused
    // although 4 is allowed.
    return code.size() == 1 && optionForm(option).allowed.find(code[0]) != std::string::npos;
}

void loadMeasurementOptions(Context& cx) {
    tevrak::TextReader in;
    try {
        in.open(cx.dev.files, optionsFileName);
    } catch (const tevrak::Failure& f) {
        optionsFileUnusable(cx, "FILE tivan.sav CANNOT BE READ: " + std::string(f.what()));
    }
    for (int option = 1; option <= 8; ++option) {
        if (in.atEnd()) {
            // Closed first because the report waits for a key and then throws.
            in.close();
            optionsFileUnusable(cx, "FILE tivan.sav HOLDS ONLY " + std::to_string(option - 1) + " OF ITS 8 LINES");
        }
        cx.options[option] = trimmed(in.readLine());
    }
    in.close();
    // Runs only once eight lines are in. Defaults are set in memory alone; the file changes at the
    // next save.
    for (int option = 1; option <= 8; ++option) {
        if (!isAllowedCode(option, cx.options[option])) cx.options[option] = optionForm(option).defaultCode;
    }
}

void saveMeasurementOptions(const Context& cx) {
    std::vector<std::string> lines(cx.options.codes.begin(), cx.options.codes.end());
    tevrak::writeTextFile(cx.dev.files, optionsFileName, lines);
}

void editMeasurementOptions(Context& cx) {
    auto& s = cx.dev.screen;
    loadMeasurementOptions(cx);
    drawForm(cx);

    int row = firstOptionRow;
    // Holds at most one character. Empty means nothing was typed, and moving on then keeps the
    // row's stored code.
    std::string pending;
    s.locate(row, 7);
    s.write("->");
    s.locate(row, valueColumn);

    auto storeAndMove = [&](int to) {
        if (!pending.empty()) {
            // Must come before row changes: the code belongs to the row being left, such as row
            // 16, option 3.
            cx.options[row - 13] = pending;
            pending.clear();
        }
        s.locate(row, 7);
        s.write("  ");
        row = to;
        s.locate(row, 7);
        s.write("->");
    };

    for (;;) {
        tevrak::Key key = cx.dev.keyboard.waitKey();
        if (key.size() == 1) key[0] = tevrak::upperCase(key[0]);

        if (key.size() == 1 && entryKeys.find(key[0]) != std::string::npos) {
            pending = key;
        } else if (key == keys::enter || key == keys::down) {
            storeAndMove(row < lastOptionRow ? row + 1 : row);
        } else if (key == keys::up) {
            storeAndMove(row > firstOptionRow ? row - 1 : row);
        } else if (key == keys::insert) {
            // Leaving also stores a code typed without Enter or an arrow.
            storeAndMove(row);
            break;
        } else if (key == keys::backspace) {
            if (!pending.empty()) pending.pop_back();
            // Blanks the shown value only; cx.options keeps the stored code.
            showValue(cx, row, pending);
        }
        if (!pending.empty()) showValue(cx, row, pending);
        // The cursor waits where a typed code shows.
        s.locate(row, valueColumn);
    }

    s.clear();
    saveMeasurementOptions(cx);
}

bool checkMeasurementOptions(Context& cx) {
    cx.invalidOptions = false;
    for (int option = 1; option <= 8; ++option) {
        const std::string& code = cx.options[option];
        if (!isAllowedCode(option, code)) {
            cx.invalidOptions = true;
            // Later options are still decoded, while the refused one leaves its decoded fields as
            // they were.
            continue;
        }
        const char c = code[0];
        switch (option) {
            case modeOption: cx.modeCode = c == 'L' ? 1 : 2; break;
            case instrumentOption:
            {
                // Allowed letters are the table's, so there is a row.
                const tevrak::BridgeModel* m = tevrak::bridgeModelOfTivanLetter(c);
                cx.instrumentCode = m->tivanCode;
                cx.instrument = m->instrument;
                break;
            }
            case portOption:
                // For '2' this gives port 2 and the name "COM2:".
                cx.portNumber = c - '0';
                cx.portName = "COM" + code + ":";
                break;
            case quantityOption: cx.quantityCode = c == 'B' ? 1 : 2; break;
            case volumeMassOption: cx.volumeMassCode = c == 'C' ? 1 : 2; break;
            case holderOption: cx.holderCode = c == 'N' ? 1 : c == 'I' ? 2 : 3; break;
            default: break;  // outprint and directions stay as their letters
        }
    }
    return cx.invalidOptions;
}

}  // namespace tivan
