#pragma once
// dorel.SAV: instrument settings, one 50-byte text record per value.
#include <string>
#include <string_view>

namespace tevrak::link {

// One record: the value as a number text in bytes 1-25, a comment in bytes
// 26-48, CR LF in 49-50.
struct SettingRecord {
    static constexpr int length = 50;
    static constexpr int commentColumn = 26;
    static constexpr int commentLength = 23;

    float value = 0.0f;
    std::string comment;

    // The 50 bytes as they are stored.
    std::string text() const;
    // The number at the start of a record: leading blanks skipped, ending at
    // a blank, a comma or the line end; 0 when there is none.
    static float valueOf(std::string_view recordText);
    // Whether the record starts with a number at all (valueOf gives 0
    // either way).
    static bool holdsNumber(std::string_view recordText);
    // The text item after that number (up to a comma or the line end), as
    // the proof that a settings file is there; false when the record holds
    // nothing at all.
    static bool readNumberAndItem(std::string_view recordText, float* value, std::string* item);
};

}  // namespace tevrak::link
