#pragma once
// The one place a file's line is formatted: its name, DOS path, size, date,
// time and attribute, and the numbers and texts of every line the program
// writes in bulk (the reports, the export, the find lines). Each appender
// writes at out and returns the end of what it wrote (no terminator); the
// caller owns the buffer and gives it room for what it appends. They give
// the same text as the printf conversions named beside them, at a fraction
// of the cost: a million-line report is bound by memory, not by format
// parsing.
//
// Use with ReportPage::line_space() / line_done():
//
//     char* out = page.line_space();
//     out = put_text(out, file->file_name);
//     out = put_size(out, file->size, 7, DISK_LINE_WITH_SUBDIRS);
//     *out++ = '\n';
//     page.line_done(out);

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "console/control_bytes.h"
#include "store/catalogue.h"

namespace talliver {

// What a file or the printer gets of a field's bytes (a name, a label, a
// subdirectory, as the disk held them): each control byte as "_", so that a
// name cannot end a line, feed a page or start an escape sequence there.
inline void mark_control_bytes(char* begin, char* end) {
    for (char* p = begin; p != end; ++p) *p = control_byte_marked(*p);
}

// "%s" of a field: its text up to the terminator, control bytes marked.
inline char* put_text(char* out, const char* text) {
    const std::size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    mark_control_bytes(out, out + n);
    return out + n;
}

inline char* put_blanks(char* out, int count) {
    std::memset(out, ' ', static_cast<std::size_t>(count));
    return out + count;
}

// "%*lu": right-aligned in width columns, wider when the number needs it.
inline char* put_unsigned(char* out, unsigned long value, int width) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (width > n) out = put_blanks(out, width - n);
    while (n > 0) *out++ = digits[--n];
    return out;
}

// "%*ld": as put_unsigned, with the minus sign before the digits.
inline char* put_signed(char* out, long value, int width) {
    if (value >= 0) return put_unsigned(out, static_cast<unsigned long>(value), width);
    char digits[24];
    int n = 0;
    unsigned long magnitude = 0UL - static_cast<unsigned long>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    digits[n++] = '-';
    if (width > n) out = put_blanks(out, width - n);
    while (n > 0) *out++ = digits[--n];
    return out;
}

// The width of a report's page: the screen's 80 columns, and the printed
// line and the report file's, which are read beside it.
constexpr int PAGE_COLUMNS = 80;

// The lengths of the file lines with their size at its column's width,
// for put_size: what a wider size may add before the line passes the page.
//   All Files by Disk, One Disk Only
constexpr int DISK_LINE_WITH_SUBDIRS = 79;     // "%s %s %s %7ld %s %s %2d"
constexpr int DISK_LINE_WITHOUT_SUBDIRS = 67;  // 12 blanks, "%s  %s %7ld  %s  %s  %2d"
//   All Files by Disk/Subdirectory
constexpr int SUBDIR_FILE_LINE = 64;  // 22 blanks, "%s %7ld  %s  %s  %2d"
//   All Files by File Name
constexpr int NAME_LINE_WITH_SUBDIRS = 80;     // "%c%s %s %s %7ld %s %s %2d"
constexpr int NAME_LINE_WITHOUT_SUBDIRS = 68;  // 12 blanks, "%c%s  %s %7ld  %s  %s  %2d"
//   Duplicate Files, One File Only (6 columns of size); without
//   subdirectory names the line is its indent longer
constexpr int NAME_ORDER_LINE_WITH_SUBDIRS = 78;     // "%s %s %s %6ld %s %s %2d"
constexpr int NAME_ORDER_LINE_WITHOUT_SUBDIRS = 55;  // "%s  %s  %6ld  %s  %s  %2d"

// The size column of a file line, width columns of a line that is
// line_length columns long with the size at that width. The exact byte
// count, as "%*ld" gives it, wherever the line then stays within the page,
// a wider count widening its field and moving the rest of the line right
// (1,000,000 in 6 columns of a 78-column line). Only a count that would
// push the line past the page is shown in the smallest of K, M, G, T, P or
// E (powers of 1024, rounded up, so a size never shows as less than it is)
// that fits the column and the room the line has left, its letter after
// the digits: 2,147,483,647 in 7 columns of a 79-column line is
// "2097152K", in 7 of an 80-column line "  2048M". Every report's size
// column comes through here, so one size reads the same way in all of
// them and no line grows past its page.
inline char* put_size(char* out, std::int64_t size, int width, int line_length) {
    const int room = width + PAGE_COLUMNS - line_length;
    const bool negative = size < 0;
    std::uint64_t magnitude =
        negative ? 0ULL - static_cast<std::uint64_t>(size) : static_cast<std::uint64_t>(size);
    const int sign = negative ? 1 : 0;
    const auto digit_count = [](std::uint64_t value) {
        int n = 1;
        while (value >= 10) {
            value /= 10;
            ++n;
        }
        return n;
    };
    char unit = 0;
    if (digit_count(magnitude) + sign > room) {
        for (const char letter : {'K', 'M', 'G', 'T', 'P', 'E'}) {
            magnitude = magnitude / 1024 + (magnitude % 1024 != 0 ? 1 : 0);
            unit = letter;
            if (digit_count(magnitude) + sign + 1 <= room) break;
        }
    }
    char digits[24];
    int n = 0;
    if (unit) digits[n++] = unit;
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) digits[n++] = '-';
    if (width > n) out = put_blanks(out, width - n);
    while (n > 0) *out++ = digits[--n];
    return out;
}

