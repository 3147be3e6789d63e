#include "reports/disk_lines.h"

#include <cstdio>

#include "format/line_format.h"

namespace talliver {

DiskScreenLine disk_screen_line(const char* disk, const char* column, const FileEntry& file) {
    DiskScreenLine line;
    const int attribute = file.attribute;
    if (!disk) {
        line.col = 22;
        std::snprintf(line.text, sizeof line.text, "%s %s  %s  %s  %2d", file.file_name,
                      size_text(file.size, 7, SUBDIR_FILE_LINE).text, file.date, file.time,
                      attribute);
    } else if (column) {
        line.col = 0;
        std::snprintf(line.text, sizeof line.text, "%s %s %s %s %s %s %2d", disk, column,
                      file.file_name, size_text(file.size, 7, DISK_LINE_WITH_SUBDIRS).text,
                      file.date, file.time, attribute);
    } else {
        line.col = 12;
        std::snprintf(line.text, sizeof line.text, "%s  %s %s  %s  %s  %2d", disk, file.file_name,
                      size_text(file.size, 7, DISK_LINE_WITHOUT_SUBDIRS).text, file.date, file.time,
                      attribute);
    }
    return line;
}

void write_disk_line(ReportPage& page, const char* disk, const char* column,
                     const FileEntry& file) {
    if (page.to_screen()) {
        const DiskScreenLine line = disk_screen_line(disk, column, file);
        page.show(page.line, line.col, line.text);
        return;
    }
    page.about(&file);
    page.line_done(put_file_line(page.line_space(), disk, column, file));
}

}  // namespace talliver
