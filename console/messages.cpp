#include "console/messages.h"

namespace talliver {

std::string critical_error_text;
std::string open_error_text;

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
    return CRITICAL_ERROR_TEXTS[code < 0 || code > 12 ? 12 : code];
}

}  // namespace talliver
