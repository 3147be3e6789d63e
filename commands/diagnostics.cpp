#include "commands/diagnostics.h"

#include <cstdarg>
#include <cstdio>

#include "console/dos_services.h"
#include "console/messages.h"
#include "console/printable.h"

namespace talliver {

void tell(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The text may hold names read from a medium.
    std::fprintf(stderr, "talliver: %s\n", terminal_safe(text).c_str());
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

bool LiveLine::due() const {
    return live_ && Clock::now() - last_shown_ >= std::chrono::milliseconds(100);
}

void LiveLine::show(std::string_view text) {
    if (!live_) return;
    last_shown_ = Clock::now();
    const std::string shown = terminal_safe(text);
    const std::size_t width = shown.size() + 10;
    std::fprintf(stderr, "\rtalliver: %.*s%*s", static_cast<int>(shown.size()), shown.data(),
                 static_cast<int>(shown_ > width ? shown_ - width : 0), "");
    std::fflush(stderr);
    shown_ = width;
}

void LiveLine::clear() {
    if (shown_ == 0) return;
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(shown_), "");
    shown_ = 0;
}

}  // namespace talliver
