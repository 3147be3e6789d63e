#include "shell/critical_error.h"

#include <cstdio>
#include <string>

#include "console/messages.h"

namespace talliver {

const char* const CRITICAL_ERROR_TEXTS[13] = {
    "Write protected disk error",
    "Unknown unit requested",
    "Disk drive not ready",
    "Unknown command request",
    "Data error",
    "Bad structure length",
    "Seek error",
    "Unknown type of media",
    "Sector not found",
    "Printer paper out",
    "Write fault",
    "Read fault",
    "General failure",
};

void critical_error_handler(int code, bool disk_error, int drive, std::string_view reason) {
    if (code < 0 || code > 12) code = 12;
    std::string what =
        reason.empty() ? std::string(CRITICAL_ERROR_TEXTS[code]) : std::string(reason);
    char text[96];
    if (disk_error)
        std::snprintf(text, sizeof text, "Disk %c: error %s", 'A' + drive, what.c_str());
    else
        std::snprintf(text, sizeof text, "Device error %s", what.c_str());
    critical_error_text = text;
}

}  // namespace talliver
