#pragma once
// Which sample and site each specimen belongs to: a file that names them,
// or a rule (the first N characters of a specimen's name name its sample),
// or none (each specimen its own sample and site).
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace susdata {

class Grouping {
public:
    Grouping() = default;  // each specimen its own sample and site
    static Grouping byPrefix(std::size_t characters);
    // Lines of SPECIMEN, SAMPLE and SITE (SITE may be left out: the
    // sample's), separated by a TAB or a comma; blank lines, lines
    // beginning with # and a first line naming the columns are passed
    // over. Failure naming the file and line when it cannot be read.
    static Grouping fromFile(const std::string& path);

    bool eachItsOwn() const { return prefix_ == 0 && file_.empty(); }
    // The names of the specimen's sample and site, by its name as a cell has it.
    std::string_view sample(std::string_view specimen) const;
    std::string_view site(std::string_view specimen) const;
    // Tells the specimens a groups file does not name (each then a sample
    // and site of its own).
    void tellUngrouped(std::ostream& err);

private:
    const std::pair<std::string, std::string>* entry(std::string_view specimen) const;
    std::size_t prefix_ = 0;
    std::string file_;
    std::unordered_map<std::string, std::pair<std::string, std::string>> groups_;
    mutable std::unordered_map<std::string, bool> ungrouped_;  // told once each
    mutable std::vector<std::string> ungroupedOrder_;
};

}  // namespace susdata
