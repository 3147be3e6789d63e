#pragma once
// The screen pieces many dialogs share: the press-a-key lines, the work-area
// frame, the path box of the scan and the device-ready prompt of reports.

#include <string_view>

namespace talliver {

// Output choice codes.
inline constexpr int OUTPUT_PRINTER = 'p';
inline constexpr int OUTPUT_FILE = 'f';
inline constexpr int OUTPUT_SCREEN = 's';
inline constexpr int OUTPUT_CANCELLED = 2;
inline constexpr int OUTPUT_SCREEN_LEFT = 26;
inline constexpr int OUTPUT_ESC = 27;

// Blanks in normal over count cells from (row, col): how a dialog erases its
// messages, captions and fields.
void write_blanks(int row, int col, int count);

int wait_to_proceed();
int wait_to_proceed_or_cancel();
void draw_work_frame(bool on);
void show_path_box(std::string_view path);
// choice in/out ('s', 'p', 'f'; 27 when cancelled here); device receives
// "CON", "PRN" or the report file path.
void prepare_output_device(int& choice, char device[64], const char* report_path);

}  // namespace talliver
