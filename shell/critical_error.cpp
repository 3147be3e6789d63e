#include "shell/critical_error.h"

#include <cstdio>
#include <string>

#include "console/messages.h"

namespace talliver {

void critical_error_handler(int code, bool disk_error, int drive, std::string_view reason) {
    // The copy adds the terminating NUL that %s needs and a string_view may lack; snprintf cuts a
    // long reason to fit text.
    const std::string what(critical_error_what(code, reason));
    char text[96];
    if (disk_error)
        std::snprintf(text, sizeof text, "Disk %c: error %s", 'A' + drive, what.c_str());
    else
        std::snprintf(text, sizeof text, "Device error %s", what.c_str());
    critical_error_text = text;
}

}  // namespace talliver
