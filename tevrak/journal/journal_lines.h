#pragma once
// Lines of the measurement journal (docs/journal.md): one JSON object per
// line, read back by susdata and bridgesim.
#include <filesystem>
#include <functional>
#include <istream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tevrak::journal {

// A single-precision value as a JSON number that reads back to the same
// bits: its 9 significant digits, not the double's 17.
nlohmann::json floatValue(float value);
// The float a number of a line holds (as floatValue wrote it).
float floatOf(const nlohmann::json& number);

// The lines of a journal, in order. A line that is not a JSON object (the
// last one torn by a power cut, or one damaged) is skipped and `warn` is
// told "NAME: line N ..." once for it; nothing is fatal.
using Warn = std::function<void(const std::string&)>;
std::vector<nlohmann::json> readJournal(std::istream& in, const std::string& name, const Warn& warn);
// The same for a file; Failure("File not found") when it cannot be opened.
std::vector<nlohmann::json> readJournalFile(const std::filesystem::path& path, const Warn& warn);

// The same line by line, with the number of each in its file (from 1), for
// readers that go through long journals or name the line they report on.
// Warnings and lines come in the file's order.
using Use = std::function<void(long number, nlohmann::json& line)>;
void readJournalLines(std::istream& in, const std::string& name, const Warn& warn, const Use& use);
void readJournalFileLines(const std::filesystem::path& path, const Warn& warn, const Use& use);

}  // namespace tevrak::journal
