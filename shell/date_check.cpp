#include "shell/date_check.h"

#include <cstdio>
#include <cstring>

namespace talliver {

void check_date(const dos::DosDate& d, char date_text[9]) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", (d.month % 100 + 100) % 100,
                  (d.day % 100 + 100) % 100, (d.year % 100 + 100) % 100);
    std::memcpy(date_text, text, 9);
}

}  // namespace talliver
