/*
 * Puts messages on standard error and words failures, using critical_error_text, which the handler
 * fills and take_failure_reason empties.
 */
#include "commands/diagnostics.h"

#include <cstdarg>
#include <cstdio>

#include "console/dos_services.h"
#include "console/messages.h"
#include "shell/critical_error.h"

namespace talliver {

void tell(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Text beyond 1023 characters is cut off.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fprintf(stderr, "talliver: %s\n", text);
}

std::string take_failure_reason(int error) {
    // The text is copied before the clearing, so it cannot attach itself to a later failure.
    std::string reason = critical_error_text.empty() ? dos::error_text(error) : critical_error_text;
    critical_error_text.clear();
    open_error_text.clear();
    return reason;
}

void command_critical_error(int code, bool, int, std::string_view reason) {
    critical_error_text = critical_error_what(code, reason);
}

}  // namespace talliver
