/*
 * Maps a specimen's name to its sample and site by a prefix length, by a table read from a file,
 * or to itself. A prefix above zero wins over the table, and with neither set the name is returned
 * unchanged. Lookups in a table also note the names it lacks, so tellUngrouped() is useful only
 * after the lookups are done.
 */
#include "susdata/groups.h"

#include <fstream>

#include "susdata/records.h"
#include "susdata/text.h"
#include "tevrak/platform/errors.h"

namespace susdata {
namespace {

std::string_view trimmed(std::string_view s) {
    // The file is read as binary, so a CR LF line still ends in CR here. A TAB is not trimmed,
    // because it separates fields and an empty field must still count.
    const std::size_t first = s.find_first_not_of(" \r");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \r") - first + 1);
}

// The first `count` characters of a UTF-8 text.
std::string_view firstCharacters(std::string_view s, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; i < s.size() && n < count; ++n) {
        // Bytes of the form 10xxxxxx continue a character, so a cut never falls inside one: the
        // first character of "é1" is two bytes. A shorter text comes back whole.
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return s.substr(0, i);
}

}  // namespace

Grouping Grouping::byPrefix(std::size_t characters) {
    Grouping g;
    g.prefix_ = characters;
    return g;
}

Grouping Grouping::fromFile(const std::string& path) {
    checkReadable(path);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw tevrak::Failure(path + ": cannot be read");
    Grouping g;
    g.file_ = path;
    std::string line;
    bool first = true;  // the first line that is no blank or comment may name the columns
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string_view text = trimmed(line);
        if (text.empty() || text.front() == '#') continue;
        std::vector<std::string> fields;
        std::size_t from = 0;
        for (;;) {
            const std::size_t to = text.find_first_of("\t,", from);
            fields.push_back(cellText(trimmed(text.substr(from, to == std::string::npos ? to : to - from))));
            if (to == std::string::npos) break;
            from = to + 1;
        }
        // Only the first line with content can be a header, in upper or lower case; a later
        // SPECIMEN is taken as a specimen's name.
        const bool header = first && upperAscii(fields.front()) == "SPECIMEN";
        first = false;
        if (header) continue;
        if (fields.size() < 2 || fields.size() > 3 || fields[0].empty() || fields[1].empty())
            throw tevrak::Failure(path + ", line " + std::to_string(number) +
                                  ": not SPECIMEN, SAMPLE and SITE (separated by a TAB or a comma, SITE may be left out)");
        const std::string site = fields.size() == 3 && !fields[2].empty() ? fields[2] : fields[1];
        // A repeated specimen is accepted if its sample and site are the same as before, compared
        // after the site has been filled in from the sample.
        const auto e = g.groups_.try_emplace(fields[0], fields[1], site);
        if (!e.second && e.first->second != std::make_pair(fields[1], site))
            throw tevrak::Failure(path + ", line " + std::to_string(number) + ": " + fields[0] +
                                  " is put into two samples or sites");
    }
    return g;
}

const std::pair<std::string, std::string>* Grouping::entry(std::string_view specimen) const {
    const auto it = groups_.find(std::string(specimen));
    if (it != groups_.end()) return &it->second;
    // The map keeps each name from being listed twice and the vector keeps the order of first
    // lookup. Both change inside a const call, so threads sharing one Grouping need a lock.
    if (ungrouped_.try_emplace(std::string(specimen), true).second) ungroupedOrder_.emplace_back(specimen);
    return nullptr;
}

std::string_view Grouping::sample(std::string_view specimen) const {
    // The view points into the argument or into the table, so the caller has to keep both alive
    // while using it.
    if (prefix_ > 0) return firstCharacters(specimen, prefix_);
    if (file_.empty()) return specimen;
    const auto* e = entry(specimen);
    return e ? std::string_view(e->first) : specimen;
}

std::string_view Grouping::site(std::string_view specimen) const {
    if (prefix_ > 0) return firstCharacters(specimen, prefix_);
    if (file_.empty()) return specimen;
    const auto* e = entry(specimen);
    return e ? std::string_view(e->second) : specimen;
}

void Grouping::tellUngrouped(std::ostream& err) {
    if (ungroupedOrder_.empty()) return;
    err << "susdata: " << file_ << ": " << ungroupedOrder_.size()
        << (ungroupedOrder_.size() == 1 ? " specimen is" : " specimens are") << " in no group (";
    // At most ten names are listed: with 12 ungrouped specimens the line ends its list with "and 2
    // more".
    for (std::size_t i = 0; i < ungroupedOrder_.size() && i < 10; ++i) err << (i > 0 ? ", " : "") << ungroupedOrder_[i];
    if (ungroupedOrder_.size() > 10) err << " and " << ungroupedOrder_.size() - 10 << " more";
    err << "); each is a sample and site of its own\n";
}

}  // namespace susdata
