#include "shell/date_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/entry_fields.h"
#include "console/screen.h"

namespace talliver {

namespace {

// The user types the date over the template. Each place ends with its
// digit: there is no correcting, and no ENTER or ESC.
void ask_for_date(const dos::DosDate& d, char date_text[9]) {
    constexpr std::size_t QUESTION_BLANKS = 60;
    constexpr std::size_t REASON_BLANKS = 65;
    char line[96];
    std::snprintf(line, sizeof line,
                  "Your system date is %d/%d/%d, please enter the current date:", d.month, d.day,
                  d.year);
    write_text(line, 4, 2, scheme.normal);
    write_text("An accurate current date is necessary for the diskette inventory.", 6, 2,
               scheme.normal);
    enter_date(date_text);
    // The 60 blanks cover the question for a one-digit month and day; a
    // date such as 12/31/1980 makes it longer, and none of it may stay.
    write_text(std::string(std::max(QUESTION_BLANKS, std::strlen(line)), ' '), 4, 2, scheme.normal);
    write_text(std::string(REASON_BLANKS, ' '), 6, 2, scheme.normal);
}

}  // namespace

void check_date(const dos::DosDate& system_date, char date_text[9]) {
    if (clock_unset(system_date))
        ask_for_date(system_date, date_text);
    else
        format_date_text(system_date, date_text);
}

}  // namespace talliver
