#include "reports/duplicates_report.h"

#include <cstdio>

#include "format/line_format.h"
#include "reports/name_order.h"
#include "reports/name_order_lines.h"
#include "reports/report_output.h"
#include "reports/report_page.h"

namespace talliver {

namespace {

// As wide as the rule under File, so the columns behind it stay in line when the name is left out.
constexpr const char NO_NAME[] = "            ";  // 12 blanks
// A group breaks its page one line before the limits every other report
// uses; only its last line may still take the last row.
constexpr int SCREEN_GROUP_LIMIT = SCREEN_LAST_ROW;
constexpr int PRINT_GROUP_LIMIT = PRINT_LAST_LINE;

void page_top(ReportPage& page, const char* date_text, bool with_subdirs) {
    char heading[80];
    std::snprintf(heading, sizeof heading, "TALLIVER.EXE%5sDuplicate Files Report%6s%s%3s%3d", "",
                  "", date_text, "", page.page);
    write_page_top(page, heading, name_order_titles(with_subdirs, /*indent=*/12));
}

// One file's line; the last line of a group is followed by an empty one.
void write_line(ReportPage& page, const FileEntry* file, const char* name, bool with_subdirs,
                bool group_end) {
    write_name_order_line(page, name, *file, with_subdirs, /*indent=*/12);
    if (group_end && !page.to_screen()) page.put("\n");
}

}  // namespace

void duplicate_files_report(const Inventory& inventory, int code, char report_dir[64],
                            const char* date_text, char subdir_names) {
    ReportPage page;
    if (page.begin(code, report_dir, "\\DUPRPT.TLV"))
        write_duplicate_files(page, inventory, date_text, subdir_names);
}

void write_duplicate_files(ReportPage& page, const Inventory& inventory, const char* date_text,
                           char subdir_names) {
    const bool with_subdirs = subdir_names == 'D';
    const auto room_left = [&] {
        return page.to_screen() ? page.line < SCREEN_GROUP_LIMIT : page.line < PRINT_GROUP_LIMIT;
    };

    int count = 0;
    bool group_open = false;  // a group's first line has been written
    const auto& order = inventory.files_by_name;
    // The file after the one at, or null at the end of the order.
    const auto after = [&](std::size_t k) -> const FileEntry* {
        return k + 1 < order.size() ? order[k + 1] : nullptr;
    };
    std::size_t at = 0;
    const auto step = [&] { fetch_ahead(order, ++at); };
    while (after(at)) {
        if ((page.to_screen() && page.line >= SCREEN_GROUP_LIMIT) ||
            page.line >= PRINT_GROUP_LIMIT) {
            if (!page.next_page()) return;
            page_top(page, date_text, with_subdirs);
        }
        if (!page.keep_printing()) return;

        while (after(at) && !same_file_name(order[at], after(at))) step();
        bool listing = false;
        while (after(at) && same_file_name(order[at], after(at)) && room_left()) {
            write_line(page, order[at], group_open ? NO_NAME : order[at]->file_name, with_subdirs,
                       /*group_end=*/false);
            group_open = true;
            listing = true;
            ++count;
            ++page.line;
            step();
        }
        if (!listing) continue;
        // A full page in the middle of a group: it goes on after the break.
        if (after(at) && same_file_name(order[at], after(at))) continue;

        write_line(page, order[at], NO_NAME, with_subdirs, /*group_end=*/true);
        page.line += 2;
        ++count;
        group_open = false;
    }

    char screen_totals[64];
    char print_totals[96];
    std::snprintf(screen_totals, sizeof screen_totals, "%d records found for duplicates check",
                  count);
    std::snprintf(print_totals, sizeof print_totals, "%21s%d records found for duplicates check\n",
                  "", count);
    page.finish(page.line, 21, screen_totals, print_totals);
}

}  // namespace talliver
