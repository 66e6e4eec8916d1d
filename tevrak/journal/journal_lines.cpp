#include "tevrak/journal/journal_lines.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tevrak/platform/errors.h"

namespace tevrak::journal {

nlohmann::json floatValue(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    // The double nearest the 9 digits prints as those digits (or fewer).
    return std::strtod(text, nullptr);
}

float floatOf(const nlohmann::json& number) { return static_cast<float>(number.get<double>()); }

void readJournalLines(std::istream& in, const std::string& name, const Warn& warn, const Use& use) {
    std::string text;
    for (long number = 1; std::getline(in, text); ++number) {
        const bool whole = !in.eof();  // ended by its line feed
        if (text.empty() && whole) continue;
        nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
        if (!line.is_discarded() && line.is_object()) {
            use(number, line);
        } else if (warn) {
            warn(name + ": line " + std::to_string(number) +
                 (whole ? " is not a journal line (skipped)" : " is not whole (skipped)"));
        }
    }
}

void readJournalFileLines(const std::filesystem::path& path, const Warn& warn, const Use& use) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure("File not found", path.string() + ": cannot be opened");
    readJournalLines(in, path.string(), warn, use);
}

std::vector<nlohmann::json> readJournal(std::istream& in, const std::string& name, const Warn& warn) {
    std::vector<nlohmann::json> lines;
    readJournalLines(in, name, warn, [&](long, nlohmann::json& line) { lines.push_back(std::move(line)); });
    return lines;
}

std::vector<nlohmann::json> readJournalFile(const std::filesystem::path& path, const Warn& warn) {
    std::vector<nlohmann::json> lines;
    readJournalFileLines(path, warn, [&](long, nlohmann::json& line) { lines.push_back(std::move(line)); });
    return lines;
}

}  // namespace tevrak::journal
