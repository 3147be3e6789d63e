#pragma once
// The output channel every report shares: the output choice, report file
// names, the open with its retry dialogue, the page model, the stop-printing
// poll, the common end of a report, the subdirectory column and the
// "Nothing to Report!" notice.

#include <string_view>

#include "console/dos_services.h"

namespace talliver {

inline constexpr int NO_PAGE_YET = 99;
inline constexpr int SCREEN_LAST_ROW = 21;
inline constexpr int PRINT_LAST_LINE = 60;
inline constexpr int SUMMARY_PRINT_LAST_LINE = 59;

// OUTPUT_PRINTER, OUTPUT_FILE, OUTPUT_SCREEN, or OUTPUT_CANCELLED after ESC.
int pick_output_choice();
// Appends a report's file name ("\DISKRPT.TLV") to report_dir in place; the
// result is cut to 63 characters.
void append_report_file_name(char report_dir[64], const char* file_name);
// Opens the device or file, asking to retry on failure. False when the user
// gave up (Q). A file is written beside the one it replaces and put in its
// place when it is closed complete (dos::open_replacing): a kill or a full
// disk leaves the previous one.
bool open_report_output(std::string_view name, dos::OpenMode mode, dos::File& out);
// 0 to go on; KEY_ESC_CODE when the user stopped the printout (out is then
// closed).
int check_stop_printing(dos::File& printer);
// Exactly 27 characters and a terminator.
void fit_subdir_column(char dest[28], const char* subdir);
void show_nothing_to_report();
// Erases the device-ready notice at rows 16 to 18 from column 36 (rows 17
// and 18 only with with_row_16 false). After Q at the open all three go:
// the printer's notice has a line on row 16.
// Row 18 is cleared to the edge of the screen: the "File:" line of a long
// report path reaches past the notice's 37 columns.
void erase_device_notice(bool with_row_16 = true);

}  // namespace talliver
