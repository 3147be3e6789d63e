// Implements platform/dos/dos_clock.h, and get_date of console/dos_services.h.
#include "platform/dos/dos_clock.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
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
// Days are known in blocks: a block holds up to three offsets and, for
// each of its days, which of them it has, that its times are asked of the
// system one by one (ASK), or nothing yet (UNKNOWN). A day is learnt when a
// time first falls on it. The whole table is some 50 KB, which stays in the
// cache between a tree's stats; a word a day, 370 KB, did not.
constexpr std::int64_t BLOCK_DAYS = 512;
constexpr std::size_t BLOCKS = (LAST_DAY - FIRST_DAY) / BLOCK_DAYS + 1;
constexpr std::size_t OFFSETS = 3;
constexpr std::uint8_t UNKNOWN = 0;  // else an offset's place + 1
constexpr std::uint8_t ASK = 255;

struct DayBlock {
    // The zone generation it holds days of; 0 while it is being cleared for
    // another (readers check it again after reading).
    std::atomic<std::uint32_t> generation{0};
    std::atomic<std::int32_t> offsets[OFFSETS] = {};
    std::size_t offsets_used = 0;  // under fill_mutex
    std::atomic<std::uint8_t> days[BLOCK_DAYS] = {};
};
DayBlock day_blocks[BLOCKS];
std::mutex fill_mutex;

// 0 until a zone was checked, when nothing is known.
std::atomic<std::uint32_t> zone_generation{0};

// The calendar fields of a count of seconds from 1970 with no zone applied
// (the proleptic Gregorian calendar, as gmtime counts), for counts from
// 1970 to 2200. The date comes from the day count by Neri and Schneider's
// Euclidean affine functions (2021): days from 0000-03-01 split into
// centuries, years and a March-first year's days, each by a multiplication
// and a shift, which a per-file conversion can afford.
std::tm fields_at(std::uint64_t seconds) {
    const auto days = static_cast<std::uint32_t>(seconds / DAY);
    const auto in_day = static_cast<std::uint32_t>(seconds - std::uint64_t{days} * DAY);
    const std::uint32_t n = days + 719468;  // from 0000-03-01
    const std::uint32_t n1 = 4 * n + 3;
    const std::uint32_t century = n1 / 146097;
    const std::uint32_t of_century = n1 % 146097 / 4;
    const std::uint64_t p2 = std::uint64_t{2939745} * (4 * of_century + 3);
    const auto year_of_century = static_cast<std::uint32_t>(p2 >> 32);
    const auto of_year = static_cast<std::uint32_t>(p2 & 0xFFFFFFFFu) / 2939745 / 4;
    const std::uint32_t n3 = 2141 * of_year + 197913;
    const std::uint32_t month = n3 >> 16;  // March is 3, January 13
    const std::uint32_t day = (n3 & 0xFFFFu) / 2141 + 1;
    const std::uint32_t january_on = of_year >= 306;
    std::tm t{};
    t.tm_year = static_cast<int>(100 * century + year_of_century + january_on) - 1900;
    t.tm_mon = static_cast<int>(january_on ? month - 12 : month) - 1;
    t.tm_mday = static_cast<int>(day);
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
std::optional<std::int32_t> day_offset(std::int64_t day) {
    const std::time_t first = static_cast<std::time_t>(day * DAY);
    const std::time_t last = first + (DAY - 1);
    std::tm at_first{}, at_last{};
    if (!localtime_r(&first, &at_first) || !localtime_r(&last, &at_last)) return std::nullopt;
    const long offset = at_first.tm_gmtoff;
    if (at_last.tm_gmtoff != offset || offset < -2 * DAY || offset > 2 * DAY) return std::nullopt;
    if (!same_fields(fields_at(static_cast<std::uint64_t>(first + offset)), at_first) ||
        !same_fields(fields_at(static_cast<std::uint64_t>(last + offset)), at_last))
        return std::nullopt;
    return static_cast<std::int32_t>(offset);
}

// Learns the day for the zone generation given (unless another thread
// has), first clearing a block of another generation: its offset, or none
// where its times are to be asked one by one.
std::optional<std::int32_t> learn_day(DayBlock& block, std::size_t in_block, std::int64_t day,
                                      std::uint32_t generation) {
    std::lock_guard lock(fill_mutex);
    if (block.generation.load(std::memory_order_relaxed) != generation) {
        block.generation.store(0, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (std::atomic<std::uint8_t>& d : block.days) d.store(UNKNOWN, std::memory_order_relaxed);
        block.offsets_used = 0;
        block.generation.store(generation, std::memory_order_release);
    }
    const std::uint8_t known = block.days[in_block].load(std::memory_order_relaxed);
    if (known == ASK) return std::nullopt;
    if (known != UNKNOWN) return block.offsets[known - 1].load(std::memory_order_relaxed);
    const std::optional<std::int32_t> offset = day_offset(day);
    std::uint8_t code = ASK;
    if (offset) {
        std::size_t at = 0;
        while (at < block.offsets_used &&
               block.offsets[at].load(std::memory_order_relaxed) != *offset)
            ++at;
        if (at == block.offsets_used && at < OFFSETS) {
            block.offsets[at].store(*offset, std::memory_order_relaxed);
            ++block.offsets_used;
        }
        if (at < block.offsets_used) code = static_cast<std::uint8_t>(at + 1);
    }
    block.days[in_block].store(code, std::memory_order_release);
    return offset;
}

// What decides the zone localtime_r applies: TZ as it stands (tzset reads
// it). What tzset sets (tzname, timezone) is no sign, since localtime_r
// itself sets them to the names and offset of each time it converts.
struct Zone {
    bool has_tz = false;
    std::string tz;
    bool operator==(const Zone&) const = default;
};

Zone current_zone() {
    Zone z;
    if (const char* tz = std::getenv("TZ")) {
        z.has_tz = true;
        z.tz = tz;
    }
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
    if (generation == 0) return dos_stamp(when);
    // Beyond the days kept no zone's offset (under 25 hours) brings a time
    // into the words' years: the clamped words, without asking.
    if (when < FIRST_DAY * DAY) return EARLIEST;
    if (when > LAST_DAY * DAY + (DAY - 1)) return LATEST;
    const std::int64_t day = static_cast<std::int64_t>(static_cast<std::uint64_t>(when) / DAY);
    const auto index = static_cast<std::size_t>((day - FIRST_DAY) / BLOCK_DAYS);
    const auto in_block = static_cast<std::size_t>((day - FIRST_DAY) % BLOCK_DAYS);
    DayBlock& block = day_blocks[index];
    std::optional<std::int32_t> offset;
    if (block.generation.load(std::memory_order_acquire) == generation) {
        const std::uint8_t code = block.days[in_block].load(std::memory_order_acquire);
        if (code == ASK) return dos_stamp(when);
        if (code != UNKNOWN) {
            offset = block.offsets[code - 1].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            // Cleared while it was read (the zone changed meanwhile).
            if (block.generation.load(std::memory_order_relaxed) != generation) offset.reset();
        }
    }
    if (!offset) offset = learn_day(block, in_block, day, generation);
    if (!offset) return dos_stamp(when);
    return pack(fields_at(static_cast<std::uint64_t>(static_cast<std::int64_t>(when) + *offset)));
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
