#pragma once
// A fixed-record layout written once: its fields in order, each a name, a
// width and the member of the record type that holds its text. Offsets
// are the sums of the widths before; the reader, the writer and the
// record length all come from the one list.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "tevrak/console/text_field.h"

namespace tevrak::records {

inline constexpr std::string_view lineEnd = "\r\n";

template <class Record>
struct Field {
    std::string_view name;
    std::size_t width;
    std::string Record::*member;
};

template <class Record, std::size_t N>
struct RecordLayout {
    std::array<Field<Record>, N> fields;

    // Every field named, of some width and bound to a member: a count
    // raised without its row leaves a null member that would crash the
    // first read, so each layout asserts this where it is defined.
    constexpr bool complete() const {
        for (const auto& f : fields)
            if (f.name.empty() || f.width == 0 || f.member == nullptr) return false;
        return true;
    }

    // Bytes of the fields, without the line end.
    constexpr std::size_t textLength() const {
        std::size_t n = 0;
        for (const auto& f : fields) n += f.width;
        return n;
    }
    // Bytes of a record: the fields and CR LF.
    constexpr std::size_t length() const { return textLength() + lineEnd.size(); }
    // The width of the field held in `member` (0 for no field of the layout).
    constexpr std::size_t width(std::string Record::*member) const {
        for (const auto& f : fields)
            if (f.member == member) return f.width;
        return 0;
    }
    // Where the field held in `member` starts, counted from 0.
    constexpr std::size_t offset(std::string Record::*member) const {
        std::size_t at = 0;
        for (const auto& f : fields) {
            if (f.member == member) return at;
            at += f.width;
        }
        return at;
    }

    // The record whose fields hold their own names: a file's caption line.
    Record captions() const {
        Record r;
        for (const auto& f : fields) r.*f.member = fixedField(f.name, f.width);
        return r;
    }

    // The fields of a stored record, each of its width; bytes missing at
    // the end of a short record read as blanks.
    Record read(std::string_view bytes) const {
        Record r;
        std::size_t at = 0;
        for (const auto& f : fields) {
            r.*f.member = fixedField(at < bytes.size() ? bytes.substr(at, f.width) : std::string_view{}, f.width);
            at += f.width;
        }
        return r;
    }
    // The field texts, each cut or filled with blanks to its width.
    std::string text(const Record& r) const {
        std::string out;
        out.reserve(length());
        for (const auto& f : fields) out += fixedField(r.*f.member, f.width);
        return out;
    }
    // The whole record: the field texts and CR LF.
    std::string bytes(const Record& r) const { return text(r) + std::string(lineEnd); }
};

}  // namespace tevrak::records
