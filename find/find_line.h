#pragma once
// The line --find prints for a hit, tab between the fields, a line end
// after the last:
//
//   DISK  \DOS\PATH.EXT  SIZE  DATE  TIME  LONG NAME
//
// the disk name without its padding, the whole DOS path from the root, the
// size in bytes, the date and time as the catalogue holds them (" 3/05/89",
// "12:00a") and the long name, empty where the catalogue keeps none. Control
// bytes (tab and line end among them) are written as "_", as in the report
// files, so a tab or a line end always separates.

#include <string_view>

#include "store/catalogue.h"

namespace talliver {

// Room a find line can take: the fixed fields and a long name of up to
// FIND_LONG_NAME_MAX bytes (a longer one is cut there).
constexpr int FIND_LONG_NAME_MAX = 1024;
constexpr int FIND_LINE_MAX = 11 + 1 + 78 + 1 + 24 + 1 + 8 + 1 + 6 + 1 + FIND_LONG_NAME_MAX + 1;

// Writes the line at out (room for FIND_LINE_MAX) and returns its end.
char* put_find_line(char* out, const FileEntry& file, std::string_view long_name);

}  // namespace talliver
