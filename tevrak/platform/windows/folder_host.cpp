// The drive's folders on Windows: each name is looked up component by
// component beneath the top folder, every host name in the "\\?\" form (so
// that no host name is taken for a device), and a reparse point (a
// symbolic link, a junction, a mount point) is never entered: it leads out.
// What is opened is checked once more by its handle, whose final path must
// lie beneath the top's, so that a folder swapped for a junction between
// the lookup and the open is caught on the handle that would be used.
#include "tevrak/platform/folder_host.h"

#include <atomic>
#include <utility>

#include "tevrak/platform/windows/win32_text.h"
#include "tevrak/platform/windows/host_faults.h"

namespace fs = std::filesystem;

namespace tevrak::host {

namespace {

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool isReparsePoint(DWORD attributes) { return attributes & FILE_ATTRIBUTE_REPARSE_POINT; }
bool isFolder(DWORD attributes) { return attributes & FILE_ATTRIBUTE_DIRECTORY; }

std::wstring wide(const std::string& utf8) {
    std::wstring w = win32::wideOfUtf8(utf8);
    for (wchar_t& c : w)
        if (c == L'/') c = L'\\';
    return w;
}

std::wstring finalPath(HANDLE h) {
    std::wstring path(512, L'\0');
    for (;;) {
        DWORD n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(n + 1);
    }
}

bool sameTextIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// True when the file open as `h` lies in the folder whose final path is
// `top` or beneath it. A host that cannot name a handle's final path
// leaves the check to the lookup.
bool beneath(HANDLE h, const std::wstring& top) {
    if (top.empty()) return true;
    std::wstring p = finalPath(h);
    if (p.empty()) return true;
    if (p.size() == top.size()) return sameTextIgnoringCase(p, top);
    std::wstring prefix = top;
    if (prefix.back() != L'\\') prefix += L'\\';
    return p.size() > prefix.size() && sameTextIgnoringCase(std::wstring_view(p).substr(0, prefix.size()), prefix);
}

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (*this) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    HANDLE release() { return std::exchange(h_, INVALID_HANDLE_VALUE); }
    explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE && h_; }

private:
    HANDLE h_;
};

HANDLE openAttributes(const std::wstring& path, DWORD flags) {
    return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

Entry entryOf(const WIN32_FIND_DATAW& d) {
    return {win32::utf8OfWide(d.cFileName), win32::cp437OfWide(d.cFileName),
            isReparsePoint(d.dwFileAttributes) ? Kind::leadsOut
            : isFolder(d.dwFileAttributes)     ? Kind::folder
            : (d.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) ? Kind::other
                                                           : Kind::file,
            (static_cast<std::uintmax_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow};
}

// The entries of folder `folder` (a long path) matching `pattern`.
Fault listFolder(const std::wstring& folder, const std::wstring& pattern, std::vector<Entry>& out) {
    WIN32_FIND_DATAW d{};
    HANDLE h = FindFirstFileExW((folder + L"\\" + pattern).c_str(), FindExInfoBasic, &d, FindExSearchNameMatch,
                                nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES ? Fault::none : faultOf(error);
    }
    do {
        std::wstring_view n(d.cFileName);
        if (n != L"." && n != L"..") out.push_back(entryOf(d));
    } while (FindNextFileW(h, &d));
    FindClose(h);
    return Fault::none;
}

}  // namespace

struct Folder::State {
    fs::path topPath;
    std::wstring topLong;   // the top folder as a long path
    std::wstring topFinal;  // and as its handle names it
    std::string relative;   // this folder beneath the top

    std::string beneath(const std::string& name) const {
        if (name.empty()) return relative;
        return relative.empty() ? name : relative + "/" + name;
    }
    std::wstring longOf(const std::string& name) const {
        const std::string r = beneath(name);
        return r.empty() ? topLong : topLong + L"\\" + wide(r);
    }
    // What `relative` beneath this folder is, no reparse point entered.
    Kind walk(const std::string& relative, DWORD* attributes = nullptr) const {
        DWORD a = FILE_ATTRIBUTE_DIRECTORY;
        for (std::size_t start = 0; start < relative.size();) {
            std::size_t slash = relative.find('/', start);
            if (slash == std::string::npos) slash = relative.size();
            if (!isFolder(a)) return Kind::missing;
            a = GetFileAttributesW(longOf(relative.substr(0, slash)).c_str());
            if (a == INVALID_FILE_ATTRIBUTES) return Kind::missing;
            if (isReparsePoint(a)) return Kind::leadsOut;
            start = slash + 1;
        }
        if (attributes) *attributes = a;
        return isFolder(a) ? Kind::folder : (a & FILE_ATTRIBUTE_DEVICE) ? Kind::other : Kind::file;
    }
};

Folder::Folder(std::unique_ptr<State> state) : s_(std::move(state)) {}
Folder::~Folder() = default;
Folder::Folder(Folder&&) noexcept = default;
Folder& Folder::operator=(Folder&&) noexcept = default;

std::optional<Folder> Folder::open(const fs::path& path, const Resolution*) {
    auto s = std::make_unique<State>();
    s->topPath = path;
    s->topLong = win32::longPath(path);
    Handle top(openAttributes(s->topLong, FILE_FLAG_OPEN_REPARSE_POINT));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!top || !GetFileInformationByHandle(top.get(), &info) || !isFolder(info.dwFileAttributes))
        return std::nullopt;
    s->topFinal = finalPath(top.get());
    return Folder(std::move(s));
}

