#pragma once
// The line --find prints for a hit, tab between the fields, a line end
// after the last:
//
//   DISK  \DOS\PATH.EXT  SIZE  DATE  TIME  LONG NAME
//
// the disk name without its padding, the whole DOS path from the root, the
// whole size in bytes, the date and time as the catalogue holds them (" 3/05/89",
// "12:00a") and the long name, empty where the catalogue keeps none. Control
// bytes (tab and line end among them) are written as "_", as in the report
// files, so a tab or a line end always separates.

#include <cstdint>
#include <string_view>

#include "store/catalogue.h"

namespace talliver {

// Room a find line can take: the fixed fields, a directory part and a long
// name of up to FIND_TEXT_MAX bytes each (a longer one is cut there; no
// medium gives one so long).
constexpr int FIND_TEXT_MAX = 4096;
constexpr int FIND_LINE_MAX =
    11 + 1 + FIND_TEXT_MAX + 12 + 1 + 24 + 1 + 8 + 1 + 6 + 1 + FIND_TEXT_MAX + 1;

// The fields of one line, wherever they come from (the loaded catalogue or
// the search index and the file's stored record).
struct FindLineFields {
    std::string_view disk_name;      // padding blanks are left out
    std::string_view dos_directory;  // "\" or "\GAMES\"
    const char* file_name;           // the record's "NAME    .EXT"
    std::int64_t size;
    const char* date;
    const char* time;
    std::string_view long_name;
};
char* put_find_line(char* out, const FindLineFields& fields);

// Writes the line of file at out (room for FIND_LINE_MAX) and returns its
// end. dos_directory is the directory part of its path ("\GAMES\"), from
// the whole path where the catalogue keeps one (DirectoryNames); the long
// name and the whole size come from what the catalogue keeps beyond the
// record.
char* put_find_line(char* out, const Inventory& inventory, const FileEntry& file,
                    std::string_view dos_directory);

}  // namespace talliver
