#pragma once
// The two program-wide message texts through which DOS failures reach the
// screen. critical_error_text is written only by the critical-error handler;
// open_error_text by the Parts that open files. The Part that made the failing
// call shows the text and empties it.

#include <string>

namespace talliver {

extern std::string critical_error_text;  // at most 40 characters
extern std::string open_error_text;

// How an operation that may end the program came back.
enum class Flow { go_on, end_program };

}  // namespace talliver
