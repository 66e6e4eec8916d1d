/*
 * Reads files of fixed-length records (.SUS, .SU1, .SU3) and turns each specimen record into a
 * Row. The constructor opens the file, takes over a spare buffer and consumes the header, so
 * callers just repeat next() until it returns false. Each call cuts records from the buffer,
 * checks their bytes, then parses the fields; a record that fails either step is reported on the
 * warnings stream, counted and passed over. Record bytes are views into the buffer and hold only
 * until the next record is fetched.
 */
#include "susdata/records.h"

#include <cstring>
#include <filesystem>

#include "tevrak/records/data_records.h"
#include "tevrak/platform/cp437.h"
#include "susdata/input_host.h"
#include "susdata/numbers.h"
#include "tevrak/platform/errors.h"

namespace susdata {
namespace {

// Bytes read at a time: large reads into a buffer that does not grow,
// below glibc's threshold for a mapping of its own.
constexpr std::size_t readSize = 1 << 16;

// The buffer of the file last closed, for the next one. A workbook reads
// each file twice: a fresh buffer for every one left the heap fragmented
// between the spreadsheet library's allocations, over 100 KB a sheet.
thread_local std::vector<char> spareBuffer;

// Only spaces are cut, so a field of nothing but blanks gives an empty string.
std::string withoutTrailingBlanks(std::string_view s) {
    const std::size_t end = s.find_last_not_of(' ');
    return tevrak::utf8FromCp437(s.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

// The same into `out`, reusing its storage; ASCII needs no conversion.
void assignWithoutTrailingBlanks(std::string& out, std::string_view s) {
    std::size_t end = s.size();
    while (end > 0 && s[end - 1] == ' ') --end;
    s = s.substr(0, end);
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) {
            // One byte from 0x80 up sends the whole field through the conversion, not just the
            // rest of it.
            out = tevrak::utf8FromCp437(s);
            return;
        }
    out.assign(s);
}

std::string inQuotes(std::string_view field) { return "\"" + withoutTrailingBlanks(field) + "\""; }

// A .SUS number field: the marker, or a number.
bool susNumber(const char* what, std::string_view field, std::optional<float>& value, std::string& why) {
    // A value that is not given is no error: it is left empty and the record stays good.
    if (tevrak::records::isNotGiven(field)) {
        value.reset();
        return true;
    }
    value = readNumberField(field);
    if (!value) why = std::string("the ") + what + " " + inQuotes(field) + " is no number";
    return value.has_value();
}

// Unlike susNumber, this has no case for a marker: a field that does not parse rejects the record,
// and `value` keeps what it had.
bool number(const char* what, const std::string& field, float& value, std::string& why) {
    const std::optional<float> v = readNumberField(field);
    if (!v) {
        why = std::string("the ") + what + " " + inQuotes(field) + " is no number";
        return false;
    }
    value = *v;
    return true;
}

// Compares the whole two-character field, letter and blank, so "B" alone or "b " is refused.
bool quantity(const std::string& t, bool& bulk, std::string& why) {
    if (t == "B " || t == "M ") {
        bulk = t[0] == 'B';
        return true;
    }
    why = "the type " + inQuotes(t) + " is neither B nor M";
    return false;
}

// What makes bytes no record of `length`, or empty.
std::string damage(std::string_view bytes, std::size_t length) {
    // The length comes first: the checks below index up to `length`.
    if (bytes.size() < length) {
        return "short (" + std::to_string(bytes.size()) + " of " + std::to_string(length) + " bytes)";
    }
    if (bytes.substr(length - 2) != "\r\n") return "it does not end in CR LF";
    // Eight bytes at a time: a byte below 32 or one of 127 sets its high bit.
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    std::uint64_t found = 0;
    std::size_t i = 0;
    // CR and LF are control bytes themselves, so the scan stops before them.
    const std::size_t text = length - 2;
    for (; i + 8 <= text; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, bytes.data() + i, 8);
        const std::uint64_t del = w ^ (ones * 127);
        // A tab (9) less 32 wraps to 0xE9, high bit set; 'A' (65) gives 33, not set. `~w` drops
        // bytes from 0x80 up, which are CP437 letters. A borrow can mark a neighbour wrongly, but
        // only next to a byte already found, so the yes or no stays right.
        found |= ((w - ones * 32) & ~w & highs) | ((del - ones) & ~del & highs);
    }
    // The last bytes, fewer than eight, one by one.
    for (; i < text; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        found |= b < 32 || b == 127;
    }
    return found ? "it holds control bytes" : std::string();
}

}  // namespace

std::string upperAscii(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Only the last extension counts, in either case: "a.su1" is su1, "a.su1.txt" is none.
std::optional<Kind> kindOfName(const std::string& name) {
    const std::string ext = upperAscii(std::filesystem::path(name).extension().string());
    if (ext == ".SUS") return Kind::sus;
    if (ext == ".SU1") return Kind::su1;
    if (ext == ".SU3") return Kind::su3;
    return std::nullopt;
}

const char* extensionOf(Kind kind) {
    switch (kind) {
        case Kind::sus: return ".SUS";
        case Kind::su1: return ".SU1";
        case Kind::su3: return ".SU3";
    }
    return "";
}

int recordLengthOf(Kind kind) {
    switch (kind) {
        case Kind::sus: return tevrak::records::susRecordLength;
        case Kind::su1: return tevrak::records::su1RecordLength;
        case Kind::su3: return tevrak::records::su3RecordLength;
    }
    return 0;
}

void checkReadable(const std::string& name) { host::openInput(name); }

DataFile::DataFile(std::string name, Kind kind, std::ostream& warnings)
    : name_(std::move(name)), kind_(kind), warnings_(warnings), length_(static_cast<std::size_t>(recordLengthOf(kind))) {
    fd_ = host::openInput(name_);
    // With a second file open at the same time the spare is already taken, and the resize
    // allocates afresh.
    buf_.swap(spareBuffer);
    buf_.resize(readSize);
    readHeader();
}

DataFile::~DataFile() {
    // One spare is kept; if there is one already, this buffer is freed with the object.
    if (spareBuffer.empty()) spareBuffer.swap(buf_);
}

bool DataFile::nextBytes(std::string_view& bytes) {
    // Loops because a read may bring less than a record. If records had 100 bytes, a full buffer
    // of 65536 would give 655 in place, and the 36 bytes left would move to the front before the
    // next read.
    while (end_ - pos_ < length_ && !eof_) {
        if (pos_ > 0) {
            std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
            end_ -= pos_;
            pos_ = 0;
        }
        const std::size_t n = host::readInput(fd_, buf_.data() + end_, buf_.size() - end_, name_);
        if (n == 0) eof_ = true;
        end_ += n;
    }
    if (pos_ == end_) return false;
    // At the end of the file this may be less than a record; damage() then reports it as short.
    const std::size_t take = std::min(length_, end_ - pos_);
    bytes = std::string_view(buf_.data() + pos_, take);
    pos_ += take;
    // The header counts too, so warnings number records from the start of the file.
    ++record_;
    return true;
}

void DataFile::warn(std::int64_t record, const std::string& why) {
    ++skipped_;
    warnings_ << "susdata: " << name_ << ", record " << record << ": " << why << "; skipped\n";
}

void DataFile::readHeader() {
    std::string_view bytes;
    if (!nextBytes(bytes)) return;  // an empty file has no records at all
    std::string why = damage(bytes, length_);
    if (why.empty() && kind_ == Kind::sus) {
        const tevrak::records::SusHeaderRecord header = tevrak::records::SusHeaderRecord::fromBytes(bytes);
        nominalVolume_ = readNumberField(header.volume);
        if (!nominalVolume_) why = "the nominal volume " + inQuotes(header.volume) + " is no number";
    }
    // A bad header is only a warning: the specimens after it are still read.
    if (!why.empty()) warn(record_, "the header: " + why);
}

bool DataFile::readSpecimen(std::string_view bytes, Row& row, std::string& why) const {
    if (kind_ == Kind::sus) {
        // The fields of the layout, read in place: a .SUS file may hold a
        // million records.
        using R = tevrak::records::SusSpecimenRecord;
        constexpr auto& layout = tevrak::records::susSpecimenLayout;
        auto field = [&](std::string R::*member) { return bytes.substr(layout.offset(member), layout.width(member)); };
        assignWithoutTrailingBlanks(row.specimen, field(&R::name));
        // The && chain stops at the first bad field, which is the one `why` names; the row is then
        // partly filled.
        return susNumber("mass", field(&R::mass), row.mass, why) && susNumber("volume", field(&R::volume), row.volume, why) &&
               susNumber("total", field(&R::total), row.total, why) &&
               susNumber("bulk susceptibility", field(&R::bulk), row.bulk, why) &&
               susNumber("mass susceptibility", field(&R::massSusceptibility), row.massSusceptibility, why);
    }
    if (kind_ == Kind::su1) {
        const tevrak::records::SpecimenRecord1 r = tevrak::records::SpecimenRecord1::fromBytes(bytes);
        row.specimen = withoutTrailingBlanks(r.specimen);
        row.state = withoutTrailingBlanks(r.state);
        // Only susc[0] is set here; the other three are for .SU3, where susc[0] is the mean.
        return quantity(r.t, row.bulkQuantity, why) && number("V/M", r.vm, row.volumeOrMass, why) &&
               number("susceptibility", r.susc, row.susc[0], why);
    }
    const tevrak::records::SpecimenRecord3 r = tevrak::records::SpecimenRecord3::fromBytes(bytes);
    row.specimen = withoutTrailingBlanks(r.specimen);
    row.state = withoutTrailingBlanks(r.state);
    return quantity(r.t, row.bulkQuantity, why) && number("V/M", r.vm, row.volumeOrMass, why) &&
           number("mean", r.mean, row.susc[0], why) && number("Susc1", r.susc1, row.susc[1], why) &&
           number("Susc2", r.susc2, row.susc[2], why) && number("Susc3", r.susc3, row.susc[3], why);
}

// `row` is meaningful only after true: a skipped record may have left fields in it.
bool DataFile::next(Row& row) {
    std::string_view bytes;
    while (nextBytes(bytes)) {
        std::string why = damage(bytes, length_);
        if (why.empty() && readSpecimen(bytes, row, why)) {
            row.record = record_;
            return true;
        }
        warn(record_, why);
    }
    return false;
}

}  // namespace susdata
