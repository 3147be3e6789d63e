#include "reports/one_disk_file_reports.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "console/screen.h"
#include "format/line_format.h"
#include "reports/disk_lines.h"
#include "reports/name_order.h"
#include "reports/name_order_lines.h"
#include "reports/report_output.h"
#include "reports/report_page.h"

namespace talliver {

namespace {

constexpr int DISK_NAME_WIDTH = 11;
constexpr int FILE_NAME_WIDTH = 12;
constexpr int FULL_STOP_POSITION = 8;                  // 0-based: the 9th character
// Takes the place of a disk name already shown. The line formats print the name with a bare "%s",
// so these blanks must fill the column themselves.
constexpr const char NO_DISK_NAME[] = "           ";   // 11 blanks
constexpr const char NO_FILE_NAME[] = "            ";  // 12 blanks

// Position by position over width characters: the same byte, or "?" in the
// pattern. A text that ends early reads as NULs from there on, so a short
// name is never read beyond its end.
bool match_positions(const char* name, const char* pattern, int width, int always_matching) {
    // Once a text has ended, its pointer is not read again. With name "AB" and pattern "AB?",
    // position 2 pairs NUL with "?" and fits, and from position 3 on both sides read as NUL;
    // pattern "ABC" fails at position 2.
    bool name_ended = false;
    bool pattern_ended = false;
    for (int i = 0; i < width; ++i) {
        const char n = name_ended ? '\0' : name[i];
        const char p = pattern_ended ? '\0' : pattern[i];
        name_ended = n == '\0';
        pattern_ended = p == '\0';
        if (i == always_matching) continue;
        if (p != '?' && n != p) return false;
    }
    return true;
}

bool same_nocase(const char* a, const char* b) {
    return compare_nocase(a, b) == 0;
}

// "TALLIVER.EXE     Selected Disk "PATTERN"" and what follows it.
std::string selected_heading(const char* title, const char* pattern) {
    return std::string("TALLIVER.EXE     ") + title + " \"" + pattern + "\"";
}

// ---- One disk ---------------------------------------------------------------

void disk_page_top(ReportPage& page, const char* pattern, const char* date_text,
                   bool with_subdirs) {
    char heading[112];
    std::snprintf(heading, sizeof heading, "%s  %s   %3d",
                  selected_heading("Selected Disk", pattern).c_str(), date_text, page.page);
    write_page_top(page, heading,
                   with_subdirs ? DISK_LINE_TITLES_WITH_SUBDIRS : DISK_LINE_TITLES_WITHOUT_SUBDIRS);
}

// Leaves page.line and page.page alone. On paper only the heading comes from here; the result
// itself is the "0 files found" totals line of write_one_disk.
void disk_not_found_page(ReportPage& page, const char* pattern, const char* date_text) {
    const std::string heading = selected_heading("Selected Disk", pattern) + "   " + date_text;
    if (page.to_screen()) {
        page.show(0, 0, heading);
        page.showf(3, 27, "Disk %s not found", pattern);
    } else {
        page.put(heading);
        page.put("\n\n\n");
    }
}

// A matching directory without files does not count, so a disk with nothing but empty directories
// gets the not-found page.
bool disk_has_files(const Inventory& inventory, const char* pattern) {
    for (const DiskEntry* dir = inventory.first_disk; dir; dir = dir->next)
        if (dir->files && match_disk_name(dir->disk_name, pattern)) return true;
    return false;
}

// ---- One file ---------------------------------------------------------------

void file_page_top(ReportPage& page, const char* pattern, const char* date_text,
                   bool with_subdirs) {
    char heading[112];
    std::snprintf(heading, sizeof heading, "%s  %s %3d",
                  selected_heading("Selected File", pattern).c_str(), date_text, page.page);
    write_page_top(page, heading, name_order_titles(with_subdirs, /*indent=*/11));
}

}  // namespace

// Without a "?" in the pattern, equality under compare_nocase is enough. Otherwise, or when that
// fails, the 11 positions are compared byte by byte, where case counts: "disk?" does not fit
// "DISK1". The -1 means that no position is skipped.
int match_disk_name(const char* disk_name, const char* pattern) {
    if (!std::strchr(pattern, '?') && same_nocase(disk_name, pattern)) return 1;
    return match_positions(disk_name, pattern, DISK_NAME_WIDTH, /*always_matching=*/-1) ? 1 : 0;
}

// Position 8 fits whatever it holds, so "README  .TXT" also finds "README   TXT". The other
// positions are compared by byte, so case counts.
int match_file_name(const char* file_name, const char* pattern) {
    return match_positions(file_name, pattern, FILE_NAME_WIDTH, FULL_STOP_POSITION) ? 1 : 0;
}

// code is a copy, so what begin does to it stays here, but report_dir is the caller's: for file
// output begin appends the file name to it. When begin returns false, no part of the report is
// written.
void report_one_disk(const Inventory& inventory, int code, const char* pattern, char report_dir[64],
                     const char* date_text, char subdir_names) {
    ReportPage page;
    if (page.begin(code, report_dir, "\\ONEDISK.TLV"))
        write_one_disk(page, inventory, pattern, date_text, subdir_names);
}

void write_one_disk(ReportPage& page, const Inventory& inventory, const char* pattern,
                    const char* date_text, char subdir_names) {
    const bool with_subdirs = subdir_names == 'D';

    int count = 0;
    if (!disk_has_files(inventory, pattern)) {
        disk_not_found_page(page, pattern, date_text);
    } else {
        const char* name_column = NO_DISK_NAME;
        const DiskEntry* previous = nullptr;  // the previous matching directory
        for (const DiskEntry* dir = inventory.first_disk; dir; dir = dir->next) {
            if (!match_disk_name(dir->disk_name, pattern)) continue;
            if (previous && !same_nocase(previous->disk_name, dir->disk_name))
                name_column = dir->disk_name;
            previous = dir;
            char column[28];
            if (with_subdirs && dir->files) fit_subdir_column(column, dir->subdir);
            for (const FileEntry* file = dir->files; file; file = file->next) {
                if (page.page_due()) {
                    if (!page.next_page()) return;
                    disk_page_top(page, pattern, date_text, with_subdirs);
                    name_column = dir->disk_name;
                }
                if (!page.keep_printing()) return;

                write_disk_line(page, name_column, with_subdirs ? column : nullptr, *file);
                ++page.line;
                ++count;
                name_column = NO_DISK_NAME;
            }
        }
    }

    // Nothing listed: the screen keeps only its not-found line.
    std::string screen_totals;
    if (count > 0) {
        char text[96];
        std::snprintf(text, sizeof text, "%d files found for disk \"%s\"", count, pattern);
        screen_totals = text;
    }
    char print_totals[112];
    std::snprintf(print_totals, sizeof print_totals, "\n%22s%d files found for disk \"%s\"\n", "",
                  count, pattern);
    page.finish(page.line + 1, 22, screen_totals, print_totals);
}

void report_one_file(const Inventory& inventory, int code, const char* pattern, char report_dir[64],
                     const char* date_text, char subdir_names) {
    ReportPage page;
    if (page.begin(code, report_dir, "\\ONEFILE.TLV"))
        write_one_file(page, inventory, pattern, date_text, subdir_names);
}

void write_one_file(ReportPage& page, const Inventory& inventory, const char* pattern,
                    const char* date_text, char subdir_names) {
    const bool with_subdirs = subdir_names == 'D';

    int count = 0;
    const FileEntry* shown = nullptr;  // the entry whose name the name column showed last
    const auto& order = inventory.files_by_name;
    for (std::size_t at = 0; at < order.size(); ++at) {
        fetch_ahead(order, at);
        const FileEntry* const file = order[at];
        if (!match_file_name(file->file_name, pattern)) continue;
        bool page_start = false;
        if (page.page_due()) {
            if (!page.next_page()) return;
            file_page_top(page, pattern, date_text, with_subdirs);
            page_start = true;
        }
        if (!page.keep_printing()) return;

        const char* name_column = NO_FILE_NAME;
        if (page_start || !shown || !same_nocase(shown->file_name, file->file_name)) {
            name_column = file->file_name;
            shown = file;
        }
        write_name_order_line(page, name_column, *file, with_subdirs, /*indent=*/11);
        ++page.line;
        ++count;
    }

    if (count == 0) {
        char line[96];
        if (page.to_screen()) {
            page.showf(0, 23, "Selected File Report     %s", date_text);
            page.showf(3, 26, "File %s not found", pattern);
            page.finish(0, 0, "", "");
        } else {
            page.putf("%23sSelected File Report     %s\n\n\n", "", date_text);
            // Its own line, with a line end like every other line of a report.
            std::snprintf(line, sizeof line, "%27sFile %s not found\n", "", pattern);
            page.finish(0, 0, "", line);
        }
    } else {
        char screen_totals[96];
        char print_totals[112];
        std::snprintf(screen_totals, sizeof screen_totals, "%d records found for file name \"%s\"",
                      count, pattern);
        std::snprintf(print_totals, sizeof print_totals,
                      "\n\n%19s%d records found for file name \"%s\"\n", "", count, pattern);
        page.finish(page.line + 2, 19, screen_totals, print_totals);
    }
    erase_device_notice();
}

}  // namespace talliver
