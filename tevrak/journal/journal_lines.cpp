#include "tevrak/journal/journal_lines.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tevrak/platform/errors.h"

namespace tevrak::journal {

nlohmann::json floatValue(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    // The double nearest the 9 digits prints as those digits (or fewer).
    return std::strtod(text, nullptr);
}

float floatOf(const nlohmann::json& number) { return static_cast<float>(number.get<double>()); }

namespace {

// The lines of a stream, each kept up to maxLineBytes; the rest of a
// longer line is read past, not kept. A stream that fails to read ends as
// its getline did (or throws, if its exceptions() ask for it).
class LineReader {
public:
    explicit LineReader(std::istream& in) : in_(in), chunk_(std::size_t{1} << 16, '\0') {}

    struct Line {
        bool whole = false;    // ended by its line feed
        bool tooLong = false;  // cut at maxLineBytes
    };
    // The next line, without its line feed, into `text`; false at the end.
    bool next(std::string& text, Line& line) {
        text.clear();
        line = {};
        bool any = false;
        for (;;) {
            if (pos_ == end_) {
                in_.read(chunk_.data(), static_cast<std::streamsize>(chunk_.size()));
                const std::streamsize n = in_.gcount();
                if (n <= 0) return any;
                pos_ = 0;
                end_ = static_cast<std::size_t>(n);
            }
            any = true;
            const char* from = chunk_.data() + pos_;
            const auto* lf = static_cast<const char*>(std::memchr(from, '\n', end_ - pos_));
            const std::size_t length = lf ? static_cast<std::size_t>(lf - from) : end_ - pos_;
            const std::size_t room = maxLineBytes - text.size();
            if (length > room) line.tooLong = true;
            text.append(from, std::min(length, room));
            pos_ += length;
            if (lf) {
                ++pos_;
                line.whole = true;
                return true;
            }
        }
    }

private:
    std::istream& in_;
    std::string chunk_;
    std::size_t pos_ = 0, end_ = 0;
};

// Whether the arrays and objects of a JSON text nest deeper than `limit`.
// Exact for a text that parses; the others the parser refuses anyway.
bool nestsDeeper(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

void readJournalLines(std::istream& in, const std::string& name, const Warn& warn, const Use& use) {
    LineReader lines(in);
    std::string text;
    LineReader::Line got;
    for (long number = 1; lines.next(text, got); ++number) {
        if (text.empty() && got.whole) continue;
        const std::string where = name + ": line " + std::to_string(number);
        if (got.tooLong) {
            if (warn) warn(where + " is longer than " + std::to_string(maxLineBytes) + " bytes (skipped)");
            continue;
        }
        // nlohmann's parser keeps no stack of its own, but printing and
        // copying a value recurse: a deep one would overflow the stack.
        if (nestsDeeper(text, maxNesting)) {
            if (warn) warn(where + " nests deeper than " + std::to_string(maxNesting) + " levels (skipped)");
            continue;
        }
        nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
        if (!line.is_discarded() && line.is_object()) {
            use(number, line);
        } else if (warn) {
            warn(where + (got.whole ? " is not a journal line (skipped)" : " is not whole (skipped)"));
        }
    }
}

void readJournalFileLines(const std::filesystem::path& path, const Warn& warn, const Use& use) {
    // A FIFO or a device would keep the open, or the reads, waiting for ever.
    std::error_code ec;
    const auto type = std::filesystem::status(path, ec).type();
    if (!ec && type != std::filesystem::file_type::regular)
        throw Failure("File not found", path.string() + ": not a regular file");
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
