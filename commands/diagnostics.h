#pragma once
// What the commands say, and how they end: one line per message on standard
// error, each beginning "talliver: ", and the exit statuses.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace talliver {

// Usage, a missing or bad setting, a catalogue that cannot be read or
// saved, an output that failed: nothing was changed.
inline constexpr int EXIT_REFUSED = 2;
// Some media or names failed; the others were done.
inline constexpr int EXIT_SOME_FAILED = 1;

// "talliver: " and the formatted text, then a line end.
[[gnu::format(printf, 1, 2)]] void tell(const char* format, ...);

// Why a call failed with error, as the user is told it: the pending
// critical error says more than the error number, and is taken with it
// (critical_error_text and open_error_text are empty afterwards).
std::string take_failure_reason(int error);

// The critical-error handler of the commands: the failing call fails, as in
// the full-screen program, and critical_error_text holds the error's own
// text ("Disk drive not ready"), or the host's reason where it knows more
// ("/dev/sdb: permission denied; join group disk"), without a drive letter:
// a command names the medium or the file itself, and the letter it was
// mapped to means nothing to the person who typed the command.
void command_critical_error(int code, bool disk_error, int drive, std::string_view reason);

// A count on standard error that a long command rewrites in place while it
// works, when standard error is a terminal (live); never more often than
// every 100 ms, so that the work is not slowed by its display.
class LiveLine {
public:
    explicit LiveLine(bool live) : live_(live) {}
    // True when a new text would be shown now: the caller formats it only then.
    bool due() const;
    // "talliver: " and text in place of the line shown before.
    void show(std::string_view text);
    // Takes the line away before a line of its own is written.
    void clear();

private:
    using Clock = std::chrono::steady_clock;
    bool live_;
    Clock::time_point last_shown_ = Clock::now();
    std::size_t shown_ = 0;
};

}  // namespace talliver
