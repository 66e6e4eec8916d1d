#pragma once
// Where susdata's results go: standard output, a device or FIFO, or a file
// that replaces the old one only when it is complete.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tevrak/platform/errors.h"
#include "tevrak/platform/file_host.h"
#include "tevrak/platform/folder_host.h"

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

// A buffered writer on an open host file; Failure naming `name` and the
// host's reason when a write fails. With `held`, each write is a step an
// end from outside waits for (the file is a temporary that end removes).
class FileSink : public Sink {
public:
    explicit FileSink(tevrak::host::File file = {}, std::string name = {}, bool held = false)
        : file_(std::move(file)), name_(std::move(name)), held_(held) {
        buf_.reserve(bufferSize);
    }
    void write(std::string_view text) override;
    void flush();
    const tevrak::host::File& file() const { return file_; }
    // The file, once flushed.
    tevrak::host::File take();
    // Closed, what is buffered dropped.
    void close();

private:
    void writeOut(std::string_view bytes);
    static constexpr std::size_t bufferSize = 1 << 16;
    tevrak::host::File file_;
    std::string name_;
    std::string buf_;
    bool held_ = false;
};

// The output named by -o. "-" is `standardOutput`; an existing device,
// FIFO or socket is written into as it is. Anything else is replaced
// whole: the new file is written in a folder made beside it that only
// this user may enter, which commit() syncs and renames over `path`, with
// the permission bits of the old file (a new one has 0666 less the umask).
// Until then an old file stays as it was; what is not committed is removed.
class OutputFile {
public:
    explicit OutputFile(std::filesystem::path path, Sink* standardOutput = nullptr);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    Sink& sink() { return *sink_; }
    // For writers that open the file by name themselves (libxlsxwriter):
    // the file to write instead of sink(), in the private folder and named
    // through this process's handle of that folder where the host can, so
    // that nobody can put another folder or a link in its way.
    const std::filesystem::path& temporaryPath();
    void commit();

private:
    void makePrivateFolder(const tevrak::host::Folder& parent, const std::string& prefix);
    void copyMadeFile();
    void removeTemporary();

    std::filesystem::path path_;
    std::string name_;      // for messages
    std::string fileName_;  // the new file's host name, in the private folder
    bool direct_ = false;   // written into as it is: standard output, a device
    std::optional<std::uint32_t> rights_;       // of the regular file replaced
    std::optional<tevrak::host::Folder> folder_;      // the folder of a file that is replaced
    std::optional<tevrak::host::Folder> tempFolder_;  // or the temporary folder, for a book made by name
    const tevrak::host::Folder* privateParent_ = nullptr;  // the one of them the private folder is in
    std::optional<tevrak::host::Folder> private_;     // the private folder
    std::string privateName_;                         // its name in its parent
    bool byName_ = false;                             // temporaryPath() was asked for
    int pendingSlot_ = -1;  // where an end from outside finds the private folder
    std::filesystem::path temp_;
    FileSink fileSink_;
    Sink* sink_ = nullptr;
    bool committed_ = false;
};

// The failure of a call on the file `name`, by its errno code.
tevrak::Failure systemFailure(const std::string& name, int err);

}  // namespace susdata
