// Implements platform/dos/dos_clock.h, and get_date of console/dos_services.h.
#include "platform/dos/dos_clock.h"

#include "console/dos_services.h"

namespace talliver::dos {

namespace host {

namespace {

constexpr int FIRST_YEAR = 1980;
constexpr int LAST_YEAR = 2107;
constexpr DosStamp EARLIEST{(0 << 9) | (1 << 5) | 1, 0};
constexpr DosStamp LATEST{((LAST_YEAR - FIRST_YEAR) << 9) | (12 << 5) | 31,
                          (23 << 11) | (59 << 5) | 29};

// The one packing of calendar fields (in their ranges) into the words.
DosStamp pack(const std::tm& t) {
    const long year = static_cast<long>(t.tm_year) + 1900;
    if (year < FIRST_YEAR) return EARLIEST;
    if (year > LAST_YEAR) return LATEST;
    DosStamp s;
    s.date =
        static_cast<std::uint16_t>(((year - FIRST_YEAR) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
    s.time = static_cast<std::uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    return s;
}

// Fields that name a moment as they stand (most do: a whole disc of them is
// packed without the cost of normalising each).
bool in_range(const std::tm& t) {
    static constexpr int DAYS[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > DAYS[t.tm_mon]) return false;
    if (t.tm_mon == 1 && t.tm_mday == 29) {
        const long year = static_cast<long>(t.tm_year) + 1900;
        if (year % 4 != 0 || (year % 100 == 0 && year % 400 != 0)) return false;
    }
    return t.tm_hour >= 0 && t.tm_hour <= 23 && t.tm_min >= 0 && t.tm_min <= 59 && t.tm_sec >= 0 &&
           t.tm_sec <= 59;
}

}  // namespace

DosStamp dos_stamp(std::time_t when) {
    std::tm t{};
    if (!localtime_r(&when, &t)) return when < 0 ? EARLIEST : LATEST;
    return pack(t);
}

DosStamp dos_stamp(const std::tm& local) {
    if (in_range(local)) return pack(local);
    // Calendar arithmetic only: timegm and gmtime_r apply no zone.
    std::tm fields = local;
    fields.tm_isdst = 0;
    const std::time_t flat = timegm(&fields);
    std::tm t{};
    if (!gmtime_r(&flat, &t)) return local.tm_year < FIRST_YEAR - 1900 ? EARLIEST : LATEST;
    return pack(t);
}

}  // namespace host

DosDate get_date() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    const int year = t.tm_year + 1900;
    // The system date of DOS runs from 1980 to 2099.
    if (year < 1980) return {1980, 1, 1};
    if (year > 2099) return {2099, 12, 31};
    return {year, t.tm_mon + 1, t.tm_mday};
}

}  // namespace talliver::dos
