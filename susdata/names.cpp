/*
 * Keeps names in one buffer and finds them through a table of offsets into it. Offsets stay good
 * as the slots grow, since rehash walks the buffer and enters the same ones again; a view from
 * text() may not outlast a tryEmplace that adds a name.
 */
#include "susdata/names.h"

#include <algorithm>
#include <functional>

#include "tevrak/platform/errors.h"

namespace susdata {

namespace {
// The product's high half maps a hash onto the slots without a division.
__extension__ typedef unsigned __int128 Wide;
}  // namespace

// A hash of 2^63 lands halfway, in slot 32 of 64.
std::size_t NameTable::slotOf(std::size_t hash) const {
    return static_cast<std::size_t>((static_cast<Wide>(hash) * slots_.size()) >> 64);
}

// 100 names ask for 100 * 10 / 7 + 1 = 143 slots.
void NameTable::reserve(std::size_t names, std::size_t bytes) {
    text_.reserve(bytes + names * (2 + payload_));
    if (names * 10 / 7 + 1 > slots_.size()) rehash(names * 10 / 7 + 1);
}

// A length of 200 is stored as C8 01, read as 72 + (1 << 7).
std::string_view NameTable::text(std::uint32_t at) const {
    std::size_t i = at, length = 0;
    for (int shift = 0;; shift += 7) {
        const auto b = static_cast<unsigned char>(text_[i++]);
        length |= static_cast<std::size_t>(b & 0x7F) << shift;
        if (b < 0x80) break;
    }
    return {text_.data() + i, length};
}

void NameTable::rehash(std::size_t slots) {
    slots_.assign(std::max<std::size_t>(slots, 64), none);
    for (std::uint32_t at = 0; at != end(); at = next(at)) {
        std::size_t i = slotOf(std::hash<std::string_view>{}(text(at)));
        while (slots_[i] != none) i = i + 1 == slots_.size() ? 0 : i + 1;
        slots_[i] = at;
    }
}

std::pair<std::uint32_t, bool> NameTable::tryEmplace(std::string_view name) {
    // Growing comes before the search, so the free slot found is still right below. A new table
    // has no slots, and 10 > 0 makes the first 64.
    if ((count_ + 1) * 10 > slots_.size() * 7) rehash(slots_.size() * 2);
    std::size_t i = slotOf(std::hash<std::string_view>{}(name));
    for (; slots_[i] != none; i = i + 1 == slots_.size() ? 0 : i + 1)
        if (text(slots_[i]) == name) return {slots_[i], false};
    // Where a name is must fit in the 4 bytes a slot has.
    if (text_.size() + name.size() + 8 + payload_ >= none)
        throw tevrak::Failure("more than 4 GiB of names: more than susdata keeps in one run");
    const auto at = static_cast<std::uint32_t>(text_.size());
    for (std::size_t n = name.size();; n >>= 7) {
        text_.push_back(static_cast<char>((n & 0x7F) | (n >= 0x80 ? 0x80 : 0)));
        if (n < 0x80) break;
    }
    text_.insert(text_.end(), name.begin(), name.end());
    text_.insert(text_.end(), payload_, '\0');
    slots_[i] = at;
    ++count_;
    return {at, true};
}

void NameTable::clear() {
    // A table grown for one large file shrinks for the small ones after it.
    const std::size_t slots = std::min(slots_.size(), std::max<std::size_t>(64, count_ * 10 / 7 + 1));
    // count_ sized the slots above, so it is zeroed only now.
    text_.clear();
    count_ = 0;
    slots_.assign(slots, none);
}

}  // namespace susdata
