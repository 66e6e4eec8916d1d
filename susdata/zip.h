#pragma once
// A zip archive written as it goes, each member deflated: what a workbook
// is made of. Members of up to 4 GiB, and archives as large (no Zip64).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "susdata/output.h"

namespace susdata {

class ZipWriter {
public:
    // `name` for messages.
    ZipWriter(Sink& out, std::string name);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    void begin(const std::string& member);
    void write(std::string_view bytes);
    void end();
    // The central directory; the archive is complete.
    void finish();

private:
    struct Entry {
        std::string name;
        std::uint32_t crc, compressed, size, offset;
    };
    void put(std::string_view bytes);
    void deflateAll(int flush);
    std::uint32_t fits(std::uint64_t n) const;

    Sink& out_;
    std::string name_;
    std::uint64_t offset_ = 0;
    std::vector<Entry> entries_;
    z_stream z_{};
    bool open_ = false;
    std::uint32_t crc_ = 0;
    std::uint64_t size_ = 0, start_ = 0;
    std::string pending_, buf_;
};

}  // namespace susdata
