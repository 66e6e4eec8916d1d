#include "tevrak/platform/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "tevrak/platform/errors.h"

namespace fs = std::filesystem;

namespace tevrak {

namespace {

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

std::string upperText(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upper(c);
    return out;
}

// Characters the old file system accepted in names.
bool validNameChar(char c) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 128) return true;
    if (std::isalnum(u)) return true;
    return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

// Splits one path component into an 8.3 key; false when it is no valid name.
// `spelled` keeps the letter case as given, for creating.
bool componentKey(std::string_view comp, std::string* key, std::string* spelled) {
    auto dot = comp.find('.');
    std::string_view name = comp.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view{} : comp.substr(dot + 1);
    if (ext.find('.') != std::string_view::npos) return false;
    // Trailing blanks were padding in the old directory entries.
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    while (!ext.empty() && ext.back() == ' ') ext.remove_suffix(1);
    if (name.empty()) return false;
    for (char c : name)
        if (!validNameChar(c)) return false;
    for (char c : ext)
        if (!validNameChar(c)) return false;
    name = name.substr(0, 8);
    ext = ext.substr(0, 3);
    std::string s(name);
    if (!ext.empty()) {
        s += '.';
        s += ext;
    }
    if (spelled) *spelled = s;
    if (key) *key = upperText(s);
    return true;
}

Failure ioFailure(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return Failure("Disk full");
        case EACCES:
        case EPERM:
        case EROFS: return Failure("Permission denied");
        case ENOENT: return Failure("Path not found");
        case EMFILE:
        case ENFILE: return Failure("Too many files");
        case EISDIR: return Failure("Path/File access error");
        default: return Failure("Device I/O error");
    }
}

}  // namespace

struct DosFileSystem::Parsed {
    fs::path root;
    std::vector<std::string> keys;     // upper-case 8.3 components
    std::vector<std::string> spelled;  // as given, cut to 8.3
};

DosFileSystem::DosFileSystem(std::map<char, fs::path> drives) {
    for (auto& [letter, path] : drives) drives_[upper(letter)] = path;
}

DosFileSystem DosFileSystem::fromEnvironment() {
    std::map<char, fs::path> drives;
    for (char d = 'A'; d <= 'Z'; ++d) {
        std::string var = std::string("TEVRAK_DRIVE_") + d;
        if (const char* v = std::getenv(var.c_str()); v && *v) drives[d] = fs::path(v);
    }
    if (!drives.count('C')) drives['C'] = fs::current_path();
    return DosFileSystem(std::move(drives));
}

bool DosFileSystem::hasDrive(char letter) const {
    auto it = drives_.find(upper(letter));
    if (it == drives_.end()) return false;
    std::error_code ec;
    return fs::is_directory(it->second, ec);
}

bool DosFileSystem::dosNameOf(std::string_view hostName, std::string* key) {
    if (hostName.empty() || hostName.size() > 12) return false;
    if (hostName.find(' ') != std::string_view::npos) return false;
    auto dot = hostName.find('.');
    std::string_view name = hostName.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view{} : hostName.substr(dot + 1);
    if (name.empty() || name.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string_view::npos && ext.empty()) return false;
    std::string k;
    if (!componentKey(hostName, &k, nullptr)) return false;
    if (key) *key = k;
    return true;
}

DosFileSystem::Parsed DosFileSystem::parse(std::string_view dosName, bool allowTrailingSeparator) const {
    Parsed p;
    std::string_view rest = dosName;
    char drive = 'C';
    if (rest.size() >= 2 && rest[1] == ':') {
        if (!std::isalpha(static_cast<unsigned char>(rest[0]))) throw Failure("Bad file name");
        drive = upper(rest[0]);
        rest.remove_prefix(2);
    }
    auto it = drives_.find(drive);
    if (it == drives_.end()) throw Failure("Path not found");
    p.root = it->second;
    if (rest.empty()) {
        if (!allowTrailingSeparator) throw Failure("Bad file name");
        return p;
    }
    bool trailing = rest.back() == '\\' || rest.back() == '/';
    if (trailing && !allowTrailingSeparator) throw Failure("Bad file name");
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = rest.size();
        std::string_view comp = rest.substr(start, end - start);
        start = end + 1;
        if (comp.empty() || comp == ".") continue;
        if (comp == "..") {
            // ".." at a drive's root stays there.
            if (!p.keys.empty()) {
                p.keys.pop_back();
                p.spelled.pop_back();
            }
            continue;
        }
        std::string key, spelled;
        if (!componentKey(comp, &key, &spelled)) throw Failure("Bad file name");
        p.keys.push_back(key);
        p.spelled.push_back(spelled);
    }
    return p;
}

