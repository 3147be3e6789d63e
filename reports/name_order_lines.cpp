#include "reports/name_order_lines.h"

#include <string>

#include "format/line_format.h"
#include "reports/report_output.h"

namespace talliver {

bool same_file_name(const FileEntry* a, const FileEntry* b) {
    return compare_nocase(a->file_name, b->file_name) == 0;
}

ColumnTitles name_order_titles(bool with_subdirs, int indent) {
    static constexpr ColumnTitles WITH_SUBDIRS{
        "    File     Disk Volume       Subdirectory           Size    Date    Time  At",
        "------------ ----------- --------------------------- ------ -------- ------ --"};
    // Without subdirectory names the titles stand indent columns in, as the
    // lines do: these are the titles at the widest indent, read from further
    // in for a narrower one.
    static constexpr const char TITLES[] =
        "                File      Disk Volume   Size     Date     Time   At";
    static constexpr const char RULE[] =
        "            ------------  -----------  ------  --------  ------  --";
    constexpr int WIDEST = 12;
    if (with_subdirs) return WITH_SUBDIRS;
    return {TITLES + (WIDEST - indent), RULE + (WIDEST - indent)};
}

void write_name_order_line(ReportPage& page, const char* name_column, const FileEntry& file,
                           bool with_subdirs, int indent) {
    const DiskEntry* dir = file.disk;
    const SizeText size = size_text(file.size, 6,
                                    with_subdirs ? NAME_ORDER_LINE_WITH_SUBDIRS
                                                 : indent + NAME_ORDER_LINE_WITHOUT_SUBDIRS);
    const int attribute = file.attribute;
    page.about(&file);
    if (with_subdirs) {
        char column[28];
        fit_subdir_column(column, dir->subdir);
        if (page.to_screen())
            page.showf(page.line, 0, "%s %s %s %s %s %s %2d", name_column, dir->disk_name, column,
                       size.text, file.date, file.time, attribute);
        else
            page.putf("%s %s %s %s %s %s %2d\n", name_column, dir->disk_name, column, size.text,
                      file.date, file.time, attribute);
    } else if (page.to_screen()) {
        page.showf(page.line, indent, "%s  %s  %s  %s  %s  %2d", name_column, dir->disk_name,
                   size.text, file.date, file.time, attribute);
    } else {
        page.putf("%s%s  %s  %s  %s  %s  %2d\n",
                  std::string(static_cast<std::size_t>(indent), ' ').c_str(), name_column,
                  dir->disk_name, size.text, file.date, file.time, attribute);
    }
}

}  // namespace talliver
