#pragma once
// What the commands say, and how they end: one line per message on standard
// error, each beginning "talliver: ", and the exit statuses.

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

}  // namespace talliver
