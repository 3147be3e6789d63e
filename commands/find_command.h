#pragma once
// --find TEXT: the files whose names answer TEXT (find/find_query.h), one
// tab-separated line each (find/find_line.h) on standard output in catalogue
// order; --disk PATTERN keeps to the disks that pattern matches, as the One
// Disk Only field reads it; --count prints the number of hits alone. Only
// reads the catalogue.

#include "commands/command_line.h"

namespace talliver {

// Exit status as grep's: FIND_SOME when a file matched, FIND_NONE when none
// did ("no file matches" on standard error), EXIT_REFUSED on an error.
inline constexpr int FIND_SOME = 0;
inline constexpr int FIND_NONE = 1;

int run_find(const CommandLine& line);

}  // namespace talliver
