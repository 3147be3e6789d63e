#pragma once
// --report KIND: one of the seven reports as its report file holds it, to
// standard output or --output FILE, through the same report code as the
// full-screen program; --export: the delimited export's lines. Both only
// read the catalogue.

#include "commands/command_line.h"

namespace talliver {

// Each returns the exit status.
int run_report(const CommandLine& line, const char* date_text);
int run_export(const CommandLine& line);

}  // namespace talliver
