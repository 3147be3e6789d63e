#pragma once
// What the reports that walk the name order share: the one name comparison
// of their groups, and the file line of Duplicate Files and One File Only,
// which lay a file out alike, with its column titles.

#include "reports/report_page.h"
#include "store/catalogue.h"

namespace talliver {

// Two files of one name, letter case aside (compare_nocase).
bool same_file_name(const FileEntry* a, const FileEntry* b);

// The line of file on the page at page.line, name_column first:
//   with subdirectory names     "%s %s %s %6ld %s %s %2d" at column 0
//   without, indent columns in  "%s  %s  %6ld  %s  %s  %2d"
// (disk, [subdirectory column,] size in 6 columns, date, time, attribute);
// in print with its line end. The line counter is the caller's.
void write_name_order_line(ReportPage& page, const char* name_column, const FileEntry& file,
                           bool with_subdirs, int indent);

// The column titles over those lines, for the same indent (at most 12).
ColumnTitles name_order_titles(bool with_subdirs, int indent);

}  // namespace talliver
