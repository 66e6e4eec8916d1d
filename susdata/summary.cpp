#include "susdata/summary.h"

#include <algorithm>
#include <unordered_set>

#include "susdata/numbers.h"

namespace susdata {
namespace {

Cell text(const std::string& t) {
    Cell c;
    setText(c, t);
    return c;
}

Cell number(double v) {
    const float f = static_cast<float>(v);
    return {Cell::Type::number, decimalText(f), f};
}

Cell number(const std::optional<float>& v) { return v ? number(*v) : Cell{}; }

std::size_t characters(const std::string& s) {
    std::size_t n = 0;
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

}  // namespace

const std::vector<std::string>& summaryColumns() {
    static const std::vector<std::string> columns{
        "file",       "specimen",  "quantity",   "unit",      "states",     "first_state", "first_value",
        "max_state",  "max_value", "min_state",  "min_value", "last_state", "last_value",  "last_over_first",
        "first_sd",   "max_sd",    "min_sd",     "last_sd"};
    return columns;
}

std::vector<std::vector<Cell>> summaryRows(const SeriesSet& set, Overflows& overflows) {
    std::vector<std::vector<Cell>> rows;
    for (const Series& s : set.series) {
        const Point& first = s.points.front();
        const Point& last = s.points.back();
        const Point* most = &first;
        const Point* least = &first;
        std::unordered_set<std::string> states;
        for (const Point& p : s.points) {
            if (p.value > most->value) most = &p;
            if (p.value < least->value) least = &p;
            states.insert(p.state);
        }
        const auto sd = [&](const Point& p, const char* column) {
            return p.sd ? overflows.kept(*p.sd, s.file, p.record, column) : std::nullopt;
        };
        const std::optional<float> ratio =
            first.value != 0 ? overflows.kept(last.value / first.value, s.file, first.record, "last_over_first",
                                              "left empty", last.record)
                             : std::nullopt;
        std::vector<Cell> row{text(s.file),
                              text(s.specimen),
                              text(s.bulk ? "bulk" : "mass"),
                              text(s.bulk ? "E-6 SI" : "E-9 m3/kg"),
                              number(static_cast<double>(states.size())),
                              text(first.state),
                              number(first.value),
                              text(most->state),
                              number(most->value),
                              text(least->state),
                              number(least->value),
                              text(last.state),
                              number(last.value),
                              number(ratio),
                              number(sd(first, "first_sd")),
                              number(sd(*most, "max_sd")),
                              number(sd(*least, "min_sd")),
                              number(sd(last, "last_sd"))};
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string alignedTable(const std::vector<std::string>& columns, const std::vector<std::vector<Cell>>& rows) {
    std::vector<std::size_t> width(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c) width[c] = characters(columns[c]);
    for (const auto& r : rows)
        for (std::size_t c = 0; c < r.size(); ++c) width[c] = std::max(width[c], characters(r[c].text));
    auto line = [&](const std::vector<std::string>& texts, const std::vector<bool>& right) {
        std::string out;
        for (std::size_t c = 0; c < texts.size(); ++c) {
            const std::string pad(width[c] - characters(texts[c]), ' ');
            if (c > 0) out += "  ";
            out += right[c] ? pad + texts[c] : texts[c] + (c + 1 < texts.size() ? pad : "");
        }
        out.erase(out.find_last_not_of(' ') + 1);
        return out + "\n";
    };
    std::string out = line(columns, std::vector<bool>(columns.size(), false));
    for (const auto& r : rows) {
        std::vector<std::string> texts;
        std::vector<bool> right;
        for (const Cell& c : r) {
            texts.push_back(c.text);
            right.push_back(c.type == Cell::Type::number);
        }
        out += line(texts, right);
    }
    return out;
}

}  // namespace susdata
