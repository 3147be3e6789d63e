#include "console/date_text.h"

#include <cstdio>

namespace talliver {

namespace {

// Every number becomes two digits, whatever the clock holds.
int two_digits(int value) {
    return ((value % 100) + 100) % 100;
}

}  // namespace

bool clock_unset(const dos::DosDate& system_date) {
    return system_date.year <= 1980;
}

void format_date_text(const dos::DosDate& system_date, char date_text[9]) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", two_digits(system_date.month),
                  two_digits(system_date.day), two_digits(system_date.year));
    for (int i = 0; i < 9; ++i) date_text[i] = text[i];
}

}  // namespace talliver
