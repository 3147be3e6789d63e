#pragma once
// Host times as DOS date and time words, in local time.

#include <cstdint>
#include <ctime>

namespace talliver::dos::host {

struct DosStamp {
    std::uint16_t date = 0;  // (year - 1980) << 9 | month << 5 | day
    std::uint16_t time = 0;  // hours << 11 | minutes << 5 | seconds / 2
};

// Times before 1980 give 1 January 1980 00:00:00; times after 2107, 31
// December 2107 23:59:58: the words hold nothing outside those years.
DosStamp dos_stamp(std::time_t when);

// The same words for a date and time already in the zone they are to show
// (a time a medium records as local time, taken as it stands). Fields out of
// their ranges (month 13, second 61) roll over into the next ones, as
// timegm counts them.
DosStamp dos_stamp(const std::tm& local);

}  // namespace talliver::dos::host
