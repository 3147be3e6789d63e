#include "find/find_line.h"

#include <cstring>

#include "format/line_format.h"

namespace talliver {

namespace {

// A field's bytes as a file gets them: control bytes as "_".
char* marked(char* start, char* end) {
    mark_control_bytes(start, end);
    return end;
}

}  // namespace

char* put_find_line(char* out, const FileEntry& file, std::string_view long_name) {
    const char* disk = file.disk->disk_name;
    std::size_t disk_length = ::strnlen(disk, 11);
    while (disk_length > 0 && disk[disk_length - 1] == ' ') --disk_length;
    std::memcpy(out, disk, disk_length);
    out = marked(out, out + disk_length);
    *out++ = '\t';
    out = marked(out, put_dos_path(out, file));
    *out++ = '\t';
    out = put_signed(out, file.size, 0);
    *out++ = '\t';
    out = put_text(out, file.date);
    *out++ = '\t';
    out = put_text(out, file.time);
    *out++ = '\t';
    const std::size_t long_length =
        long_name.size() < FIND_LONG_NAME_MAX ? long_name.size() : FIND_LONG_NAME_MAX;
    std::memcpy(out, long_name.data(), long_length);
    out = marked(out, out + long_length);
    *out++ = '\n';
    return out;
}

}  // namespace talliver
