#include "sim/demo_series.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tevrak/platform/whole_file.h"

namespace tevrak::sim {

namespace fs = std::filesystem;

namespace {

// Total susceptibility (E-6) of each untreated specimen of 10 cm³, and
// how strongly each alters on heating.
constexpr double base[DemoSeries::traySize] = {612.4, 655.0, 598.7, 671.3, 630.2, 589.5, 646.8};
constexpr double alteration[DemoSeries::traySize] = {1.00, 0.85, 1.10, 0.95, 1.20, 0.90, 1.05};
// Each specimen's three directions against their mean: a fabric of a few
// per cent, its own, that heating does not change.
constexpr double fabric[DemoSeries::traySize][DemoSeries::directions] = {
    {1.018, 0.994, 0.988}, {0.985, 1.021, 0.994}, {1.009, 1.006, 0.985}, {0.992, 0.984, 1.024},
    {1.013, 0.979, 1.008}, {0.996, 1.015, 0.989}, {0.981, 1.004, 1.015}};

// k/k0 at each step of the heating: 20, 100, 150, ... 620 °C.
constexpr double ratio[] = {1.000, 0.998, 0.994, 0.990, 0.987, 0.995, 1.030,
                            1.140, 1.420, 1.950, 2.600, 2.900, 2.300, 1.600};
constexpr int steps = static_cast<int>(std::size(ratio));

double ratioAt(int step) {
    if (step < steps) return ratio[std::max(step, 0)];
    // Past the table it settles, still changing from step to step.
    return 0.8 + (ratio[steps - 1] - 0.8) * std::pow(0.85, step - (steps - 1));
}

// The step the next series begins at, as a file keeps it; -1 when there
// is none or it holds no step.
int storedStep(const std::string& file) {
    std::ifstream in(file);
    long step = -1;
    if (!(in >> step) || step < 0 || step > 1000000) return -1;
    return static_cast<int>(step);
}

// Replaced whole, so that a bridge reading it never sees half a number; a
// file that cannot be written is no step.
void storeStep(const std::string& file, int step) {
    const fs::path path(file);
    const std::optional<host::Folder> folder =
        host::Folder::open(path.has_parent_path() ? path.parent_path() : fs::path("."));
    if (folder) replaceWholeFile(*folder, path.filename().string(), std::to_string(step) + "\n", std::nullopt);
}

// The codes of tivan.sav, one a line; none when it cannot be read.
std::vector<std::string> optionCodes(const std::string& file) {
    std::vector<std::string> codes;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        codes.push_back(line);
    }
    return codes;
}

std::map<std::string, std::uintmax_t> journalFiles(const std::string& folder) {
    std::map<std::string, std::uintmax_t> sizes;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".jsonl") continue;
        const std::uintmax_t size = it->file_size(ec);
        if (!ec) sizes[it->path().string()] = size;
        ec.clear();
    }
    return sizes;
}

// A text of a journal line, empty when the line has none there.
std::string textOf(const nlohmann::json& line, const char* key) {
    auto it = line.find(key);
    return it != line.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

double DemoSeries::specimenAt(int specimen, int step) {
    const int j = std::clamp(specimen, 0, traySize - 1);
    return base[j] * (1 + alteration[j] * (ratioAt(step) - 1));
}

double DemoSeries::specimenAt(int specimen, int step, int direction) {
    const int j = std::clamp(specimen, 0, traySize - 1);
    return specimenAt(j, step) * fabric[j][std::clamp(direction, 0, directions - 1)];
}

void DemoSeries::startSeries(int opening) {
    if (specimenReadings_ > 0) ++step_;
    if (!sources_.stepFile.empty()) step_ = std::max(step_, storedStep(sources_.stepFile));
    started_ = true;
    opening_ = opening;
    readings_ = specimenReadings_ = 0;
    holderMeasured_ = true;
    seriesDirections_ = 1;
    if (!sources_.tivanOptions.empty()) {
        // The holder option is the 7th code, the directions the 8th.
        const std::vector<std::string> codes = optionCodes(sources_.tivanOptions);
        if (codes.size() >= 8) {
            holderMeasured_ = codes[6] == "M" || codes[6] == "m";
            seriesDirections_ = codes[7] == "3" ? directions : 1;
        }
    }
    if (!sources_.journalFolder.empty()) journalSizes_ = journalFiles(sources_.journalFolder);
}

// Whether the program's last reading since the opening was of the holder
// (tivan) or the vessel (brolix) and not kept: the operator measures it
// once more.
bool DemoSeries::holderAgain() const {
    if (sources_.journalFolder.empty()) return false;
    // The bridges of tivan are told its options; brolix's are not.
    const std::string program = sources_.tivanOptions.empty() ? "brolix" : "tivan";
    bool again = false;
    for (const auto& [file, size] : journalFiles(sources_.journalFolder)) {
        auto before = journalSizes_.find(file);
        std::ifstream in(file, std::ios::binary);
        if (before != journalSizes_.end()) in.seekg(static_cast<std::streamoff>(before->second));
        for (std::string text; std::getline(in, text);) {
            const nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
            if (!line.is_object() || textOf(line, "program") != program) continue;
            const std::string measured = textOf(line, "measured");
            if (measured == "holder" || measured == "vessel") again = textOf(line, "outcome") != "stored";
            else if (measured == "specimen") again = false;
        }
    }
    return again;
}

double DemoSeries::next(int opening) {
    if (!started_ || opening != opening_) startSeries(opening);
    const bool first = readings_++ == 0;
    if (holderMeasured_ && specimenReadings_ == 0 && (first || holderAgain())) return holder;
    const int k = specimenReadings_++;
    if (k == 0 && !sources_.stepFile.empty()) storeStep(sources_.stepFile, step_ + 1);
    const int specimen = (k / seriesDirections_) % traySize;
    if (seriesDirections_ == 1) return specimenAt(specimen, step_);
    return specimenAt(specimen, step_, k % seriesDirections_);
}

}  // namespace tevrak::sim
