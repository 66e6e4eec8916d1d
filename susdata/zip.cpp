/*
 * Streams a zip archive into a Sink front to back, without going back to change earlier bytes. For
 * each member, begin puts a local header, write gathers and compresses the bytes, and end puts the
 * checksum and sizes that were unknown at the start; finish then lists the members in the central
 * directory. The calls must come as begin, write as often as needed, end, member by member, with
 * finish once at the very end.
 */
#include "susdata/zip.h"

#include "tevrak/platform/errors.h"

namespace susdata {
namespace {

void le16(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

void le32(std::string& s, std::uint32_t v) {
    le16(s, v & 0xFFFF);
    le16(s, v >> 16);
}

// 1980-01-01 00:00, the earliest a zip can say: the same bytes every run.
constexpr std::uint32_t dosTime = 0, dosDate = (0 << 9) | (1 << 5) | 1;
// Sizes and CRC follow the data (bit 3); names are UTF-8 (bit 11).
constexpr std::uint32_t flags = (1 << 3) | (1 << 11);

}  // namespace

ZipWriter::ZipWriter(Sink& out, std::string name) : out_(out), name_(std::move(name)) {}

ZipWriter::~ZipWriter() {
    if (open_) deflateEnd(&z_);
}

// The size and offset fields hold 32 bits, so a count above 4294967295 throws instead of losing
// its high bits.
std::uint32_t ZipWriter::fits(std::uint64_t n) const {
    if (n > 0xFFFFFFFFu) throw tevrak::Failure(name_ + ": a workbook of more than 4 GiB cannot be written");
    return static_cast<std::uint32_t>(n);
}

void ZipWriter::put(std::string_view bytes) {
    out_.write(bytes);
    offset_ += bytes.size();
}

void ZipWriter::begin(const std::string& member) {
    std::string h;
    le32(h, 0x04034b50);
    le16(h, 20);
    le16(h, flags);
    le16(h, 8);  // deflated
    le16(h, dosTime);
    le16(h, dosDate);
    le32(h, 0);
    le32(h, 0);
    le32(h, 0);
    le16(h, static_cast<std::uint32_t>(member.size()));
    le16(h, 0);
    h += member;
    // The offset is taken before the header is put, since the directory must point at the header;
    // start_ is taken after it, so that the compressed size leaves the header out.
    entries_.push_back({member, 0, 0, 0, fits(offset_)});
    put(h);
    start_ = offset_;
    // Negative window bits make zlib write a raw deflate stream without its own header and
    // trailer, as a zip member needs.
    if (deflateInit2(&z_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw tevrak::Failure(name_ + ": the compression cannot start");
    // Set only once zlib holds its state, so that the destructor frees it just when a member was
    // left unfinished.
    open_ = true;
    crc_ = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    size_ = 0;
}

void ZipWriter::deflateAll(int flush) {
    buf_.resize(1 << 16);
    z_.next_in = reinterpret_cast<Bytef*>(pending_.data());
    z_.avail_in = static_cast<uInt>(pending_.size());
    int rc;
    do {
        z_.next_out = reinterpret_cast<Bytef*>(buf_.data());
        z_.avail_out = static_cast<uInt>(buf_.size());
        rc = deflate(&z_, flush);
        // Z_BUF_ERROR is let through: when the output exactly fills buf_, the loop calls once more
        // and zlib may have nothing left to do.
        if (rc == Z_STREAM_ERROR) throw tevrak::Failure(name_ + ": the compression failed");
        put(std::string_view(buf_.data(), buf_.size() - z_.avail_out));
    } while (z_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    pending_.clear();
}

void ZipWriter::write(std::string_view bytes) {
    crc_ = static_cast<std::uint32_t>(crc32(crc_, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    size_ += bytes.size();
    pending_.append(bytes);
    if (pending_.size() >= (1 << 16)) deflateAll(Z_NO_FLUSH);
}

void ZipWriter::end() {
    deflateAll(Z_FINISH);
    deflateEnd(&z_);
    open_ = false;
    Entry& e = entries_.back();
    e.crc = crc_;
    e.compressed = fits(offset_ - start_);
    e.size = fits(size_);
    std::string d;
    le32(d, 0x08074b50);
    le32(d, e.crc);
    le32(d, e.compressed);
    le32(d, e.size);
    put(d);
}

void ZipWriter::finish() {
    // Taken before the directory is put, so it is the position where the directory begins.
    const std::uint32_t start = fits(offset_);
    std::string dir;
    for (const Entry& e : entries_) {
        le32(dir, 0x02014b50);
        le16(dir, 20);
        le16(dir, 20);
        le16(dir, flags);
        le16(dir, 8);
        le16(dir, dosTime);
        le16(dir, dosDate);
        le32(dir, e.crc);
        le32(dir, e.compressed);
        le32(dir, e.size);
        le16(dir, static_cast<std::uint32_t>(e.name.size()));
        le16(dir, 0);
        le16(dir, 0);
        le16(dir, 0);
        le16(dir, 0);
        le32(dir, 0);
        le32(dir, e.offset);
        dir += e.name;
    }
    if (entries_.size() > 0xFFFF) throw tevrak::Failure(name_ + ": a workbook of more than 65535 parts cannot be written");
    std::string end;
    le32(end, 0x06054b50);
    le16(end, 0);
    le16(end, 0);
    le16(end, static_cast<std::uint32_t>(entries_.size()));
    le16(end, static_cast<std::uint32_t>(entries_.size()));
    le32(end, fits(dir.size()));
    le32(end, start);
    le16(end, 0);
    put(dir);
    put(end);
}

}  // namespace susdata
