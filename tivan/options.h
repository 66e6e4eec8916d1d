#pragma once
// The eight measurement options: the form that edits them, their check and
// decoding, and tivan.sav, which keeps them from one run to the next.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tivan {

struct Context;

// Option numbers, 1 to 8; option n is edited on form row n + 13.
enum Option : int {
    modeOption = 1,
    instrumentOption,
    portOption,
    quantityOption,
    volumeMassOption,
    outprintOption,
    holderOption,
    directionsOption,
};

struct MeasurementOptions {
    std::array<std::string, 8> codes;

    std::string& operator[](int option) { return codes[static_cast<std::size_t>(option - 1)]; }
    const std::string& operator[](int option) const { return codes[static_cast<std::size_t>(option - 1)]; }
};

struct OptionForm {
    int row;
    std::string label;    // 47 characters, from column 9
    std::string allowed;  // each character one allowed code
    std::string defaultCode;
    std::vector<std::pair<char, int>> selection;  // character and its column
};

inline constexpr int firstOptionRow = 14;
inline constexpr int lastOptionRow = 21;
inline constexpr int valueColumn = 57;
inline const std::string optionsFileName = "tivan.sav";

const std::array<OptionForm, 8>& optionForms();
const OptionForm& optionForm(int option);

// True when `code` is one of the option's codes, compared exactly.
bool isAllowedCode(int option, std::string_view code);

// Reads tivan.sav; a code that is not allowed takes its default. A file
// that is missing, unreadable or shorter than eight lines ends the program
// (ProgramEnd, status 1) after a report on the screen and a key.
void loadMeasurementOptions(Context& cx);
// Writes the eight codes to tivan.sav anew, CR LF lines.
void saveMeasurementOptions(const Context& cx);

// Loads, shows and edits the options until Insert; clears the screen and
// writes tivan.sav. The codes left need not be allowed ones.
void editMeasurementOptions(Context& cx);

// Decodes every allowed code and returns cx.invalidOptions: true when any
// option holds a code outside its set.
bool checkMeasurementOptions(Context& cx);

}  // namespace tivan
