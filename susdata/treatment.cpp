/*
 * Reads a state label into a Step and derives names, keys and order from it. stepOf normalises the
 * label, then between strips prefix and suffix pairs and leaves the rest to labelNumber. Spellings
 * that give the same Step therefore share one state key. UnreadLabels gathers the failures through
 * note until tell prints them, and tell leaves them in place.
 */
#include "susdata/treatment.h"

#include <charconv>
#include <initializer_list>
#include <optional>

#include "susdata/numbers.h"

namespace susdata {
namespace {

// The number of a label's treatment: digits with at most one point.
std::optional<double> labelNumber(std::string_view s) {
    // from_chars alone would also take a minus sign, an exponent or "inf"; with this check, -20mT
    // names no treatment.
    if (s.empty() || s.find_first_not_of("0123456789.") != std::string_view::npos) return std::nullopt;
    if (s.find('.') != s.rfind('.') || s == ".") return std::nullopt;
    double v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (res.ec != std::errc{} || res.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// A number between one of the prefixes and one of the suffixes, not both
// of them empty.
std::optional<double> between(std::string_view key, std::initializer_list<std::string_view> prefixes,
                              std::initializer_list<std::string_view> suffixes) {
    for (std::string_view p : prefixes)
        for (std::string_view s : suffixes) {
            // A bare number such as 300 could be mT or °C, so it must not match.
            if (p.empty() && s.empty()) continue;
            // The strict size test leaves at least one character for the number and keeps prefix
            // and suffix from overlapping.
            if (key.size() <= p.size() + s.size() || !key.starts_with(p) || !key.ends_with(s)) continue;
            // A pair that leaves letters is passed over: 300DEGC less C is 300DEG, which
            // labelNumber refuses. So the order within the lists does not change the result.
            if (auto v = labelNumber(key.substr(p.size(), key.size() - p.size() - s.size()))) return v;
        }
    return std::nullopt;
}

std::string_view trimmed(std::string_view s) {
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

Step stepOf(std::string_view label) {
    // Upper case without blanks, the degree sign as one byte whichever
    // code it came in.
    std::string key;
    for (std::size_t i = 0; i < label.size(); ++i) {
        const char c = label[i];
        if (c == ' ') continue;
        if (c == '\xC2' && i + 1 < label.size() && label[i + 1] == '\xB0') {
            key += '\xF8';
            ++i;
        } else {
            key += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
    }
    if (key == "NRM") return {Step::nrm, 0};
    // The literal is split after \xF8 because C is a hex digit and would join the escape.
    if (auto c = between(key, {"TH", "T", ""}, {"\xF8" "C", "\xF8", "DEGC", "DEG", "C", ""})) return {Step::thermal, *c};
    if (auto mt = between(key, {"AF", ""}, {"MT", ""})) return {Step::af, *mt};
    return {};
}

std::string stepName(const Step& step) {
    switch (step.kind) {
        case Step::nrm: return "NRM";
        case Step::af: return "AF" + decimalText(step.value);
        case Step::thermal: return "T" + decimalText(step.value);
        case Step::unknown: break;
    }
    return {};
}

const char* kindName(Step::Kind kind) {
    switch (kind) {
        case Step::nrm: return "NRM";
        case Step::af: return "AF";
        case Step::thermal: return "thermal";
        case Step::unknown: break;
    }
    return "";
}

std::string stateKey(std::string_view label) {
    const Step step = stepOf(label);
    if (step.kind != Step::unknown) return stepName(step);
    // No step's name begins with a blank.
    return " " + std::string(trimmed(label));
}

// Relies on the order in which Step::Kind is declared. Two unknown steps compare equal, so only a
// stable sort keeps their order.
bool treatedBefore(const Step& a, const Step& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.kind != Step::unknown && a.value < b.value;
}

bool UnreadLabels::note(const std::string& file, std::string_view label, std::int64_t record) {
    if (stepOf(label).kind != Step::unknown) return true;
    const std::string_view l = trimmed(label);
    std::string key = file;
    // Without the NUL, file "a" with label "bc" and file "ab" with label "c" would share a key.
    key += '\0';
    key += l;
    // The index holds positions, which stay valid when unread_ grows and moves its elements.
    const auto u = index_.try_emplace(std::move(key), unread_.size());
    if (u.second) unread_.push_back({file, std::string(l), {}, 0});
    Unread& r = unread_[u.first->second];
    // count goes on past the ten records kept, so that tell can print how many more there were.
    if (r.records.size() < 10) r.records.push_back(record);
    ++r.count;
    return false;
}

void UnreadLabels::tell(std::ostream& err, std::string_view consequence) const {
    for (const Unread& u : unread_) {
        err << "susdata: " << u.file << ": the state \"" << u.label << "\" names no treatment (record"
            << (u.count == 1 ? " " : "s ");
        for (std::size_t i = 0; i < u.records.size(); ++i) err << (i > 0 ? ", " : "") << u.records[i];
        if (u.count > static_cast<std::int64_t>(u.records.size()))
            err << " and " << u.count - static_cast<std::int64_t>(u.records.size()) << " more";
        err << "); " << consequence << "\n";
    }
}

}  // namespace susdata