std::optional<fs::path> DosFileSystem::lookup(const fs::path& dir, const std::string& key) const {
    std::error_code ec;
    // The exact spelling first: the common case costs no directory scan.
    fs::path direct = dir / key;
    if (fs::exists(fs::symlink_status(direct, ec))) return direct;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string k;
        if (dosNameOf(it->path().filename().string(), &k) && k == key) return it->path();
    }
    return std::nullopt;
}

std::optional<fs::path> DosFileSystem::find(std::string_view dosName) const {
    Parsed p = parse(dosName, true);
    fs::path cur = p.root;
    std::error_code ec;
    for (std::size_t i = 0; i < p.keys.size(); ++i) {
        if (!fs::is_directory(cur, ec)) return std::nullopt;
        auto next = lookup(cur, p.keys[i]);
        if (!next) return std::nullopt;
        cur = *next;
    }
    if (!fs::exists(cur, ec)) return std::nullopt;
    return cur;
}

fs::path DosFileSystem::resolveExisting(std::string_view dosName) const {
    Parsed p = parse(dosName, true);
    fs::path cur = p.root;
    std::error_code ec;
    if (!fs::is_directory(cur, ec)) throw Failure("Path not found");
    for (std::size_t i = 0; i < p.keys.size(); ++i) {
        auto next = lookup(cur, p.keys[i]);
        bool last = i + 1 == p.keys.size();
        if (!next) throw Failure(last ? "File not found" : "Path not found");
        if (!last && !fs::is_directory(*next, ec)) throw Failure("Path not found");
        cur = *next;
    }
    return cur;
}

fs::path DosFileSystem::resolveForCreate(std::string_view dosName) const {
    Parsed p = parse(dosName, false);
    if (p.keys.empty()) throw Failure("Bad file name");
    fs::path cur = p.root;
    std::error_code ec;
    if (!fs::is_directory(cur, ec)) throw Failure("Path not found");
    for (std::size_t i = 0; i + 1 < p.keys.size(); ++i) {
        auto next = lookup(cur, p.keys[i]);
        if (!next || !fs::is_directory(*next, ec)) throw Failure("Path not found");
        cur = *next;
    }
    if (auto existing = lookup(cur, p.keys.back())) {
        if (fs::is_directory(*existing, ec)) throw Failure("Path/File access error");
        return *existing;
    }
    return cur / p.spelled.back();
}

bool DosFileSystem::isDirectory(std::string_view dosName) const {
    try {
        auto p = find(dosName);
        std::error_code ec;
        return p && fs::is_directory(*p, ec);
    } catch (const Failure&) {
        return false;
    }
}

std::vector<DosEntry> DosFileSystem::list(std::string_view dosDirectory) const {
    fs::path dir = resolveExisting(dosDirectory);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw Failure("Path not found");
    std::vector<DosEntry> out;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string key;
        if (!dosNameOf(it->path().filename().string(), &key)) continue;
        DosEntry e;
        auto dot = key.find('.');
        e.name = key.substr(0, dot);
        e.extension = dot == std::string::npos ? "" : key.substr(dot + 1);
        e.directory = it->is_directory(ec);
        e.host = it->path();
        out.push_back(std::move(e));
    }
    if (ec) throw ioFailure(ec.value());
    std::sort(out.begin(), out.end(), [](const DosEntry& a, const DosEntry& b) {
        if (a.name != b.name) return a.name < b.name;
        return a.extension < b.extension;
    });
    return out;
}

void DosFileSystem::remove(std::string_view dosName) const {
    fs::path p = resolveExisting(dosName);
    if (::unlink(p.c_str()) != 0) throw ioFailure(errno);
}

// ---- RandomFile ----

RandomFile::~RandomFile() {
    if (fd_ >= 0) ::close(fd_);
}

RandomFile::RandomFile(RandomFile&& other) noexcept
    : fd_(other.fd_), recordLength_(other.recordLength_), name_(std::move(other.name_)) {
    other.fd_ = -1;
}

RandomFile& RandomFile::operator=(RandomFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        recordLength_ = other.recordLength_;
        name_ = std::move(other.name_);
        other.fd_ = -1;
    }
    return *this;
}

void RandomFile::open(const DosFileSystem& files, std::string_view dosName, int recordLength) {
    close();
    fs::path host = files.resolveForCreate(dosName);
    int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) throw ioFailure(errno);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Failure("Path/File access error");
    }
    fd_ = fd;
    recordLength_ = recordLength;
    name_ = std::string(dosName);
}

