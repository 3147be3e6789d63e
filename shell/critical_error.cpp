#include "shell/critical_error.h"

#include <cstdio>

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

void critical_error_handler(int code, bool disk_error, int drive) {
    if (code < 0 || code > 12) code = 12;
    char text[64];
    if (disk_error)
        std::snprintf(text, sizeof text, "Disk %c: error %s", 'A' + drive,
                      CRITICAL_ERROR_TEXTS[code]);
    else
        std::snprintf(text, sizeof text, "Device error %s", CRITICAL_ERROR_TEXTS[code]);
    critical_error_text = text;
}

}  // namespace talliver
