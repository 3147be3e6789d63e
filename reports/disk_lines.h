#pragma once
// What the reports that list files disk by disk (All Files by Disk and by
// SubDir, One Disk Only) share: a file's line and the column titles over it.

#include "reports/report_page.h"
#include "store/catalogue.h"

namespace talliver {

// The line of file on the page at page.line, disk (its name or blanks)
// first; column is the subdirectory column (fit_subdir_column), or null for
// a report without subdirectory names:
//   with it     "%s %s %s %s %s %s %2d" at column 0
//   without     "%s  %s %s  %s  %s  %2d" at column 12
//   no disk     "%s %s  %s  %s  %2d" at column 22, under its directory's
//               heading (All Files by SubDir; column null too)
// ([disk,] [column,] 8.3 name, size in 7 columns, date, time, attribute); in
// print put_file_line's line. The line counter is the caller's.
void write_disk_line(ReportPage& page, const char* disk, const char* column, const FileEntry& file);

// The screen's form of that line and the column it stands at: what
// write_disk_line shows, and how the find screen shows its hits. The screen
// draws a name's control bytes as they are, where print marks them.
struct DiskScreenLine {
    char text[160];
    int col;
};
DiskScreenLine disk_screen_line(const char* disk, const char* column, const FileEntry& file);

// The titles over those lines, as One Disk Only shows and both print them.
inline constexpr ColumnTitles DISK_LINE_TITLES_WITH_SUBDIRS{
    "Disk Volume       Subdirectory              File       Size    Date    Time  At",
    "----------- --------------------------- ------------ ------- -------- ------ --"};
inline constexpr ColumnTitles DISK_LINE_TITLES_WITHOUT_SUBDIRS{
    "            Disk Volume      File       Size     Date     Time   At",
    "            -----------  ------------ -------  --------  ------  --"};

}  // namespace talliver
