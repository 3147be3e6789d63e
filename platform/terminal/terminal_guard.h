#pragma once
// Puts the terminal back the way the program found it on every way out: the
// termination signals (SIGTERM, SIGHUP, SIGINT, SIGQUIT), the crash signals
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) and a stop (SIGTSTP). Each
// handler writes the saved terminal modes back and sends a prepared reset
// string (leave the alternate screen, show the cursor, plain attributes),
// which is all async-signal-safe, and then lets the signal take its default
// course. After a stop the program carries on and the screen is repainted.
//
// The same handlers wake the terminal backend for a resize (SIGWINCH) and a
// continue (SIGCONT) through a self-pipe, so that it never does screen work
// inside a handler.

#include <string_view>

namespace talliver {

enum class TerminalWake { none, resized, continued };

// Saves the modes of the terminal on fd and installs the handlers. The reset
// string can be given later, once the terminal's description is known.
// False when the modes cannot be read (fd is not a terminal).
bool guard_terminal(int fd);
void set_terminal_reset(std::string_view reset);
// Restores the saved modes now (the normal way out does this after its own
// clean-up) and puts the previous handlers back. Safe to call more than once.
void release_terminal_guard();

// The read end of the self-pipe, for poll(); -1 when no guard is installed.
int terminal_wake_fd();
// Drains the self-pipe: continued wins over resized, since it repaints too.
TerminalWake take_terminal_wake();

}  // namespace talliver
