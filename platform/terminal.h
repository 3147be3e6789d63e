#pragma once
// The terminal backend: shows the screen model in a real terminal (ncursesw)
// and decodes its keys into PC key codes.

#include <memory>

#include "console/screen.h"

namespace talliver {

// Opens the terminal (raw keys, no signals from Ctrl-C) and installs the
// handlers that restore it on every way out. Null when standard input or
// output is not a terminal.
std::unique_ptr<Console> open_terminal_console();
// Restores the terminal if it is open; safe to call more than once.
void restore_terminal();

}  // namespace talliver