std::optional<Folder> Folder::ofHandle(std::intptr_t handle) {
    const std::wstring path = finalPath(handleOf(handle));
    if (path.empty()) return std::nullopt;
    return open(fs::path(path));
}

std::optional<Folder> Folder::child(const std::string& relative, Fault& fault) const {
    const Kind kind = s_->walk(relative);
    if (kind != Kind::folder) {
        fault = kind == Kind::leadsOut ? Fault::leadsOut : Fault::missing;
        return std::nullopt;
    }
    fault = Fault::none;
    return Folder(std::make_unique<State>(State{s_->topPath, s_->topLong, s_->topFinal, s_->beneath(relative)}));
}

std::optional<Entry> Folder::entry(const std::string& name) const {
    // Windows also finds a long name by its short alias: the entry carries
    // the name it has.
    std::vector<Entry> found;
    if (listFolder(s_->longOf(""), wide(name), found) != Fault::none || found.empty()) return std::nullopt;
    return std::move(found.front());
}

Fault Folder::list(std::vector<Entry>& out, Detail detail) const {
    const std::size_t first = out.size();
    if (Fault fault = listFolder(s_->longOf(""), L"*", out); fault != Fault::none) return fault;
    if (detail == Detail::names) return Fault::none;
    for (std::size_t i = first; i < out.size(); ++i) {
        if (out[i].kind != Kind::file && out[i].kind != Kind::folder) continue;
        // What wine shows of a host's link to a file is a plain file; its
        // handle tells where it leads.
        Handle probe(openAttributes(s_->longOf(out[i].name), 0));
        if (probe && !beneath(probe.get(), s_->topFinal)) out[i].kind = Kind::leadsOut;
    }
    return Fault::none;
}

Kind Folder::kindOf(const std::string& relative) const {
    const Kind kind = s_->walk(relative);
    if (kind != Kind::file) return kind;
    Handle probe(openAttributes(s_->longOf(relative), 0));
    return probe && !beneath(probe.get(), s_->topFinal) ? Kind::leadsOut : kind;
}

