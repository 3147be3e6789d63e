#include "reports/disk_lines.h"

#include "format/line_format.h"

namespace talliver {

void write_disk_line(ReportPage& page, const char* disk, const char* column,
                     const FileEntry& file) {
    if (!page.to_screen()) {
        page.about(&file);
        page.line_done(put_file_line(page.line_space(), disk, column, file));
    } else if (!disk) {
        page.showf(page.line, 22, "%s %s  %s  %s  %2d", file.file_name,
                   size_text(file.size, 7, SUBDIR_FILE_LINE).text, file.date, file.time,
                   static_cast<int>(file.attribute));
    } else if (column) {
        page.showf(page.line, 0, "%s %s %s %s %s %s %2d", disk, column, file.file_name,
                   size_text(file.size, 7, DISK_LINE_WITH_SUBDIRS).text, file.date, file.time,
                   static_cast<int>(file.attribute));
    } else {
        page.showf(page.line, 12, "%s  %s %s  %s  %s  %2d", disk, file.file_name,
                   size_text(file.size, 7, DISK_LINE_WITHOUT_SUBDIRS).text, file.date, file.time,
                   static_cast<int>(file.attribute));
    }
}

}  // namespace talliver
