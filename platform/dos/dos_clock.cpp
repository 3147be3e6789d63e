// Implements platform/dos/dos_clock.h, and get_date of console/dos_services.h.
#include "platform/dos/dos_clock.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>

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

constexpr std::int64_t DAY = 86400;
// The days (UTC) whose times can show as a date the words hold, with a day
// to spare on each side for the zone's offset: 1980-01-01 is day 3652 of
// the host's count, 2107-12-31 day 50402.
constexpr std::int64_t FIRST_DAY = 3652 - 2;
constexpr std::int64_t LAST_DAY = 50402 + 2;
// What a day is known as, beside the zone generation it was found in:
// times to be asked of the system one by one, or the offset (biased to
// stay clear of that mark and of 0, an unknown day).
constexpr std::uint32_t ASK = 1;
constexpr std::int64_t OFFSET_BIAS = std::int64_t{1} << 20;

std::atomic<std::uint64_t> days_known[LAST_DAY - FIRST_DAY + 1];
// 0 until a zone was checked, when nothing is known.
std::atomic<std::uint32_t> zone_generation{0};

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// The calendar fields of a count of seconds from 1970 with no zone applied
// (the proleptic Gregorian calendar, as gmtime counts).
std::tm fields_at(std::int64_t seconds) {
    const std::int64_t days = floor_div(seconds, DAY);
    const std::int64_t in_day = seconds - days * DAY;
    const std::int64_t z = days + 719468;
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t of_era = z - era * 146097;
    const std::int64_t year_of_era =
        (of_era - of_era / 1460 + of_era / 36524 - of_era / 146096) / 365;
    const std::int64_t of_year = of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t shifted_month = (5 * of_year + 2) / 153;  // March is 0
    const std::int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    std::tm t{};
    t.tm_year = static_cast<int>(year_of_era + era * 400 + (month <= 2) - 1900);
    t.tm_mon = static_cast<int>(month - 1);
    t.tm_mday = static_cast<int>(of_year - (153 * shifted_month + 2) / 5 + 1);
    t.tm_hour = static_cast<int>(in_day / 3600);
    t.tm_min = static_cast<int>(in_day / 60 % 60);
    t.tm_sec = static_cast<int>(in_day % 60);
    return t;
}

bool same_fields(const std::tm& a, const std::tm& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
           a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

// The zone's offset through the whole day, when the system gives the same
// offset at its first and its last second and both show as that offset
// counts them. No zone of the time zone database changes its offset twice
// within a day to come back to where it was, so a day that passes is one
// offset throughout.
std::uint32_t day_offset(std::int64_t day) {
    const std::time_t first = static_cast<std::time_t>(day * DAY);
    const std::time_t last = first + (DAY - 1);
    std::tm at_first{}, at_last{};
    if (!localtime_r(&first, &at_first) || !localtime_r(&last, &at_last)) return ASK;
    const long offset = at_first.tm_gmtoff;
    if (at_last.tm_gmtoff != offset || offset <= -OFFSET_BIAS / 2 || offset >= OFFSET_BIAS / 2)
        return ASK;
    if (!same_fields(fields_at(first + offset), at_first) ||
        !same_fields(fields_at(last + offset), at_last))
        return ASK;
    return static_cast<std::uint32_t>(offset + OFFSET_BIAS);
}

// What decides the zone localtime_r applies: TZ as it stands, and what the
// last reading of it set.
struct Zone {
    bool has_tz = false;
    std::string tz;
    const char* names[2] = {nullptr, nullptr};
    long west = 0;
    int daylight = 0;
    bool operator==(const Zone&) const = default;
};

Zone current_zone() {
    Zone z;
    if (const char* tz = std::getenv("TZ")) {
        z.has_tz = true;
        z.tz = tz;
    }
    z.names[0] = ::tzname[0];
    z.names[1] = ::tzname[1];
    z.west = ::timezone;
    z.daylight = ::daylight;
    return z;
}

std::mutex zone_mutex;
Zone zone_known;

}  // namespace

DosStamp dos_stamp(std::time_t when) {
    std::tm t{};
    if (!localtime_r(&when, &t)) return when < 0 ? EARLIEST : LATEST;
    return pack(t);
}

void check_local_zone(bool forget) {
    Zone now = current_zone();
    std::lock_guard lock(zone_mutex);
    if (!forget && zone_generation.load(std::memory_order_relaxed) != 0 && now == zone_known)
        return;
    zone_known = std::move(now);
    // A new generation leaves every day unknown; 0 stays "never checked".
    std::uint32_t next = zone_generation.load(std::memory_order_relaxed) + 1;
    if (next == 0) next = 1;
    zone_generation.store(next, std::memory_order_release);
}

DosStamp dos_stamp_by_day(std::time_t when) {
    const std::uint32_t generation = zone_generation.load(std::memory_order_acquire);
    const std::int64_t day = floor_div(static_cast<std::int64_t>(when), DAY);
    if (generation == 0 || day < FIRST_DAY || day > LAST_DAY) return dos_stamp(when);
    std::atomic<std::uint64_t>& slot = days_known[day - FIRST_DAY];
    std::uint64_t known = slot.load(std::memory_order_relaxed);
    if (known >> 32 != generation) {
        known = std::uint64_t{generation} << 32 | day_offset(day);
        slot.store(known, std::memory_order_relaxed);
    }
    const auto low = static_cast<std::uint32_t>(known);
    if (low == ASK) return dos_stamp(when);
    return pack(fields_at(static_cast<std::int64_t>(when) + (std::int64_t{low} - OFFSET_BIAS)));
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
