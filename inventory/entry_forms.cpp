/*
 * Turns the name, packed date and packed time of a DOS directory entry into fixed-width text. Each
 * function fills the caller's buffer completely and ends it with a zero byte, so a reused record
 * keeps nothing from the entry before. Values are not validated: a month of 0 is written as it
 * stands.
 */
#include "inventory/entry_forms.h"

#include <cstring>

namespace talliver {

namespace {

// Two digits, the first blank (pad_blank) or zero when the value is below 10.
void two_digits(unsigned value, bool pad_blank, char* out) {
    out[0] = value >= 10 ? static_cast<char>('0' + value / 10 % 10) : (pad_blank ? ' ' : '0');
    out[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

void format_file_name(std::string_view dos_name, char out[13]) {
    std::size_t dot = dos_name.find('.');
    std::string_view base = dos_name.substr(0, dot);
    std::string_view ext =
        dot == std::string_view::npos ? std::string_view{} : dos_name.substr(dot + 1);
    std::memset(out, ' ', 12);
    out[12] = '\0';
    std::size_t at = base.size() < 12 ? base.size() : 12;
    std::memcpy(out, base.data(), at);
    if (!ext.empty()) {
        // A short base leaves blanks up to the dot in column 8: "AB.C" gives "AB", six blanks,
        // ".C" and two blanks. A longer base pushes the dot right and the extension is cut to fit.
        if (at < 8) at = 8;
        if (at < 12) out[at++] = '.';
        std::size_t room = 12 - at;
        std::size_t take = ext.size() < room ? ext.size() : room;
        std::memcpy(out + at, ext.data(), take);
    }
}

// 0x2C65 holds year 22, month 3 and day 5, giving " 3/05/02".
void format_file_date(std::uint16_t dos_date, char out[9]) {
    unsigned day = dos_date & 0x1F;
    unsigned month = (dos_date >> 5) & 0x0F;
    unsigned year = 1980 + (dos_date >> 9);
    two_digits(month, /*pad_blank=*/true, out);
    out[2] = '/';
    two_digits(day, /*pad_blank=*/false, out + 3);
    out[5] = '/';
    two_digits(year % 100, /*pad_blank=*/false, out + 6);
    out[8] = '\0';
}

// The low five bits are dropped: 0x78A0 is 15 hours 5 minutes, giving " 3:05p".
void format_file_time(std::uint16_t dos_time, char out[7]) {
    unsigned hours = dos_time >> 11;
    unsigned minutes = (dos_time >> 5) & 0x3F;
    char half = 'a';
    if (hours > 12) {
        hours -= 12;
        half = 'p';
    } else if (hours == 0 && minutes == 0) {
        // Midnight reads as the start of the day's clock, not as 0:00.
        hours = 12;
    }
    two_digits(hours, /*pad_blank=*/true, out);
    out[2] = ':';
    two_digits(minutes, /*pad_blank=*/false, out + 3);
    out[5] = half;
    out[6] = '\0';
}

}  // namespace talliver
