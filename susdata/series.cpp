/*
 * Gathers measurement records into one series per file, specimen and quantity, then orders them by
 * treatment. readSeries first collects points in file order, numbering labels and series as they
 * appear, then gives each label a sort key that orders both the list of states and the points of
 * each series. Spread and anisotropy are worked out on the decimal values the files show.
 */
#include "susdata/series.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>

#include "susdata/numbers.h"

namespace susdata {
// The value a float's shortest decimal text stands for: the number as the
// file has it (0.52, not 0.519999980926513671875).
double decimalValue(float x) {
    const std::string t = decimalText(x);
    double v = 0;
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
}

double directionsSd(const Row& row) {
    const double a = decimalValue(row.susc[1]), b = decimalValue(row.susc[2]), c = decimalValue(row.susc[3]);
    const double mean = (a + b + c) / 3;
    // Divided by 2, one less than the three directions: 9, 10 and 11 have mean 10 and squares
    // summing to 2, so the result is 1.
    return std::sqrt(((a - mean) * (a - mean) + (b - mean) * (b - mean) + (c - mean) * (c - mean)) / 2);
}

std::optional<double> anisotropyOf(const Row& row) {
    const double a = decimalValue(row.susc[1]), b = decimalValue(row.susc[2]), c = decimalValue(row.susc[3]);
    const double mean = (a + b + c) / 3;
    if (mean == 0) return std::nullopt;
    // Takes the sign of the mean: 9, 10, 11 give 0.2, while -9, -10, -11 give -0.2.
    return (std::max({a, b, c}) - std::min({a, b, c})) / mean;
}

SeriesSet readSeries(const std::vector<Input>& inputs, std::ostream& err, std::int64_t& skipped) {
    SeriesSet set;
    std::unordered_map<std::string, std::size_t> firstSeen;  // state label: when it first came
    std::map<std::tuple<std::size_t, std::string, bool>, std::size_t> seriesIndex;
    Row row;
    for (std::size_t f = 0; f < inputs.size(); ++f) {
        DataFile data(inputs[f].name, inputs[f].kind, err);
        while (data.next(row)) {
            if (firstSeen.try_emplace(row.state, firstSeen.size()).second) set.states.push_back(row.state);
            // Keyed by the file's index, not its name, so a file given twice makes two series.
            const auto s = seriesIndex.try_emplace({f, row.specimen, row.bulkQuantity}, set.series.size());
            if (s.second) set.series.push_back({inputs[f].name, row.specimen, row.bulkQuantity, {}});
            Point p{row.state, row.susc[0], std::nullopt, row.record};
            if (inputs[f].kind == Kind::su3) {
                p.sd = directionsSd(row);
                set.anySd = true;
            }
            set.series[s.first->second].points.push_back(std::move(p));
        }
        skipped += data.skipped();
    }
    // NRM, then AF steps by field, thermal steps by temperature, and labels
    // that name no treatment as they came.
    std::unordered_map<std::string, std::tuple<int, double, std::size_t>> key;
    for (const std::string& s : set.states) {
        const Step st = stepOf(s);
        // Kinds sort by the order of their enumerators; firstSeen makes the keys distinct, so two
        // spellings of one step stay two states here.
        key[s] = {static_cast<int>(st.kind), st.value, firstSeen[s]};
    }
    std::sort(set.states.begin(), set.states.end(), [&](const auto& a, const auto& b) { return key[a] < key[b]; });
    for (Series& s : set.series) {
        // Stable, as points with the same label have equal keys and must stay in the order read.
        std::stable_sort(s.points.begin(), s.points.end(),
                         [&](const Point& a, const Point& b) { return key[a.state] < key[b.state]; });
        for (std::size_t i = 1; i < s.points.size(); ++i) {
            if (s.points[i].state != s.points[i - 1].state) continue;
            err << "susdata: " << s.file << ": " << (s.specimen.empty() ? "(no name)" : s.specimen)
                << " was measured twice in the state \"" << s.points[i].state << "\" (records "
                << s.points[i - 1].record << " and " << s.points[i].record
                << "); both are kept, the later one is drawn\n";
        }
    }
    return set;
}

}  // namespace susdata
