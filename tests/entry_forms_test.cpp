/*
 * Checks the fixed-width text forms of a file's name, date and time, using tables of inputs and
 * exact expected strings. Two helpers pack readable values into the 16-bit DOS words that the date
 * and time formatters take.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "inventory/entry_forms.h"

namespace talliver {
namespace {

// Hours start at bit 11, minutes at bit 5, and seconds are stored halved, so 58 becomes 29.
std::uint16_t dos_time(int h, int m, int s = 0) {
    return static_cast<std::uint16_t>(h << 11 | m << 5 | s / 2);
}
// The year counts from 1980 in seven bits, so 2107 is the last one that fits.
std::uint16_t dos_date(int y, int m, int d) {
    return static_cast<std::uint16_t>((y - 1980) << 9 | m << 5 | d);
}

TEST(EntryForms, NamesArePaddedToEightThenExtensionToTwelve) {
    struct Case {
        const char* dos;
        const char* stored;
    };
    // A name without an extension gets no full stop, only blanks up to twelve.
    for (Case c : {Case{"AB.C", "AB      .C  "}, Case{"README", "README      "},
                   Case{"FILE-INV.TLV", "FILE-INV.TLV"}, Case{"ABCDEFGH", "ABCDEFGH    "},
                   Case{"A.B", "A       .B  "}, Case{"12345678.EXE", "12345678.EXE"},
                   Case{"X~1.TX", "X~1     .TX "}}) {
        char out[13];
        format_file_name(c.dos, out);
        EXPECT_EQ(std::string(out), c.stored) << c.dos;
    }
}

TEST(EntryForms, DatesPadTheMonthWithABlankAndShowTheYearsLastTwoDigits) {
    struct Case {
        std::uint16_t date;
        const char* stored;
    };
    // The century is lost: 2107 is stored as 07.
    for (Case c :
         {Case{dos_date(1989, 3, 5), " 3/05/89"}, Case{dos_date(1980, 1, 1), " 1/01/80"},
          Case{dos_date(2000, 12, 31), "12/31/00"}, Case{dos_date(2107, 12, 31), "12/31/07"},
          Case{dos_date(2026, 10, 9), "10/09/26"}}) {
        char out[9];
        format_file_date(c.date, out);
        EXPECT_EQ(std::string(out), c.stored);
    }
}

TEST(EntryForms, TimesAreTwelveHourWithMidnightAsTwelveAndSecondsDropped) {
    struct Case {
        std::uint16_t time;
        const char* stored;
    };
    // Hour 0 turns into 12 only at minute zero, so 0:15 keeps its 0, and the p starts at 13:00.
    for (Case c : {Case{dos_time(0, 0), "12:00a"}, Case{dos_time(0, 15), " 0:15a"},
                   Case{dos_time(12, 0), "12:00a"}, Case{dos_time(12, 30, 58), "12:30a"},
                   Case{dos_time(13, 5), " 1:05p"}, Case{dos_time(23, 59, 58), "11:59p"},
                   Case{dos_time(9, 7), " 9:07a"}}) {
        // Midnight and noon expect the same text, so the time word identifies the failing case.
        SCOPED_TRACE(testing::Message() << "time word " << c.time);
        char out[7];
        format_file_time(c.time, out);
        EXPECT_EQ(std::string(out), c.stored);
    }
}

}  // namespace
}  // namespace talliver
