#pragma once
// --delete NAME...: removes each disk by its name as Delete Disk matches it
// (the whole 11 characters, letter case aside; "?" and "*" are no
// wildcards here), saves once, and says which names were not found.

#include "commands/command_line.h"

namespace talliver {

// Returns the exit status.
int run_delete(const CommandLine& line);

}  // namespace talliver
