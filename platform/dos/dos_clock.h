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

// The same words as dos_stamp(when), for the many times a listing of a host
// directory holds: the zone's offset is asked of the system once for each
// day (UTC) those times fall on, not for each time, and the local fields are
// counted from it. A day whose offset changes (a switch to or from summer
// time), or whose fields the offset does not give (a zone that counts leap
// seconds), is asked for each time as before. Safe from several threads.
DosStamp dos_stamp_by_day(std::time_t when);
// Before a run of dos_stamp_by_day (each listing): the days known are
// dropped when TZ has been changed since, and at the start of a walk of a
// disk (forget), which is where a zone the system changed is taken up.
void check_local_zone(bool forget = false);

// The same words for a date and time already in the zone they are to show
// (a time a medium records as local time, taken as it stands). Fields out of
// their ranges (month 13, second 61) roll over into the next ones, as
// timegm counts them.
DosStamp dos_stamp(const std::tm& local);

}  // namespace talliver::dos::host
