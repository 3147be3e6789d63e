#pragma once
// Formatting for the body lines of long reports, without printf: each
// appender writes at out and returns the end of what it wrote (no
// terminator). They give the same text as the printf conversions the report
// formats name, at a fraction of the cost: a million-line report is bound by
// memory, not by format parsing.
//
// Use with ReportPage::line_space() / line_done():
//
//     char* out = page.line_space();
//     out = put_text(out, file->file_name);
//     out = put_signed(out, file->size, 7);       // "%7ld"
//     *out++ = '\n';
//     page.line_done(out);

#include <cstring>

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

// The columns a printed file line ends with, gap blanks between them:
// "%7ld", the date, the time and "%2d" of the attribute.
inline char* put_size_to_attribute(char* out, const FileEntry& file, int gap) {
    out = put_signed(out, file.size, 7);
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
    out = put_size_to_attribute(out, file, gap);
    *out++ = '\n';
    return out;
}

}  // namespace talliver
