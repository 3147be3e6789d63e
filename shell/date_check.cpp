#include "shell/date_check.h"

#include <cstdio>
#include <string>

#include "console/screen.h"

namespace talliver {

namespace {

// Every number becomes two digits, whatever the clock holds.
int two_digits(int value) {
    return ((value % 100) + 100) % 100;
}

// The digits accepted at place i of "MM/DD/YY", given what was typed before.
bool digit_fits(int place, char key, const char* typed) {
    switch (place) {
    case 0:
        return key == '0' || key == '1';
    case 1:
        return typed[0] == '0' ? key >= '0' && key <= '9' : key >= '0' && key <= '2';
    case 3:
        return key >= '0' && key <= '3';
    case 4:
        return typed[3] == '3' ? key == '0' || key == '1' : key >= '0' && key <= '9';
    case 6:
        return key == '8' || key == '9';
    default:
        return key >= '0' && key <= '9';
    }
}

// A clock without a battery starts at 1 January 1980, so any date in 1980
// (or, on a host, earlier) is taken as unset and the user types the date over
// the template. Each place ends with its digit: there is no correcting, and
// no ENTER or ESC.
void ask_for_date(const dos::DosDate& d, char date_text[9]) {
    char line[96];
    std::snprintf(line, sizeof line,
                  "Your system date is %d/%d/%d, please enter the current date:", d.month, d.day,
                  d.year);
    write_text(line, 4, 2, scheme.normal);
    write_text("An accurate current date is necessary for the diskette inventory.", 6, 2,
               scheme.normal);
    write_text("MM/DD/YY", 1, 69, scheme.normal);
    set_cursor(1, 69);

    for (int place = 0; place < 8; ++place) {
        if (place == 2 || place == 5) {
            date_text[place] = '/';
            write_repeat('/', scheme.normal, 1);
            continue;
        }
        for (;;) {
            const int key = read_key();
            if (key < 0x100 && digit_fits(place, static_cast<char>(key), date_text)) {
                date_text[place] = static_cast<char>(key);
                write_repeat(key, scheme.normal, 1);
                break;
            }
            ring_bell();
        }
    }
    date_text[8] = 0;
    write_text(std::string(60, ' '), 4, 2, scheme.normal);
    write_text(std::string(65, ' '), 6, 2, scheme.normal);
}

}  // namespace

void check_date(const dos::DosDate& system_date, char date_text[9]) {
    if (system_date.year <= 1980) {
        ask_for_date(system_date, date_text);
        return;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", two_digits(system_date.month),
                  two_digits(system_date.day), two_digits(system_date.year));
    for (int i = 0; i < 9; ++i)
        date_text[i] = text[i];
}

}  // namespace talliver
