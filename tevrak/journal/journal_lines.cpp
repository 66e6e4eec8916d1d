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

std::vector<NumberedLine> readNumberedJournal(std::istream& in, const std::string& name, const Warn& warn) {
    std::vector<NumberedLine> lines;
    std::string text;
    for (long number = 1; std::getline(in, text); ++number) {
        const bool whole = !in.eof();  // ended by its line feed
        if (text.empty() && whole) continue;
        nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
        if (!line.is_discarded() && line.is_object()) {
            lines.push_back({number, std::move(line)});
        } else if (warn) {
            warn(name + ": line " + std::to_string(number) +
                 (whole ? " is not a journal line (skipped)" : " is not whole (skipped)"));
        }
    }
    return lines;
}

std::vector<NumberedLine> readNumberedJournalFile(const std::filesystem::path& path, const Warn& warn) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure("File not found", path.string() + ": cannot be opened");
    return readNumberedJournal(in, path.string(), warn);
}

namespace {

std::vector<nlohmann::json> withoutNumbers(std::vector<NumberedLine> numbered) {
    std::vector<nlohmann::json> lines;
    lines.reserve(numbered.size());
    for (NumberedLine& l : numbered) lines.push_back(std::move(l.line));
    return lines;
}

}  // namespace

std::vector<nlohmann::json> readJournal(std::istream& in, const std::string& name, const Warn& warn) {
    return withoutNumbers(readNumberedJournal(in, name, warn));
}

std::vector<nlohmann::json> readJournalFile(const std::filesystem::path& path, const Warn& warn) {
    return withoutNumbers(readNumberedJournalFile(path, warn));
}

}  // namespace tevrak::journal
