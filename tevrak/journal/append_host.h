#pragma once
// What the journal's appends need of the host, and only that: the day
// files' outline (journal_writer.cpp) is the same on every host.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tevrak::journal::host {

// A day file open for appending, closed when it goes.
class AppendFile {
public:
    AppendFile() = default;
    explicit AppendFile(std::intptr_t handle) : handle_(handle) {}
    ~AppendFile() { reset(); }
    AppendFile(AppendFile&& other) noexcept : handle_(other.handle_) { other.handle_ = none; }
    AppendFile& operator=(AppendFile&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = other.handle_;
            other.handle_ = none;
        }
        return *this;
    }
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    explicit operator bool() const { return handle_ != none; }
    std::intptr_t handle() const { return handle_; }
    void reset();

    static constexpr std::intptr_t none = -1;

private:
    std::intptr_t handle_ = none;
};

// Why the host would not open or make something.
struct Refusal {
    enum class Kind {
        missing,    // a folder on the way is not there
        linkOut,    // a link (or reparse point) that leads out of the folder
        notAFile,   // something other than a file on the disk in the day file's place
        other,
    };
    Kind kind = Kind::other;
    std::string reason;  // the host's words, for other (and missing)
};

// Opens `relative` beneath the folder `base` for appending, made when it is
// not there; no link leads out, nothing blocks, and only a file on the disk
// is taken. Read too where this user may, for lastByte.
AppendFile openAppend(const std::filesystem::path& base, const std::filesystem::path& relative, Refusal& refusal);

// Makes the folders of `relative` beneath `base`, each beneath the one before.
std::optional<Refusal> makeFoldersBeneath(const std::filesystem::path& base, const std::filesystem::path& relative);

// One write of `bytes` at the file's end; the bytes that landed. When not
// all did, `reason` is the host's words for it (a full disk when the host
// gave none).
std::size_t writeOnce(const AppendFile& file, std::string_view bytes, std::string& reason);

// The file's last byte; none when it is empty or cannot be read.
std::optional<char> lastByte(const AppendFile& file);

// Whether `path` still names the file open: false once it was removed,
// moved away or replaced.
bool nameLeadsTo(const AppendFile& file, const std::filesystem::path& path);

}  // namespace tevrak::journal::host
