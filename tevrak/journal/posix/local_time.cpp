/*
 * Takes one reading of the system clock and splits it into local fields, milliseconds and UTC
 * offset.
 */
#include <time.h>

#include "tevrak/journal/journal_writer.h"

namespace tevrak::journal {

LocalTime hostLocalTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    LocalTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
    // Seconds east of UTC, daylight saving included: 3600 gives 60.
    t.offsetMinutes = static_cast<int>(local.tm_gmtoff / 60);
    return t;
}

}  // namespace tevrak::journal
