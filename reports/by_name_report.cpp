#include "reports/by_name_report.h"

#include <cstdio>

#include "format/line_format.h"
#include "reports/name_order.h"
#include "reports/name_order_lines.h"
#include "reports/report_output.h"
#include "reports/report_page.h"

namespace talliver {

namespace {

void page_top(ReportPage& page, const char* date_text, bool with_subdirs) {
    char heading[80];
    std::snprintf(heading, sizeof heading, "TALLIVER.EXE%7sAll Files by File Name%5s%s%4s%3d", "",
                  "", date_text, "", page.page);
    static constexpr ColumnTitles WITH_SUBDIRS{
        "     File     Disk Volume       Subdirectory            Size    Date    Time  At",
        " ------------ ----------- --------------------------- ------- -------- ------ --"};
    static constexpr ColumnTitles WITHOUT_SUBDIRS{
        "                 File      Disk Volume   Size     Date     Time   At",
        "             ------------  ----------- -------  --------  ------  --"};
    write_page_top(page, heading, with_subdirs ? WITH_SUBDIRS : WITHOUT_SUBDIRS);
}

// The printed line, written without printf since it makes up nearly all of
// a long report:
//   with a subdirectory column  "%c%s %s %s %7ld %s %s %2d\n"
//   without                     "            %c%s  %s %7ld  %s  %s  %2d\n"
void print_line(ReportPage& page, char marker, const FileEntry& file, const char* column) {
    page.about(&file);
    char* out = page.line_space();
    const int gap = column ? 1 : 2;
    if (!column) out = put_blanks(out, 12);
    *out++ = marker;
    out = put_text(out, file.file_name);
    out = put_blanks(out, gap);
    out = put_text(out, file.disk->disk_name);
    *out++ = ' ';
    if (column) {
        out = put_text(out, column);
        *out++ = ' ';
    }
    out = put_size_to_attribute(out, file, gap,
                                column ? NAME_LINE_WITH_SUBDIRS : NAME_LINE_WITHOUT_SUBDIRS);
    *out++ = '\n';
    page.line_done(out);
}

}  // namespace

void report_files_by_name(const Inventory& inventory, int code, char report_dir[64],
                          const char* date_text, char subdir_names) {
    ReportPage page;
    if (page.begin(code, report_dir, "\\FILERPT.TLV"))
        write_files_by_name(page, inventory, date_text, subdir_names);
}

void write_files_by_name(ReportPage& page, const Inventory& inventory, const char* date_text,
                         char subdir_names) {
    const bool with_subdirs = subdir_names == 'D';

    int count = 0;
    // Whether the file before shares its name: the last file's comparison
    // with its next, kept rather than made twice.
    bool same_as_previous = false;
    const auto& order = inventory.files_by_name;
    for (std::size_t at = 0; at < order.size(); ++at) {
        fetch_ahead(order, at);
        const FileEntry* file = order[at];
        const FileEntry* next = at + 1 < order.size() ? order[at + 1] : nullptr;
        if (page.page_due()) {
            if (!page.next_page()) return;
            page_top(page, date_text, with_subdirs);
        }
        if (!page.keep_printing()) return;

        const bool same_as_next = next && same_file_name(file, next);
        const bool repeated = same_as_next || same_as_previous;
        const int marker = repeated ? '*' : ' ';
        const DiskEntry* dir = file->disk;
        const long size = file->size;
        const int attribute = file->attribute;
        if (with_subdirs) {
            char column[28];
            fit_subdir_column(column, dir->subdir);
            if (page.to_screen())
                page.showf(page.line, 0, "%c%s %s %s %s %s %s %2d", marker, file->file_name,
                           dir->disk_name, column, size_text(size, 7, NAME_LINE_WITH_SUBDIRS).text,
                           file->date, file->time, attribute);
            else
                print_line(page, static_cast<char>(marker), *file, column);
        } else if (page.to_screen()) {
            page.showf(page.line, 12, "%c%s  %s %s  %s  %s  %2d", marker, file->file_name,
                       dir->disk_name, size_text(size, 7, NAME_LINE_WITHOUT_SUBDIRS).text,
                       file->date, file->time, attribute);
        } else {
            print_line(page, static_cast<char>(marker), *file, nullptr);
        }
        same_as_previous = same_as_next;
        ++page.line;
        ++count;
    }

    char screen_totals[64];
    char print_totals[96];
    std::snprintf(screen_totals, sizeof screen_totals, "* = duplicate files%16s%d files", "",
                  count);
    std::snprintf(print_totals, sizeof print_totals, "\n%13s* = duplicate files%16s%d files\n", "",
                  "", count);
    page.finish(page.line + 1, 13, screen_totals, print_totals);
}

}  // namespace talliver
