#include "find/find_line.h"

#include <cstring>

#include "console/control_bytes.h"
#include "console/utf8.h"
#include "format/line_format.h"
#include "store/beyond_records.h"

namespace talliver {

namespace {

// A field's bytes as a file gets them: control bytes as "_".
char* marked(char* start, char* end) {
    mark_control_bytes(start, end);
    return end;
}

// At most FIND_TEXT_MAX bytes of text, control bytes marked.
char* put_field(char* out, std::string_view text) {
    const std::size_t n = text.size() < FIND_TEXT_MAX ? text.size() : FIND_TEXT_MAX;
    // An empty view may have no data at all (the root's directory), and
    // memcpy from a null pointer is undefined even for no bytes.
    if (n != 0) std::memcpy(out, text.data(), n);
    return marked(out, out + n);
}

// A long name (UTF-8, as the medium gave it) in at most FIND_TEXT_MAX
// bytes, as a terminal may safely get it: what utf8_unit finds unsafe (a
// control, C1 included, or a byte that is no part of a well-formed
// character) becomes one "_" as the control bytes do, and a character is
// never cut in two.
char* put_long_field(char* out, std::string_view text) {
    const std::size_t limit = text.size() < FIND_TEXT_MAX ? text.size() : FIND_TEXT_MAX;
    for (std::size_t at = 0; at < limit;) {
        const Utf8Unit unit = utf8_unit(text, at);
        if (at + unit.size > limit) break;
        if (unit.safe) {
            std::memcpy(out, text.data() + at, unit.size);
            out += unit.size;
        } else {
            *out++ = '_';
        }
        at += unit.size;
    }
    return out;
}

}  // namespace

char* put_find_line(char* out, const FindLineFields& fields) {
    std::size_t disk_length = fields.disk_name.size() < 11 ? fields.disk_name.size() : 11;
    while (disk_length > 0 && fields.disk_name[disk_length - 1] == ' ') --disk_length;
    out = put_field(out, fields.disk_name.substr(0, disk_length));
    *out++ = '\t';
    out = put_field(out, fields.dos_directory);
    out = marked(out, put_dos_name(out, fields.file_name));
    *out++ = '\t';
    out = put_signed(out, static_cast<long>(fields.size), 0);
    *out++ = '\t';
    out = put_text(out, fields.date);
    *out++ = '\t';
    out = put_text(out, fields.time);
    *out++ = '\t';
    out = put_long_field(out, fields.long_name);
    *out++ = '\n';
    return out;
}

char* put_find_line(char* out, const Inventory& inventory, const FileEntry& file,
                    std::string_view dos_directory) {
    return put_find_line(
        out, {std::string_view(file.disk->disk_name, ::strnlen(file.disk->disk_name, 11)),
              dos_directory, file.file_name, whole_size(inventory, file), file.date, file.time,
              long_name(inventory, file)});
}

}  // namespace talliver
