#pragma once
// The words of a bulk data block as a QMB-5 family bridge sends them after
// "** BULK": a range word, then samples + sampleOffset, two bytes each, low
// byte first, read as signed 16-bit integers.
#include <cstdint>

namespace tevrak::link::blockWord {

inline constexpr int halfLength = 200;  // n: a block holds 2n data words
inline constexpr int gap = 400;         // m, the gap parameter of the fits
inline constexpr int sampleOffset = 8192;
inline constexpr std::int16_t endMarker = 32767;
inline constexpr std::int16_t withoutRange = -32768;
inline constexpr std::int16_t positionError = 32222;

}  // namespace tevrak::link::blockWord
