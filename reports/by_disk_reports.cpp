#include "reports/by_disk_reports.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "console/keys.h"
#include "console/prompts.h"
#include "console/screen.h"
#include "format/line_format.h"
#include "reports/disk_lines.h"
#include "reports/report_output.h"
#include "reports/report_page.h"
#include "store/beyond_records.h"

namespace talliver {

namespace {

constexpr PickLine MENU[3] = {
    {"<1> All Files by Disk", 6, 46, '1', REPORT_ALL_BY_DISK},
    {"<2> All Files by SubDir", 9, 46, '2', REPORT_BY_SUBDIR},
    {"<3> Disk Summary", 12, 46, '3', REPORT_SUMMARY},
};

// As wide as the 11 dashes under Disk Volume, so the columns after it stay in line where the
// disk's name is left out.
constexpr const char BLANK_DISK[] = "           ";  // 11 blanks
constexpr const char ROOT_LABEL[] = "Root Directory";

// Names that differ only in case count as the same disk.
bool same_name(const char* a, const char* b) {
    return compare_nocase(a, b) == 0;
}
// A root directory is recorded with a single blank as its path, not with an empty string.
bool is_root(const DiskEntry& dir) {
    return std::strcmp(dir.subdir, " ") == 0;
}

// ---- All files by disk ----------------------------------------------------

void all_files_page_top(ReportPage& page, const char* date_text, bool with_subdirs) {
    char heading[80];
    std::snprintf(heading, sizeof heading, "TALLIVER.EXE%7sAll Files by Disk%10s%s%3s%3d", "", "",
                  date_text, "", page.page);
    // Its first title row on the screen sets its words apart otherwise.
    ColumnTitles titles =
        with_subdirs ? DISK_LINE_TITLES_WITH_SUBDIRS : DISK_LINE_TITLES_WITHOUT_SUBDIRS;
    titles.screen_1 =
        with_subdirs
            ? "Disk Volume       Subdirectory             File       Size     Date    Time  At"
            : "Disk Volume     File        Size     Date     Time   At";
    write_page_top(page, heading, titles);
}

}  // namespace

void write_all_files_by_disk(ReportPage& page, const Inventory& inventory, const char* date_text,
                             char subdir_names) {
    const bool with_subdirs = subdir_names == 'D';
    const DiskEntry* last_listed = nullptr;  // the directory of the last file line
    int count = 0;
    for (const DiskEntry* dir = inventory.first_disk; dir; dir = dir->next) {
        char column[28];
        if (with_subdirs && dir->files) fit_subdir_column(column, dir->subdir);
        for (const FileEntry* file = dir->files; file; file = file->next) {
            const bool opens_group =
                file == dir->files && (with_subdirs || !last_listed ||
                                       !same_name(last_listed->disk_name, dir->disk_name));
            // The separator goes before the page test: it may end a page, and
            // a page never begins with it.
            if (opens_group && last_listed) {
                ++page.line;
                if (!page.to_screen()) page.put("\n");
            }
            bool page_start = false;
            if (page.page_due()) {
                if (!page.next_page()) return;
                all_files_page_top(page, date_text, with_subdirs);
                page_start = true;
            }
            if (!page.keep_printing()) return;

            const char* disk = opens_group || page_start ? dir->disk_name : BLANK_DISK;
            write_disk_line(page, disk, with_subdirs ? column : nullptr, *file);
            ++page.line;
            ++count;
            last_listed = dir;
        }
    }
    char screen_totals[32];
    char print_totals[96];
    std::snprintf(screen_totals, sizeof screen_totals, "%d files", count);
    std::snprintf(print_totals, sizeof print_totals, "\n%58s%d files\n", "", count);
    page.finish(page.line + 1, 58, screen_totals, print_totals);
}

namespace {

// ---- All files by disk and subdirectory -----------------------------------

void by_subdir_page_top(ReportPage& page, const char* date_text) {
    // The heading stands on the first page only. The titles then start at row 2 and leave
    // page.line at 5; on later pages they start at row 0 and leave it at 3.
    if (page.first_page()) {
        char heading[80];
        std::snprintf(heading, sizeof heading, "TALLIVER.EXE%5sAll Files by Disk/Subdirectory%4s%s",
                      "", "", date_text);
        write_heading(page, heading);
        page.line = 2;
    } else {
        page.line = 0;
    }
    if (page.to_screen()) {
        page.show(page.line, 0, "Disk Volume - Subdirectory");
        page.showf(page.line + 1, 26, "File       Size     Date     Time   At   pg:%4d", page.page);
        page.show(page.line + 2, 22, "------------ -------  --------  ------  --");
    } else {
        page.put("Disk Volume - Subdirectory\n");
        page.putf("                          File       Size     Date     Time   At   pg:%4d\n",
                  page.page);
        page.put("                      ------------ -------  --------  ------  --\n");
    }
    page.line += 3;
    // Raised after the titles have shown the number, so the next page gets the next one.
    ++page.page;
}

}  // namespace

void write_by_subdir_report(ReportPage& page, const Inventory& inventory, const char* date_text) {
    int disks = 0;
    int directories = 0;
    long files = 0;
    const DiskEntry* previous = nullptr;  // the directory of the last group line
    for (const DiskEntry* dir = inventory.first_disk; dir; dir = dir->next) {
        for (const FileEntry* file = dir->files; file; file = file->next) {
            if (page.page_due()) {
                const bool first = page.first_page();
                if (!page.next_page()) return;
                by_subdir_page_top(page, date_text);
                if (first) disks = 1;
                if (!first && previous && same_name(previous->disk_name, dir->disk_name)) {
                    // One blank row follows, in print as on the screen: the
                    // group line of a new directory brings its own.
                    if (page.to_screen())
                        page.show(page.line, 6, "subdirectory is contined from the previous page");
                    else
                        page.put("       subdirectory is contined from the previous page\n");
                    ++page.line;
                    if (previous == dir) {
                        ++page.line;
                        if (!page.to_screen()) page.put("\n");
                    }
                }
            }
            if (!page.keep_printing()) return;

            // A group is one directory record, not one name: two directories
            // whose paths were cut to the same 63 characters are two groups,
            // each counted in the totals.
            if (previous != dir) {
                if (previous) {
                    ++page.line;
                    if (!page.to_screen()) page.put("\n");
                }
                const char* label = is_root(*dir) ? ROOT_LABEL : dir->subdir;
                if (page.to_screen())
                    page.showf(page.line, 0, "%s   %s", dir->disk_name, label);
                else {
                    page.about_directory(dir);
                    page.putf("%s   %s\n", dir->disk_name, label);
                }
                ++page.line;
                if (previous && !same_name(previous->disk_name, dir->disk_name)) ++disks;
                ++directories;
                // The whole count: a directory of more files than its
                // record's 16 bits holds counts them all.
                files += whole_file_count(inventory, *dir);
                previous = dir;
            }

            write_disk_line(page, nullptr, nullptr, *file);
            ++page.line;
        }
    }
    char screen_totals[64];
    char print_totals[96];
    std::snprintf(screen_totals, sizeof screen_totals, "%5d disk(s) %5d directories %9ld files",
                  disks, directories, files);
    std::snprintf(print_totals, sizeof print_totals,
                  "\n                 %5d disk(s) %5d directories %9ld files\n", disks, directories,
                  files);
    page.finish(page.line + 1, 8, screen_totals, print_totals);
}

namespace {

// ---- Disk summary -----------------------------------------------------------

void summary_page_top(ReportPage& page, const char* date_text) {
    if (page.first_page()) {
        char heading[80];
        std::snprintf(heading, sizeof heading, "TALLIVER.EXE%12sSummary Report%12s%s", "", "",
                      date_text);
        write_heading(page, heading);
        page.line = 2;
    } else {
        page.line = 0;
    }
    char titles[96];
    std::snprintf(titles, sizeof titles,
                  "Disk Volume  Date Input  Free Bytes  Description                    page %4d",
                  page.page);
    const char* rule = "-----------  ----------  ----------  ------------------------------";
    if (page.to_screen()) {
        page.show(page.line, 0, titles);
        page.show(page.line + 1, 0, rule);
    } else {
        page.put(titles);
        page.put("\n");
        page.put(rule);
        page.put("\n");
    }
    // Leaves page.line at 4 on the first page and at 2 on later ones, where the continuation
    // notice is put.
    page.line += 2;
    ++page.page;
}

}  // namespace

void write_summary_report(ReportPage& page, const Inventory& inventory, const char* date_text) {
    page.set_print_last_line(SUMMARY_PRINT_LAST_LINE);
    int disks = 0;
    long files = 0;
    const DiskEntry* last_disk = nullptr;  // the directory whose disk line came last
    for (const DiskEntry* dir = inventory.first_disk; dir; dir = dir->next) {
        bool later_page_top = false;
        if (page.page_due()) {
            later_page_top = !page.first_page();
            if (!page.next_page()) return;
            summary_page_top(page, date_text);
        }
        if (!page.keep_printing()) return;

        const char* label;
        if (!last_disk || !same_name(last_disk->disk_name, dir->disk_name)) {
            ++page.line;
            const unsigned long free_space = dir->free_space;
            if (page.to_screen())
                page.showf(page.line, 0, "%s  %s    %10lu  %s", dir->disk_name, dir->date_taken,
                           free_space, dir->description);
            else
                page.putf("\n%s  %s    %10lu  %s\n", dir->disk_name, dir->date_taken, free_space,
                          dir->description);
            ++page.line;
            ++disks;
            last_disk = dir;
            // In catalogue order a disk's root comes first among its directories.
            label = ROOT_LABEL;
        } else {
            label = dir->subdir;
            if (later_page_top) {
                if (page.to_screen())
                    page.showf(2, 0, "%s %s", dir->disk_name,
                               "is continued from the previous page");
                else
                    page.putf("%s is continued from the previous page\n", dir->disk_name);
                page.line = 4;
            }
        }
        // The whole count: a directory of more files than its record's 16
        // bits holds shows them all.
        const long count = static_cast<long>(whole_file_count(inventory, *dir));
        if (page.to_screen())
            page.showf(page.line, 1, "%7ld files in %s", count, label);
        else
            page.putf(" %7ld files in %s\n", count, label);
        ++page.line;
        files += count;
    }
    char screen_totals[48];
    char print_totals[80];
    std::snprintf(screen_totals, sizeof screen_totals, "%5d disk(s), %9ld files", disks, files);
    std::snprintf(print_totals, sizeof print_totals,
                  "\n                   %5d disk(s), %9ld files\n", disks, files);
    page.finish(page.line + 1, 19, screen_totals, print_totals);
}

int pick_by_disk_report() {
    const int result = pick_from_lines(MENU, /*cancelled=*/0);
    for (const PickLine& line : MENU)
        write_text(std::string(std::strlen(line.text), ' '), line.row, line.col, scheme.normal);
    return result;
}

// Asks where the report goes, then writes the one that kind names; a kind that is neither of the
// two tested gives the all-files report. When the choice is cancelled, no report is begun.
void run_by_disk_report(const Inventory& inventory, int& code, char report_dir[64], int kind,
                        const char* date_text, char subdir_names) {
    code = pick_output_choice();
    if (code == OUTPUT_CANCELLED) return;
    // The summary and the by-subdirectory report leave the caller's code as
    // the output choice made it; only the all-files report passes back how
    // it ended.
    int own_code = code;
    ReportPage page;
    // begin gets the copy in this branch and the next, so the caller's code is not touched by it.
    if (kind == REPORT_SUMMARY) {
        if (page.begin(own_code, report_dir, "\\SUMRPT.TLV"))
            write_summary_report(page, inventory, date_text);
    } else if (kind == REPORT_BY_SUBDIR) {
        if (page.begin(own_code, report_dir, "\\SUBRPT.TLV"))
            write_by_subdir_report(page, inventory, date_text);
    } else if (!page.begin(code, report_dir, "\\DISKRPT.TLV")) {
        // Esc while the report is being begun counts as a cancelled choice; any other code is left
        // for the caller to read.
        if (code == OUTPUT_ESC) code = OUTPUT_CANCELLED;
    } else {
        write_all_files_by_disk(page, inventory, date_text, subdir_names);
        // Asked after the writer has returned, since it can return early from a page prompt as
        // well as at the end of the list.
        if (page.left_at_page_prompt()) code = OUTPUT_SCREEN_LEFT;
    }
}

}  // namespace talliver
