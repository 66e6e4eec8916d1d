#pragma once
// Lines of the measurement journal (docs/journal.md): one JSON object per
// line, read back by susdata and bridgesim.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <istream>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tevrak::journal {

// A single-precision value as a JSON number that reads back to the same
// bits: its 9 significant digits, not the double's 17.
nlohmann::json floatValue(float value);
// The float a number of a line holds (as floatValue wrote it).
float floatOf(const nlohmann::json& number);

// What a reader takes of a line. A line of the programs is a few
// kilobytes and nests four levels; longer or deeper ones are damage, and
// the bounds keep the reader's memory and stack small whatever a file
// holds.
constexpr std::size_t maxLineBytes = std::size_t{1} << 20;
constexpr int maxNesting = 64;

// The lines of a journal, in order. A line that is not a JSON object (the
// last one torn by a power cut, or one damaged), is longer than
// maxLineBytes or nests arrays and objects deeper than maxNesting is
// skipped and `warn` is told "NAME: line N ..." once for it; nothing is
// fatal. The lines are read one at a time: a long line costs only its
// first maxLineBytes.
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