// put_size as a terminated text, for the lines drawn with a format ("%s").
struct SizeText {
    char text[24];
};
inline SizeText size_text(std::int64_t size, int width, int line_length) {
    SizeText result;
    *put_size(result.text, size, width, line_length) = '\0';
    return result;
}

// The columns a printed file line ends with, gap blanks between them:
// the size in 7 columns of a line_length line (put_size), the date, the
// time and "%2d" of the attribute.
inline char* put_size_to_attribute(char* out, const FileEntry& file, int gap, int line_length) {
    out = put_size(out, file.size, 7, line_length);
    out = put_blanks(out, gap);
    out = put_text(out, file.date);
    out = put_blanks(out, gap);
    out = put_text(out, file.time);
    out = put_blanks(out, gap);
    return put_unsigned(out, file.attribute, 2);
}

// A printed file line of the reports that list every file of a disk
// (All Files by Disk, One Disk Only), with its line end:
//   with a subdirectory column  "%s %s %s %7ld %s %s %2d\n"
//   disk column only            "            %s  %s %7ld  %s  %s  %2d\n"
//   neither (by subdirectory)   "                      %s %7ld  %s  %s  %2d\n"
inline char* put_file_line(char* out, const char* disk, const char* column, const FileEntry& file) {
    const int gap = column ? 1 : 2;
    if (column) {
        out = put_text(out, disk);
        *out++ = ' ';
        out = put_text(out, column);
        *out++ = ' ';
    } else if (disk) {
        out = put_blanks(out, 12);
        out = put_text(out, disk);
        out = put_blanks(out, 2);
    } else {
        out = put_blanks(out, 22);
    }
    out = put_text(out, file.file_name);
    *out++ = ' ';
    out = put_size_to_attribute(out, file, gap,
                                column ? DISK_LINE_WITH_SUBDIRS
                                : disk ? DISK_LINE_WITHOUT_SUBDIRS
                                       : SUBDIR_FILE_LINE);
    *out++ = '\n';
    return out;
}

// The longest name put_dos_name writes ("NAME.EXT" of the 12-character
// field) and the longest path put_dos_path writes (a backslash, the 63
// characters of a subdirectory, a backslash and the name).
constexpr int DOS_NAME_MAX = 12;
constexpr int DOS_PATH_MAX = 1 + 63 + 1 + DOS_NAME_MAX;

// A file's 8.3 name as DOS writes it: "NAME    .EXT" as "NAME.EXT", and a
// name without extension ("README      ", a blank where the full stop
// stands) as "README". The bytes are the catalogue's, unmarked: a caller
// that writes to a file marks control bytes (mark_control_bytes).
inline char* put_dos_name(char* out, const char* file_name) {
    const std::size_t length = ::strnlen(file_name, DOS_NAME_MAX);
    std::size_t base = length < 8 ? length : 8;
    while (base > 0 && file_name[base - 1] == ' ') --base;
    std::memcpy(out, file_name, base);
    out += base;
    if (length > 9) {
        std::size_t extension = length - 9;
        while (extension > 0 && file_name[9 + extension - 1] == ' ') --extension;
        if (extension > 0) {
            *out++ = '.';
            std::memcpy(out, file_name + 9, extension);
            out += extension;
        }
    }
    return out;
}

// The directory part of a DOS path, from the root: "\\" for the root
// (stored as a single blank, or an empty path) and "\\GAMES\\DOOM\\" for
// "GAMES\\DOOM". Room for the path and two more.
inline char* put_dos_directory(char* out, std::string_view path) {
    *out++ = '\\';
    if (path.empty() || path == " ") return out;
    std::memcpy(out, path.data(), path.size());
    out += path.size();
    *out++ = '\\';
    return out;
}

// A file's whole DOS path below its disk: "\GAMES\DOOM.EXE", at most
// DOS_PATH_MAX characters, unmarked as put_dos_name.
inline char* put_dos_path(char* out, const FileEntry& file) {
    return put_dos_name(put_dos_directory(out, std::string_view(file.disk->subdir,
                                                                ::strnlen(file.disk->subdir, 63))),
                        file.file_name);
}

// "\GAMES\DOOM.EXE" of a directory's whole path ("" for the root) and a
// 12-character stored file name, as a string: the path of a file however long
// the directory's whole path is.
inline std::string dos_path_of(std::string_view path, const char* file_name) {
    std::string dos_path(path.size() + 2 + DOS_NAME_MAX, '\0');
    char* end = put_dos_name(put_dos_directory(dos_path.data(), path), file_name);
    dos_path.resize(static_cast<std::size_t>(end - dos_path.data()));
    return dos_path;
}

}  // namespace talliver
