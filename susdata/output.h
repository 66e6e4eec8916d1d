#pragma once
// Where susdata's results go: standard output, or a file that replaces
// the old one only when it is complete.
#include <filesystem>
#include <string>
#include <string_view>

#include "tevrak/platform/errors.h"

namespace susdata {

class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(std::string_view text) = 0;
};

class StringSink : public Sink {
public:
    void write(std::string_view text) override { text_.append(text); }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// A buffered writer on a descriptor it does not own; Failure naming
// `name` and the system's reason when a write fails.
class FdSink : public Sink {
public:
    FdSink(int fd, std::string name) : fd_(fd), name_(std::move(name)) { buf_.reserve(bufferSize); }
    void write(std::string_view text) override;
    void flush();

private:
    static constexpr std::size_t bufferSize = 1 << 16;
    int fd_;
    std::string name_;
    std::string buf_;
};

// A new file at `path`: written to a temporary file in the same folder,
// which commit() syncs and renames over `path`. Until then an old file
// stays as it was; a file not committed is removed.
class OutputFile {
public:
    explicit OutputFile(std::filesystem::path path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    Sink& sink() { return sink_; }
    // For writers that open the file by name themselves (libxlsxwriter):
    // the temporary file, closed here first.
    const std::filesystem::path& temporaryPath();
    void commit();

private:
    std::filesystem::path path_;
    std::filesystem::path temp_;
    int fd_ = -1;
    FdSink sink_;
    bool committed_ = false;
};

// The failure of a system call on the file `name`.
tevrak::Failure systemFailure(const std::string& name, int err);

// True when both names lead to the same existing file.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace susdata
