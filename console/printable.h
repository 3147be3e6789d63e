#pragma once
// Host text shown on the screen: file names and device paths come as the
// host has them, in any bytes, and reach the screen only as printable ASCII
// within the room they are given.

#include <cstddef>
#include <string>
#include <string_view>

namespace talliver {

// Every byte that is not printable ASCII becomes "_", one for a whole UTF-8
// character ("Caf\xc3\xa9" -> "Caf_").
std::string printable(std::string_view host_text);

// printable(host_text) in at most width characters: a longer text keeps its
// start and its end around "...", so that both the folder of a path and the
// number in "disk 12 of 30.img" stay in sight.
std::string printable_fit(std::string_view host_text, std::size_t width);

// A long name as reports, the export and the shell commands write it
// (UTF-8 text): well-formed UTF-8 stays as it is; a byte that is not part
// of a well-formed character, and every control character (C0, DEL, C1),
// becomes "\\x" and two hex digits, so "\\xFF" shows a Latin-1 byte and no
// name can move the cursor, end a line or start an escape sequence.
std::string escaped_name(std::string_view bytes);

// A message for a terminal (the commands' standard error), which may hold
// names read from a medium in code page 437: well-formed UTF-8 (the user's
// own paths) stays as it is; every control character (C0, DEL, C1, a lone
// 9Bh, which some terminals take for CSI) and every byte that is not part of
// a well-formed character shows as the PC screen shows it, its code page 437
// glyph in UTF-8 (ESC as an arrow, 9Bh as a cent sign). No name can move
// the cursor, clear the screen or set the window's title.
std::string terminal_safe(std::string_view text);

// A name the catalogue holds (code page 437) in UTF-8, as the screen shows
// it, but for a control byte (01h to 1Fh, 7Fh), which is "_".
std::string cp437_text(std::string_view bytes);

}  // namespace talliver
