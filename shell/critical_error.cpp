/*
 * Names a critical error and leaves the finished message in critical_error_text for other code to
 * show. It draws nothing and asks nothing.
 */
#include "shell/critical_error.h"

#include <cstdio>
#include <string>

#include "console/messages.h"

namespace talliver {

namespace {

constexpr const char* CRITICAL_ERROR_TEXTS[13] = {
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

}  // namespace

std::string_view critical_error_what(int code, std::string_view reason) {
    if (!reason.empty()) return reason;
    // Negative codes also count as 12, so -1 and 40 both give "General failure".
    return CRITICAL_ERROR_TEXTS[code < 0 || code > 12 ? 12 : code];
}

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
