#pragma once
// The terminal backend: shows the screen model in a real terminal (ncursesw)
// and decodes its keys into PC key codes (platform/terminal/key_parser.h).
//
// What the user sees: code page 437 glyphs (ASCII stand-ins when the locale is
// not UTF-8); CGA colours on 16 terminal colours, or 8 with bold for the bright
// ones; plain and reverse video in black and white mode or on a terminal
// without colours; the screen centred in a larger window, in a margin of
// attribute 0 (black, or the terminal's own background where black and white
// is its plain video; platform/terminal/window_place.h); below 80 x 25 a
// notice asking for a larger window, while keys typed blind get the bell and
// are dropped; the cursor shown unless parked; a character code page 437 does
// not have gets the bell and gives no key. Ctrl-Z stops the program as a
// job-control shell expects (platform/terminal/terminal_guard.h); Ctrl-C is
// a key. On the normal way out the terminal is left as the program found it
// (its alternate screen gone); an early end leaves its last screen's text in
// the terminal, so that the reason it ended stays readable.

#include <memory>

#include "console/screen.h"

namespace talliver {

// Opens the terminal (raw keys, no signals from Ctrl-C) and installs the
// handlers that restore it on every way out (platform/terminal/terminal_guard.h). Null
// when standard input or output is not a terminal or its type is unknown.
// Takes the character set from the locale (LC_CTYPE only). Only one at a time.
std::unique_ptr<Console> open_terminal_console();
// True when the open terminal shows fewer than 8 colours (a program without
// a terminal, such as a test, gets false).
bool terminal_lacks_colours();
// The run ended normally: restore_terminal prints nothing of the last screen.
void leave_terminal_as_found();
// Restores the terminal if it is open; safe to call more than once.
void restore_terminal();

}  // namespace talliver
