#pragma once
// Where --report and --export write: standard output, or the host file of
// --output, created or emptied. With --dos every line ends in CR LF, as in
// the files the full-screen program writes; otherwise in LF.

#include "commands/command_line.h"
#include "console/dos_services.h"

namespace talliver {

// False after saying why the output cannot be opened.
bool open_command_output(const CommandLine& line, dos::File& out);
// write_error: the first failed write or close (0 for none). False after
// saying why, so that a full disk does not pass for a finished report.
bool output_complete(const CommandLine& line, int write_error);

}  // namespace talliver
