#include "susdata/magic.h"

#include <charconv>

#include "susdata/numbers.h"
#include "susdata/text.h"

namespace susdata {
namespace {

// The number of a label's treatment: digits with at most one point.
std::optional<double> labelNumber(std::string_view s) {
    if (s.empty() || s.find_first_not_of("0123456789.") != std::string_view::npos) return std::nullopt;
    if (s.find('.') != s.rfind('.') || s == ".") return std::nullopt;
    double v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (res.ec != std::errc{} || res.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<double> between(std::string_view label, std::string_view prefix, std::string_view suffix) {
    if (label.size() <= prefix.size() + suffix.size() || !label.starts_with(prefix) || !label.ends_with(suffix))
        return std::nullopt;
    return labelNumber(label.substr(prefix.size(), label.size() - prefix.size() - suffix.size()));
}

const char* const columns[] = {"measurement",  "experiment",     "specimen",        "sequence",
                               "standard",     "quality",        "method_codes",    "citations",
                               "treat_temp",   "treat_ac_field", "susc_chi_volume", "susc_chi_mass",
                               "description"};

}  // namespace

Treatment treatmentOf(std::string_view state) {
    const std::size_t first = state.find_first_not_of(' ');
    const std::size_t last = state.find_last_not_of(' ');
    const std::string_view label = first == std::string_view::npos ? std::string_view{} : state.substr(first, last - first + 1);
    const std::string key = upperAscii(label);
    Treatment t;
    if (key == "NRM") {
        t.temperature = "273";
        t.methodCodes = "LP-X:LT-NO";
        return t;
    }
    std::optional<double> celsius = between(key, "T", "");
    if (!celsius) celsius = between(key, "", "C");
    if (celsius) {
        t.temperature = decimalText(*celsius + 273.0);
        t.methodCodes = "LP-X:LT-T-Z";
        return t;
    }
    std::optional<double> millitesla = between(key, "AF", "");
    if (!millitesla) millitesla = between(key, "", "MT");
    if (millitesla) {
        t.acField = decimalText(*millitesla / 1000.0);
        t.methodCodes = "LP-X:LT-AF-Z";
        return t;
    }
    t.methodCodes = "LP-X";
    t.description = std::string(label);
    return t;
}

std::string magicHeader() {
    std::string text = "tab\tmeasurements\n";
    for (std::size_t i = 0; i < std::size(columns); ++i) {
        if (i > 0) text += '\t';
        text += columns[i];
    }
    text += '\n';
    return text;
}

std::string magicRow(Kind kind, const Row& row, long sequence) {
    std::string volumeChi, massChi;
    Treatment t;
    if (kind == Kind::sus) {
        t.methodCodes = "LP-X";
        if (row.bulk) volumeChi = decimalText(*row.bulk, -6);
        if (row.massSusceptibility) massChi = decimalText(*row.massSusceptibility, -9);
    } else {
        t = treatmentOf(row.state);
        (row.bulkQuantity ? volumeChi : massChi) = decimalText(row.susc[0], row.bulkQuantity ? -6 : -9);
    }
    const std::string seq = std::to_string(sequence);
    // A tab or line end in a value would shift or split the table.
    const std::string specimen = cellText(row.specimen);
    const std::string fields[] = {specimen + "-" + seq, specimen + "-LP-X", specimen,      seq,
                                  "u",                  "g",                t.methodCodes, "This study",
                                  t.temperature,        t.acField,          volumeChi,     massChi,
                                  cellText(t.description)};
    std::string line;
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (i > 0) line += '\t';
        line += fields[i];
    }
    line += '\n';
    return line;
}

}  // namespace susdata
