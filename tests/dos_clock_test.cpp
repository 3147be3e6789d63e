// The DOS date and time words from calendar fields taken as they stand (the
// form a medium's recorded local time comes in), and that the host-time form
// packs alike.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/dos/dos_clock.h"
#include "tests/support/temp_tree.h"

namespace talliver::dos::host {
namespace {

using test::calendar_fields;

constexpr std::uint16_t date_word(int y, int m, int d) {
    return static_cast<std::uint16_t>((y - 1980) << 9 | m << 5 | d);
}
constexpr std::uint16_t time_word(int h, int m, int s) {
    return static_cast<std::uint16_t>(h << 11 | m << 5 | s / 2);
}

TEST(DosClock, CalendarFieldsPackAsTheyStand) {
    struct Case {
        std::tm in;
        std::uint16_t date, time;
    } cases[] = {
        {calendar_fields(1989, 3, 5, 13, 5, 0), date_word(1989, 3, 5), time_word(13, 5, 0)},
        {calendar_fields(2000, 2, 29, 23, 59, 59), date_word(2000, 2, 29), time_word(23, 59, 58)},
        {calendar_fields(1980, 1, 1, 0, 0, 0), date_word(1980, 1, 1), 0},
        {calendar_fields(1979, 12, 31, 23, 59, 58), date_word(1980, 1, 1), 0},
        {calendar_fields(2107, 12, 31, 23, 59, 59), date_word(2107, 12, 31), time_word(23, 59, 58)},
        {calendar_fields(2108, 1, 1, 0, 0, 0), date_word(2107, 12, 31), time_word(23, 59, 58)},
        // Fields past their ranges roll over, as on a damaged medium.
        {calendar_fields(1999, 13, 1, 0, 0, 0), date_word(2000, 1, 1), 0},
        {calendar_fields(2001, 6, 15, 24, 0, 0), date_word(2001, 6, 16), 0},
        {calendar_fields(1900, 0, 0, 0, 0, 0), date_word(1980, 1, 1), 0},
    };
    ::setenv("TZ", "JST-9", 1);  // no zone is applied to them
    ::tzset();
    for (const Case& c : cases) {
        const DosStamp s = dos_stamp(c.in);
        EXPECT_EQ(s.date, c.date) << c.in.tm_year + 1900 << "-" << c.in.tm_mon + 1;
        EXPECT_EQ(s.time, c.time) << c.in.tm_year + 1900 << "-" << c.in.tm_mon + 1;
    }
    // A host time goes through the machine's zone first.
    const DosStamp host = dos_stamp(std::time_t{605106300});  // 1989-03-05 13:05 UTC
    EXPECT_EQ(host.date, date_word(1989, 3, 5));
    EXPECT_EQ(host.time, time_word(22, 5, 0));
    ::setenv("TZ", "UTC", 1);
    ::tzset();
}

// The stamps a listing makes a day at a time against localtime_r itself, in
// zones with summer time (on the hour, at half past, of half an hour), odd
// offsets, a day skipped, leap seconds and a POSIX rule. The zone is
// switched with TZ and tzset alone between them, as a program may, so days
// known in one zone must not be used in the next. Each day of the words'
// years, and a few beyond, gives its first, last and a random second; a day
// whose offset changes gives every quarter hour (where zones change) and
// the seconds beside each.
TEST(DosClock, StampsByDayAreThoseOfLocaltimeInEveryZone) {
    const char* zones[] = {"America/New_York",
                           "Europe/London",
                           "Australia/Lord_Howe",
                           "Asia/Kathmandu",
                           "America/St_Johns",
                           "Pacific/Apia",
                           "Africa/Casablanca",
                           "right/Europe/Paris",
                           "EST5EDT,M3.2.0,M11.1.0",
                           "<+0330>-3:30",
                           "UTC"};
    constexpr std::int64_t DAY = 86400;
    const std::int64_t first_day = 3652 - 5, last_day = 50402 + 5;  // 1980-01-01, 2107-12-31
    std::mt19937_64 random(29);
    for (const char* zone : zones) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        check_local_zone();
        std::size_t changing_days = 0;
        const auto same = [&](std::int64_t t) {
            const auto when = static_cast<std::time_t>(t);
            const DosStamp want = dos_stamp(when), got = dos_stamp_by_day(when);
            return want.date == got.date && want.time == got.time;
        };
        for (std::int64_t day = first_day; day <= last_day; ++day) {
            const std::int64_t start = day * DAY;
            std::vector<std::int64_t> times = {start, start + DAY - 1,
                                               start + static_cast<std::int64_t>(random() % DAY)};
            const auto first = static_cast<std::time_t>(start);
            const auto last = static_cast<std::time_t>(start + DAY - 1);
            std::tm a{}, b{};
            localtime_r(&first, &a);
            localtime_r(&last, &b);
            if (a.tm_gmtoff != b.tm_gmtoff) {
                ++changing_days;
                for (std::int64_t t = start; t < start + DAY; t += 900)
                    times.insert(times.end(), {t - 1, t, t + 1, t + 450});
            }
            for (const std::int64_t t : times) ASSERT_TRUE(same(t)) << zone << " at " << t;
        }
        // A zone file that did not load would be UTC, and prove nothing.
        if (std::string(zone) != "UTC" && std::string(zone) != "<+0330>-3:30") {
            EXPECT_GT(changing_days, 0u) << zone;
        }
    }
    // Times outside the words' years are clamped as before, in zones far
    // east and west.
    for (const char* zone : {"Pacific/Kiritimati", "Etc/GMT+12", "America/New_York"}) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        check_local_zone();
        for (const std::int64_t t :
             {std::numeric_limits<std::int64_t>::min(), std::int64_t{-1}, std::int64_t{0},
              std::int64_t{3650} * DAY - 1, std::int64_t{3652} * DAY - 50400,
              std::int64_t{3652} * DAY + 50400, std::int64_t{50403} * DAY - 50400,
              std::int64_t{50403} * DAY + 50400, std::int64_t{50405} * DAY, std::int64_t{1} << 40,
              std::numeric_limits<std::int64_t>::max()}) {
            const auto when = static_cast<std::time_t>(t);
            const DosStamp want = dos_stamp(when), got = dos_stamp_by_day(when);
            EXPECT_EQ(got.date, want.date) << zone << " at " << t;
            EXPECT_EQ(got.time, want.time) << zone << " at " << t;
        }
    }
    ::setenv("TZ", "UTC", 1);
    ::tzset();
}

}  // namespace
}  // namespace talliver::dos::host
