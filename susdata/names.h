#pragma once
// Names kept once each, packed one after another into one buffer with a
// few bytes of their own beside them: a million specimens' names cost
// their bytes and a little more, not a string and a node each.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace susdata {

class NameTable {
public:
    // Each name has `payload` bytes beside it, zero when it is new.
    explicit NameTable(std::size_t payload = 0) : payload_(payload) {}
    // Room for `names` names of `bytes` bytes in all, made at once.
    void reserve(std::size_t names, std::size_t bytes);
    // Where the entry of `name` is, made when it is new; whether it is.
    std::pair<std::uint32_t, bool> tryEmplace(std::string_view name);
    std::string_view text(std::uint32_t at) const;
    template <typename T>
    T get(std::uint32_t at) const {
        static_assert(std::is_trivially_copyable_v<T>);
        T t;
        std::memcpy(&t, payloadAt(at), sizeof t);
        return t;
    }
    template <typename T>
    void set(std::uint32_t at, const T& t) {
        static_assert(std::is_trivially_copyable_v<T>);
        std::memcpy(const_cast<char*>(payloadAt(at)), &t, sizeof t);
    }
    std::size_t size() const { return count_; }
    // The entries in the order they were made: for (at = 0; at != end(); at = next(at)).
    std::uint32_t end() const { return static_cast<std::uint32_t>(text_.size()); }
    std::uint32_t next(std::uint32_t at) const { return static_cast<std::uint32_t>(payloadAt(at) - text_.data() + payload_); }
    // Forgets the names; the storage stays for the next ones.
    void clear();

private:
    static constexpr std::uint32_t none = 0xFFFFFFFF;
    const char* payloadAt(std::uint32_t at) const {
        const std::string_view t = text(at);
        return t.data() + t.size();
    }
    std::size_t slotOf(std::size_t hash) const;
    void rehash(std::size_t slots);
    std::size_t payload_;
    std::vector<char> text_;             // each name: its length (7 bits a byte, low first), its bytes, its payload
    std::vector<std::uint32_t> slots_;   // open addressing, at most 7/10 full
    std::size_t count_ = 0;
};

}  // namespace susdata
