#pragma once
// The commands' entry: parses the command line (command_line.h), takes the
// date of the run and runs the command. The full-screen program and its
// terminal are never started for a command.

namespace talliver {

// usage prints the --help text. Returns the exit status.
int run_command(int argc, char** argv, void (*usage)());

}  // namespace talliver
