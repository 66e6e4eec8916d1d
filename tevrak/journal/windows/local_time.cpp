/*
 * Reads UTC once, converts that same reading to local time and subtracts the two for the offset.
 */
#include <windows.h>

#include <cstdint>

#include "tevrak/journal/journal_writer.h"

namespace tevrak::journal {

namespace {

// As single 64-bit counts, two times subtract correctly even across midnight or a year's end.
std::int64_t ticksOf(const SYSTEMTIME& t) {
    FILETIME f{};
    SystemTimeToFileTime(&t, &f);
    return (static_cast<std::int64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
}

}  // namespace

LocalTime hostLocalTime() {
    SYSTEMTIME utc{}, local{};
    GetSystemTime(&utc);
    // When the conversion fails, the fields hold UTC and the offset comes out 0.
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
    LocalTime t;
    t.year = local.wYear;
    t.month = local.wMonth;
    t.day = local.wDay;
    t.hour = local.wHour;
    t.minute = local.wMinute;
    t.second = local.wSecond;
    t.millisecond = local.wMilliseconds;
    // 100 ns ticks; the zones' offsets are whole minutes.
    t.offsetMinutes = static_cast<int>((ticksOf(local) - ticksOf(utc)) / 600000000LL);
    return t;
}

}  // namespace tevrak::journal
