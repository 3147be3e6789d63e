#pragma once
// Puts the terminal back the way the program found it on every way out:
// every signal whose default ends the program (SIGTERM, SIGHUP, SIGINT,
// SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, the real-time signals and the
// rest of their kind) and the crash signals (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT, ...). Each handler writes the saved terminal modes back
// and sends a prepared reset string (leave the alternate screen, show the
// cursor, plain attributes), which is all async-signal-safe, and then lets
// the signal take its default course. A signal the program was started
// with ignored stays ignored; the printer still ignores SIGPIPE while it
// writes to a command, so a command that has gone gives a write fault.
//
// A stop (SIGTSTP from kill or a job-control shell; SIGTTIN and SIGTTOU)
// hands the terminal back the same way and stops; on SIGCONT the program
// takes it again (its own modes) and the screen is repainted. Continued in
// the background, it stops again until it is in the foreground. The
// keyboard sends no signals: Ctrl-C is a key, and the backend raises the
// stop itself for Ctrl-Z.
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
