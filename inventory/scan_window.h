#pragma once
// The scan's window inside the work frame, for Add/Update:
//
//     row 4    Disk:         the disk name from column 50
//     row 5    Search Path:
//     rows 6-8               the path box, 24 columns from column 47
//     row 9                  after a re-take, what changed, from column 43
//     row 10   File:         the last five file names, rows 10 to 14 from
//                            column 50, the sixth again on row 10
//     row 20                 what an archive read only in part said: its
//                            name and why, columns 2 to 54 (archives/)
//     row 23                 while a disk is named and described, the disk
//                            its name would replace, from column 2
//
// This file owns those positions; the scan, the naming of a disk and
// Add/Update draw there only through it.

#include <string_view>

namespace talliver {

// The three captions, once before the first disk.
void draw_scan_captions();
// name: the 11 characters of the disk name.
void show_scan_disk_name(const char* name);
// The path in the box: cut to the 63 characters a stored path holds, then
// broken every 24 characters over at most three rows.
void show_search_path(std::string_view path);
void show_path_box(std::string_view path);
// The path box blanked.
void clear_search_path();
// The one line said of an archive that could be read only in part (row 20,
// columns 2 to 54, left of the menu's free memory): the archive's own name
// and the text; and its blanking.
void show_archive_note(std::string_view archive, std::string_view text);
void clear_archive_note();
// The file names blanked, the captions left.
void clear_file_names();
// Everything the window drew, captions included.
void erase_scan_window();

// What the take just done changed ("New disk", "Changes: +3 -1 ~2"), cut to
// the frame; and its erasing.
void show_change_counts(std::string_view text);
void clear_change_counts();
// "Replaces GAMES taken 03/14/94, 1,234 files", or nothing for empty text:
// each call takes the place of the last one's text.
void show_replaces_notice(std::string_view text);

// The rolling file names of one scan: every directory's first file on row
// 10, each next one below it, the sixth on row 10 again.
class ScanFileNames {
public:
    // A new directory: its first file goes to the top row.
    void restart() { shown_ = 0; }
    // file_name: the 12-character stored form.
    void show(const char* file_name);

private:
    int shown_ = 0;  // rows taken from the top, 0 to 4
};

}  // namespace talliver