Fault Folder::openFile(const std::string& relative, Access access, File& out) const {
    const bool create = access == Access::createReadWrite;
    DWORD attributes = 0;
    switch (s_->walk(relative, &attributes)) {
        case Kind::leadsOut: return Fault::leadsOut;
        case Kind::folder: return Fault::isFolder;
        case Kind::missing:
            if (!create) return Fault::missing;
            break;
        default: break;
    }
    const DWORD rights = access == Access::read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    // Shared as on the other hosts: the data files' lock, not the open,
    // keeps two programs from measuring into one file.
    Handle h(CreateFileW(s_->longOf(relative).c_str(), rights, shareAll, nullptr, create ? OPEN_ALWAYS : OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h) return lastFault();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h.get(), &info)) return lastFault();
    if (isReparsePoint(info.dwFileAttributes) || !beneath(h.get(), s_->topFinal)) return Fault::leadsOut;
    if (isFolder(info.dwFileAttributes) || GetFileType(h.get()) != FILE_TYPE_DISK) return Fault::notFile;
    out = File(reinterpret_cast<std::intptr_t>(h.release()));
    return Fault::none;
}

// The name goes at once, as on the other hosts, though this program or
// another still has the file open (Windows would keep it until the last
// handle closes): the file is first renamed to a name no listing shows.
Fault Folder::remove(const std::string& name) const {
    static std::atomic<unsigned> serial{0};
    const std::wstring path = s_->longOf(name);
    if (const DWORD a = GetFileAttributesW(path.c_str()); a != INVALID_FILE_ATTRIBUTES && isFolder(a))
        return Fault::isFolder;
    const std::wstring gone = s_->longOf("." + name + ".gone-" + std::to_string(GetCurrentProcessId()) + "-" +
                                         std::to_string(serial++));
    if (MoveFileExW(path.c_str(), gone.c_str(), 0)) {
        DeleteFileW(gone.c_str());
        return Fault::none;
    }
    return DeleteFileW(path.c_str()) ? Fault::none : lastFault();
}

// No link is written through: a reparse point leads out.
Fault Folder::placeToReplace(const std::string& relative, Place& place) const {
    switch (s_->walk(relative)) {
        case Kind::leadsOut: return Fault::leadsOut;
        case Kind::folder: return Fault::isFolder;
        default: break;
    }
    const std::size_t slash = relative.rfind('/');
    Fault fault = Fault::none;
    place.folder = child(slash == std::string::npos ? "" : relative.substr(0, slash), fault);
    if (!place.folder) return fault;
    Handle dir(openAttributes(place.folder->s_->longOf(""), FILE_FLAG_OPEN_REPARSE_POINT));
    if (!dir) return lastFault();
    if (!beneath(dir.get(), s_->topFinal)) return Fault::leadsOut;
    place.name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    return Fault::none;
}

Fault Folder::createExclusive(const std::string& name, File& out) const {
    HANDLE h = CreateFileW(s_->longOf(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return lastFault();
    out = File(reinterpret_cast<std::intptr_t>(h));
    return Fault::none;
}

// Whole or not at all, and on the disk when the call returns.
Fault Folder::renameOver(const std::string& from, const Folder& into, const std::string& to) const {
    return MoveFileExW(s_->longOf(from).c_str(), into.s_->longOf(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? Fault::none
               : lastFault();
}

// Made with the rights the folder around it passes on: Windows gives a new
// folder its parent's.
std::optional<Folder> Folder::createPrivateFolder(const std::string& name, Fault& fault) const {
    if (!CreateDirectoryW(s_->longOf(name).c_str(), nullptr)) {
        fault = lastFault();
        return std::nullopt;
    }
    std::optional<Folder> made = open(path(name));
    fault = made ? Fault::none : Fault::leadsOut;
    return made;
}

Fault Folder::removeFolder(const std::string& name) const {
    return RemoveDirectoryW(s_->longOf(name).c_str()) ? Fault::none : lastFault();
}

std::intptr_t Folder::native() const { return -1; }

std::string Folder::hostName(std::string_view spelled) { return win32::utf8OfWide(win32::wideOfCp437(spelled)); }

fs::path Folder::path(const std::string& relative) const {
    const std::string r = s_->beneath(relative);
    return r.empty() ? s_->topPath : s_->topPath / wide(r);
}

}  // namespace tevrak::host
