#pragma once
// Where susdata's results go: standard output, a device or FIFO, or a file
// that replaces the old one only when it is complete.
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

// The output named by -o. "-" is `standardOutput`; an existing device,
// FIFO or socket is written into as it is. Anything else is replaced
// whole: the new file is written in a folder of mode 0700 made beside it,
// which commit() syncs and renames over `path`, with the permission bits
// of the old file (a new one has 0666 less the umask). Until then an old
// file stays as it was; what is not committed is removed.
class OutputFile {
public:
    explicit OutputFile(std::filesystem::path path, Sink* standardOutput = nullptr);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    Sink& sink() { return *sink_; }
    // For writers that open the file by name themselves (libxlsxwriter):
    // the file to write instead of sink(), in the private folder and named
    // through the descriptor of that folder, so that nobody can put another
    // folder or a link in its way.
    const std::filesystem::path& temporaryPath();
    void commit();

private:
    void makePrivateFolder(int parent, const std::string& prefix);
    void removeTemporary();

    std::filesystem::path path_;
    std::string name_;        // for messages
    std::string fileName_;    // the new file's name in the private folder
    bool direct_ = false;     // written into as it is: standard output, a device
    int folder_ = -1;         // the folder of a file that is replaced
    bool exists_ = false;     // a regular file is replaced
    mode_t mode_ = 0;         // its permission bits
    int private_ = -1;        // the private folder
    std::string privateName_; // its name in its parent
    int privateParent_ = -1;  // the folder it is made in
    int fd_ = -1;             // the new file, while sink() writes it
    int target_ = -1;         // a device or FIFO written into
    bool byName_ = false;     // temporaryPath() was asked for
    int pendingSlot_ = -1;    // where a signal's handler finds the private folder
    std::filesystem::path temp_;
    FdSink fileSink_;
    Sink* sink_ = nullptr;
    bool committed_ = false;
};

// From then on a signal that ends the program (hangup, interrupt, term, a
// broken pipe) first removes the private folders of the outputs not yet
// complete, then ends it as it would have; a signal that is ignored stays
// ignored.
void removeTemporariesWhenKilled();

// Writes all of `bytes` to the descriptor, the host's way; Failure naming
// `name` and the reason when it cannot.
void writeAll(int fd, std::string_view bytes, const std::string& name);

// The failure of a system call on the file `name`.
tevrak::Failure systemFailure(const std::string& name, int err);

// True when both names lead to the same existing file.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace susdata
