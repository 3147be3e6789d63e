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

}  // namespace

DosStamp dos_stamp(std::time_t when) {
    std::tm t{};
    if (!localtime_r(&when, &t)) return when < 0 ? EARLIEST : LATEST;
    return pack(t);
}

DosStamp dos_stamp(const std::tm& local) {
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
