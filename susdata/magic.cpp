#include "susdata/magic.h"

#include <algorithm>
#include <filesystem>

#include "susdata/numbers.h"
#include "susdata/series.h"
#include "susdata/text.h"

namespace susdata {
namespace {

const char* const measurementColumns[] = {"measurement",  "experiment",     "specimen",        "sequence",
                                          "standard",     "quality",        "method_codes",    "citations",
                                          "treat_temp",   "treat_ac_field", "susc_chi_volume", "susc_chi_mass",
                                          "description"};

const char* const specimenColumns[] = {"specimen",  "sample",         "experiments", "method_codes",
                                       "citations", "result_quality", "volume",      "weight"};

template <std::size_t N>
std::string tableLine(const std::string (&fields)[N]) {
    std::string line;
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) line += '\t';
        line += fields[i];
    }
    return line + '\n';
}

template <std::size_t N>
std::string header(const char* table, const char* const (&columns)[N]) {
    std::string text = std::string("tab\t") + table + "\n";
    for (std::size_t i = 0; i < N; ++i) text += (i > 0 ? "\t" : "") + std::string(columns[i]);
    return text + '\n';
}

// A part of a name: as a cell shows it, blanks as underscores.
std::string namePart(std::string_view text) {
    std::string s = cellText(text);
    for (char& c : s)
        if (c == ' ') c = '_';
    return s;
}

}  // namespace

Treatment treatmentOf(std::string_view state) {
    const std::size_t first = state.find_first_not_of(' ');
    const std::size_t last = state.find_last_not_of(' ');
    const std::string_view label = first == std::string_view::npos ? std::string_view{} : state.substr(first, last - first + 1);
    const Step step = stepOf(label);
    Treatment t;
    switch (step.kind) {
        case Step::nrm:
            t.temperature = "273";
            t.methodCodes = "LP-X:LT-NO";
            break;
        case Step::thermal:
            t.temperature = decimalText(step.value + 273.0);
            t.methodCodes = "LP-X:LT-T-Z";
            break;
        case Step::af:
            t.acField = decimalText(step.value / 1000.0);
            t.methodCodes = "LP-X:LT-AF-Z";
            break;
        case Step::unknown:
            t.methodCodes = "LP-X";
            t.description = std::string(label);
            break;
    }
    return t;
}

std::string magicHeader() { return header("measurements", measurementColumns); }

std::string fileStem(const std::string& file) { return std::filesystem::path(file).stem().string(); }

std::string MagicTables::unique(const std::string& base, std::unordered_map<std::string, int>& used) {
    int& n = used[base];
    if (++n == 1) return base;
    // A name already given in this run: the next free number after it.
    for (;; ++n) {
        const std::string name = base + "-" + std::to_string(n);
        if (used.try_emplace(name, 1).second) return name;
    }
}

std::string MagicTables::measurement(const std::string& file, Kind kind, const Row& row, std::ostream& err) {
    if (row.specimen.empty()) {
        err << "susdata: " << file << ", record " << row.record
            << ": no specimen name, which a MagIC table must have; skipped\n";
        ++skipped_;
        return {};
    }
    std::string volumeChi, massChi;
    Treatment t;
    const std::string specimen = cellText(row.specimen);
    const std::string stem = namePart(fileStem(file)) + "-" + namePart(row.specimen);
    std::string name = stem;
    if (kind == Kind::sus) {
        t.methodCodes = "LP-X";
        if (row.bulk) volumeChi = decimalText(*row.bulk, -6);
        if (row.massSusceptibility) massChi = decimalText(*row.massSusceptibility, -9);
    } else {
        t = treatmentOf(row.state);
        (row.bulkQuantity ? volumeChi : massChi) = decimalText(row.susc[0], row.bulkQuantity ? -6 : -9);
        const Step step = stepOf(row.state);
        const std::string part = step.kind == Step::unknown ? namePart(t.description) : stepName(step);
        if (!part.empty()) name += "-" + part;
        unread_.note(file, row.state, row.record);
    }
    name = unique(name, measurements_);
    const auto e = experiments_.try_emplace({file, row.specimen, row.bulkQuantity}, std::string());
    if (e.second) e.first->second = unique(stem + "-LP-X", experimentNames_);
    const std::string& experiment = e.first->second;

    const auto s = specimenIndex_.try_emplace(specimen, specimens_.size());
    if (s.second) specimens_.push_back({specimen, {}, {}, {}});
    Specimen& sp = specimens_[s.first->second];
    if (std::find(sp.experiments.begin(), sp.experiments.end(), experiment) == sp.experiments.end())
        sp.experiments.push_back(experiment);
    sp.noTreatment |= t.methodCodes.ends_with("LT-NO");
    sp.af |= t.methodCodes.ends_with("LT-AF-Z");
    sp.thermal |= t.methodCodes.ends_with("LT-T-Z");
    // cm³ and g in the files, m³ and kg in the tables; the first given counts.
    if (kind == Kind::sus) {
        if (sp.volume.empty() && row.volume) sp.volume = decimalText(*row.volume, -6);
        if (sp.weight.empty() && row.mass) sp.weight = decimalText(*row.mass, -3);
    } else if (row.bulkQuantity) {
        if (sp.volume.empty()) sp.volume = decimalText(row.volumeOrMass, -6);
    } else if (sp.weight.empty()) {
        sp.weight = decimalText(row.volumeOrMass, -3);
    }

    const std::string seq = std::to_string(++sequence_);
    const std::string fields[] = {name,          experiment,    specimen,     seq,
                                  "u",           "g",           t.methodCodes, "This study",
                                  t.temperature, t.acField,     volumeChi,    massChi,
                                  cellText(t.description)};
    return tableLine(fields);
}

void MagicTables::tellUnread(std::ostream& err) const {
    unread_.tell(err, "written as LP-X with the label as its description");
}

std::string MagicTables::specimensTable() const {
    std::string text = header("specimens", specimenColumns);
    for (const Specimen& s : specimens_) {
        std::string experiments, codes = "LP-X";
        for (const std::string& e : s.experiments) experiments += (experiments.empty() ? "" : ":") + e;
        if (s.noTreatment) codes += ":LT-NO";
        if (s.af) codes += ":LT-AF-Z";
        if (s.thermal) codes += ":LT-T-Z";
        // The files name no sample: the specimen stands for its own.
        const std::string fields[] = {s.name, s.name, experiments, codes, "This study", "g", s.volume, s.weight};
        text += tableLine(fields);
    }
    return text;
}

}  // namespace susdata
