#include "find/find_screen.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "console/keys.h"
#include "console/layout.h"
#include "console/printable.h"
#include "console/screen.h"
#include "find/find_scan.h"
#include "format/line_format.h"
#include "reports/disk_lines.h"
#include "reports/report_output.h"
#include "store/beyond_records.h"

namespace talliver {

namespace {

constexpr int TEXT_ROW = 2;
constexpr int TEXT_COL = 7;
constexpr int TEXT_WIDTH = SCREEN_COLS - TEXT_COL - 1;
constexpr int COUNT_ROW = 4;
constexpr int TITLES_ROW = 5;
constexpr int FIRST_HIT_ROW = 6;
constexpr int HIT_ROWS = 16;
constexpr int DETAIL_ROW = 22;
// Longer texts find nothing an 8.3 name, a path or a long name could hold.
constexpr std::size_t TEXT_MAX = 500;

const char* const HINT =
    "Type to find.  UP, DOWN, PgUp, PgDn, Home, End move.  ENTER: its disk.  ESC";

void blank_row(int row) {
    write_text(std::string(SCREEN_COLS, ' '), row, 0, scheme.normal);
}

// A hit as the reports with subdirectory names show a file.
void write_hit(const FileEntry& file, int row, bool selected) {
    char column[28];
    fit_subdir_column(column, file.disk->subdir);
    write_text(disk_screen_line(file.disk->disk_name, column, file).text, row, 0,
               selected ? scheme.selected : scheme.normal);
}

// The whole DOS path of the selected hit and its long name.
void write_detail(const Inventory& inventory, const FileEntry* file) {
    blank_row(DETAIL_ROW);
    if (!file) return;
    std::string detail = dos_path_of(whole_path(inventory, *file->disk), file->file_name);
    const std::string_view long_text = long_name(inventory, *file);
    if (!long_text.empty()) detail += "   " + std::string(long_text);
    write_text(printable_fit(detail, SCREEN_COLS - 1), DETAIL_ROW, 0, scheme.accent);
}

struct View {
    std::string text;
    std::size_t selected = 0;
    std::size_t top = 0;
};

void draw_frame(const char* date_text) {
    clear_screen(scheme.clear_fill);
    write_text("TALLIVER.EXE     F I N D   A   F I L E", 0, 0, scheme.normal);
    write_text(date_text, 0, 69, scheme.normal);
    write_text("Find:", TEXT_ROW, 1, scheme.normal);
    write_text("a piece of a name,  \\ for a path (\\GAMES\\),  * and ? for a pattern", 3, TEXT_COL,
               scheme.hint);
    // The hits are the lines of the reports with subdirectory names, under their titles.
    write_text(DISK_LINE_TITLES_WITH_SUBDIRS.print_1, TITLES_ROW, 0, scheme.normal);
    write_text(HINT, HINT_ROW, 1, scheme.hint);
}

void draw_hits(const Inventory& inventory, const View& view,
               const std::vector<const FileEntry*>& hits) {
    // The end of a long text stays in sight, where the user types.
    const std::string shown = view.text.size() > static_cast<std::size_t>(TEXT_WIDTH)
                                  ? view.text.substr(view.text.size() - TEXT_WIDTH)
                                  : view.text;
    write_text(std::string(TEXT_WIDTH, ' '), TEXT_ROW, TEXT_COL, scheme.box_entry);
    write_text(shown, TEXT_ROW, TEXT_COL, scheme.box_entry);

    blank_row(COUNT_ROW);
    if (view.text.empty()) {
        write_text("Type a piece of a file name", COUNT_ROW, 1, scheme.normal);
    } else if (hits.empty()) {
        write_text("no file matches", COUNT_ROW, 1, scheme.error);
    } else {
        char count[64];
        std::snprintf(count, sizeof count, "%zu %s, %zu of them shown from %zu", hits.size(),
                      hits.size() == 1 ? "file found" : "files found",
                      std::min<std::size_t>(HIT_ROWS, hits.size() - view.top), view.top + 1);
        write_text(count, COUNT_ROW, 1, scheme.normal);
    }
    for (int i = 0; i < HIT_ROWS; ++i) {
        const std::size_t at = view.top + static_cast<std::size_t>(i);
        blank_row(FIRST_HIT_ROW + i);
        if (at < hits.size()) write_hit(*hits[at], FIRST_HIT_ROW + i, at == view.selected);
    }
    write_detail(inventory, hits.empty() ? nullptr : hits[view.selected]);
    set_cursor(TEXT_ROW,
               TEXT_COL + static_cast<int>(shown.size() < static_cast<std::size_t>(TEXT_WIDTH)
                                               ? shown.size()
                                               : TEXT_WIDTH - 1));
}

// The disk a hit lies on, as Add/Update took it: its name, date, description,
// free space, the files and directories it holds, and the medium it was
// taken from where the catalogue knows it.
void show_disk(const Inventory& inventory, const FileEntry& file) {
    const DiskEntry* first = nullptr;
    std::int64_t files = 0;
    long directories = 0;
    for (const DiskEntry* dir = inventory.first_disk; dir; dir = dir->next) {
        if (compare_nocase(dir->disk_name, file.disk->disk_name) != 0) continue;
        if (!first) first = dir;
        files += whole_file_count(inventory, *dir);
        ++directories;
    }
    if (!first) first = file.disk;
    constexpr int TOP = 8;
    constexpr int LEFT = 14;
    constexpr int WIDTH = 52;
    char line[6][160];
    std::snprintf(line[0], sizeof line[0], " Disk name     %s", first->disk_name);
    std::snprintf(line[1], sizeof line[1], " Taken         %s", first->date_taken);
    std::snprintf(line[2], sizeof line[2], " Description   %s", first->description);
    std::snprintf(line[3], sizeof line[3], " Free space    %llu bytes",
                  static_cast<unsigned long long>(whole_free_space(inventory, *first)));
    std::snprintf(line[4], sizeof line[4], " Files         %lld in %ld %s",
                  static_cast<long long>(files), directories,
                  directories == 1 ? "directory" : "directories");
    std::snprintf(line[5], sizeof line[5], " Press a key to go back to the files found");
    for (int r = 0; r < 9; ++r) write_text(std::string(WIDTH, ' '), TOP + r, LEFT, scheme.box_text);
    for (int r = 0; r < 5; ++r) write_text(printable(line[r]), TOP + 1 + r, LEFT, scheme.box_text);
    // The host's path, cut in its middle so that both the folder and the
    // image's name stay in sight; a disk taken before it was kept has none.
    const std::string_view medium = taken_from(inventory, *first);
    if (!medium.empty()) {
        const std::string label = " Medium        ";
        write_text(label + printable_fit(medium, WIDTH - label.size() - 1), TOP + 6, LEFT,
                   scheme.box_text);
    }
    write_text(line[5], TOP + 7, LEFT, scheme.box_prompt);
    park_cursor();
    read_key();
}

}  // namespace

CatalogueFinder::CatalogueFinder(const Inventory& inventory)
    : inventory_(inventory), bytes_(encode_find_index(inventory, 0)) {
    for (const DiskEntry* dir = inventory.first_disk; dir; dir = dir->next)
        for (const FileEntry* file = dir->files; file; file = file->next) files_.push_back(file);
    if (!index_.open(bytes_)) bytes_.clear();
}

const std::vector<const FileEntry*>& CatalogueFinder::find(std::string_view text) {
    hits_.clear();
    const FindQuery query = make_find_query(text);
    std::optional<std::size_t> found;
    if (!bytes_.empty())
        found = index_.search_blocks(query, nullptr, [&](std::span<const std::uint32_t> files) {
            for (const std::uint32_t file : files) hits_.push_back(files_[file]);
            return true;
        });
    if (!found) {
        hits_.clear();
        scan_for_hits(inventory_, query, {}, [&](const FileEntry& file, const DirectoryNames&) {
            hits_.push_back(&file);
            return true;
        });
    }
    return hits_;
}

void run_find_screen(const Inventory& inventory, const char* date_text) {
    CatalogueFinder finder(inventory);
    View view;
    const std::vector<const FileEntry*>* hits = &finder.find(view.text);
    draw_frame(date_text);
    for (;;) {
        draw_hits(inventory, view, *hits);
        const int key = read_key();
        const std::size_t count = hits->size();
        std::size_t selected = view.selected;
        if (key == KEY_ESC_CODE) break;
        if (key == KEY_ENTER_CODE) {
            if (count == 0) {
                ring_bell();
                continue;
            }
            show_disk(inventory, *(*hits)[view.selected]);
            draw_frame(date_text);
            continue;
        }
        if (key == KEY_BACKSPACE_CODE || (key >= 0x20 && key < EXTENDED_KEY && key != 0x7F) ||
            (key > 0 && key < 0x20 && key != KEY_TAB_CODE)) {
            if (key == KEY_BACKSPACE_CODE ? view.text.empty() : view.text.size() >= TEXT_MAX) {
                ring_bell();
                continue;
            }
            if (key == KEY_BACKSPACE_CODE)
                view.text.pop_back();
            else
                view.text.push_back(static_cast<char>(key));
            hits = &finder.find(view.text);
            view.selected = 0;
            view.top = 0;
            continue;
        }
        if (count == 0) {
            ring_bell();
            continue;
        }
        switch (key) {
        case KEY_UP:
            selected = selected > 0 ? selected - 1 : 0;
            break;
        case KEY_DOWN:
            selected = std::min(count - 1, selected + 1);
            break;
        case KEY_PGUP:
            selected = selected > HIT_ROWS ? selected - HIT_ROWS : 0;
            break;
        case KEY_PGDN:
            selected = std::min(count - 1, selected + HIT_ROWS);
            break;
        case KEY_HOME_CODE:
            selected = 0;
            break;
        case KEY_END_CODE:
            selected = count - 1;
            break;
        default:
            ring_bell();
            continue;
        }
        view.selected = selected;
        if (view.selected < view.top) view.top = view.selected;
        if (view.selected >= view.top + HIT_ROWS) view.top = view.selected - HIT_ROWS + 1;
    }
    clear_screen(scheme.clear_fill);
}

}  // namespace talliver
