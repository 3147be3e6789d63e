// The DOS date and time words from calendar fields taken as they stand (the
// form a medium's recorded local time comes in), and that the host-time form
// packs alike.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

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

}  // namespace
}  // namespace talliver::dos::host