void RandomFile::close() {
    if (fd_ < 0) return;
    ::fsync(fd_);
    ::close(fd_);
    fd_ = -1;
}

std::int64_t RandomFile::lengthBytes() const {
    if (fd_ < 0) throw Failure("Bad file number");
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw ioFailure(errno);
    return st.st_size;
}

std::string RandomFile::readRecord(std::int64_t k) const {
    if (fd_ < 0) throw Failure("Bad file number");
    if (k < 1) throw Failure("Bad record number");
    std::string buf(static_cast<std::size_t>(recordLength_), ' ');
    off_t offset = static_cast<off_t>((k - 1) * recordLength_);
    std::size_t got = 0;
    while (got < buf.size()) {
        ssize_t n = ::pread(fd_, buf.data() + got, buf.size() - got, offset + static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ioFailure(errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return buf;
}

void RandomFile::writeRecord(std::int64_t k, std::string_view data) {
    if (fd_ < 0) throw Failure("Bad file number");
    if (k < 1) throw Failure("Bad record number");
    std::string buf(data.substr(0, static_cast<std::size_t>(recordLength_)));
    buf.resize(static_cast<std::size_t>(recordLength_), ' ');
    off_t offset = static_cast<off_t>((k - 1) * recordLength_);
    // Records skipped over read as blanks, like bytes past the end, not as a hole of zeros.
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw ioFailure(errno);
    if (st.st_size < offset) {
        buf.insert(0, static_cast<std::size_t>(offset - st.st_size), ' ');
        offset = st.st_size;
    }
    // One pwrite of the whole record: a killed program leaves it whole or absent.
    std::size_t done = 0;
    while (done < buf.size()) {
        ssize_t n = ::pwrite(fd_, buf.data() + done, buf.size() - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ioFailure(errno);
        }
        done += static_cast<std::size_t>(n);
    }
}

// ---- TextReader ----

TextReader::~TextReader() { close(); }

void TextReader::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buf_.clear();
    pos_ = 0;
    eof_ = false;
}

void TextReader::open(const DosFileSystem& files, std::string_view dosName) {
    openHost(files.resolveExisting(dosName));
}

void TextReader::openHost(const fs::path& path) {
    close();
    std::error_code ec;
    if (fs::is_directory(path, ec)) throw Failure("Path/File access error");
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw ioFailure(errno);
    fd_ = fd;
}

int TextReader::peek() {
    if (fd_ < 0) throw Failure("Bad file number");
    if (pos_ < buf_.size()) return static_cast<unsigned char>(buf_[pos_]);
    if (eof_) return -1;
    buf_.resize(64 * 1024);
    pos_ = 0;
    for (;;) {
        ssize_t n = ::read(fd_, buf_.data(), buf_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            buf_.clear();
            throw ioFailure(errno);
        }
        buf_.resize(static_cast<std::size_t>(n));
        if (n == 0) {
            eof_ = true;
            return -1;
        }
        return static_cast<unsigned char>(buf_[0]);
    }
}

int TextReader::get() {
    int c = peek();
    if (c >= 0) ++pos_;
    return c;
}

bool TextReader::atEnd() { return peek() < 0; }

std::string TextReader::readItem() {
    while (peek() == ' ') get();
    if (peek() < 0) throw Failure("Input past end of file");
    std::string item;
    for (int c; (c = get()) >= 0;) {
        if (c == ',') return item;
        if (c == '\r' || c == '\n') {
            if (c == '\r' && peek() == '\n') get();
            return item;
        }
        item += static_cast<char>(c);
    }
    return item;
}

std::string TextReader::readLine() {
    if (peek() < 0) throw Failure("Input past end of file");
    std::string line;
    for (int c; (c = get()) >= 0;) {
        if (c == '\n') return line;
        if (c == '\r') {
            if (peek() == '\n') get();
            return line;
        }
        line += static_cast<char>(c);
    }
    return line;
}

void writeTextFile(const DosFileSystem& files, std::string_view dosName, const std::vector<std::string>& lines) {
    fs::path host = files.resolveForCreate(dosName);
    std::string bytes;
    for (const auto& l : lines) {
        bytes += l;
        bytes += "\r\n";
    }
    int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw ioFailure(errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            throw ioFailure(err);
        }
        done += static_cast<std::size_t>(n);
    }
    ::fsync(fd);
    if (::close(fd) != 0) throw ioFailure(errno);
}

}  // namespace tevrak
