#pragma once
// Running the system's own tools (mtools, dosfstools) from tests, through
// /bin/sh with standard input from /dev/null. Paths given to commands are
// quoted with shell_quoted().

#include <string>
#include <string_view>

namespace talliver::test {

// True when the command is on PATH.
bool have_tool(const char* name);
// The exit status of the command (output discarded), or -1 when it could not run.
int run_quiet(const std::string& command);
// What the command writes to standard output (standard error discarded).
std::string run_output(const std::string& command);
// The text in single quotes for /bin/sh.
std::string shell_quoted(std::string_view text);

}  // namespace talliver::test
