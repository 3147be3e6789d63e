#pragma once
// The two program-wide message texts through which DOS failures reach the
// screen. critical_error_text is written only by the critical-error handler;
// open_error_text by the Parts that open files. The Part that made the failing
// call shows the text and empties it.

#include <string>
#include <string_view>

namespace talliver {

extern std::string critical_error_text;  // at most 40 characters
extern std::string open_error_text;

// What a DOS critical error is called, for the handler of the full-screen
// program and that of the commands: reason when the host gave one
// ("/dev/sdb: permission denied; join group disk"), else the code's own
// text ("Disk drive not ready"; a code above 12 counts as 12).
std::string_view critical_error_what(int code, std::string_view reason);

// How an operation that may end the program came back.
enum class Flow { go_on, end_program };

}  // namespace talliver
