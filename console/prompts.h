#pragma once
// The screen pieces many dialogs share: the press-a-key lines, the error
// notice, the work-area frame and the device-ready prompt of reports.

#include <span>
#include <string_view>

#include "console/keys.h"

namespace talliver {

// Output choice codes: what the output choice gives (printer, file, screen,
// or cancelled with ESC), and how a report came back through the menu
// status (left at a screen page prompt, or ESC at the device-ready prompt).
inline constexpr int OUTPUT_PRINTER = 'p';
inline constexpr int OUTPUT_FILE = 'f';
inline constexpr int OUTPUT_SCREEN = 's';
inline constexpr int OUTPUT_CANCELLED = 2;
inline constexpr int OUTPUT_SCREEN_LEFT = 26;
inline constexpr int OUTPUT_ESC = KEY_ESC_CODE;

inline constexpr std::string_view PRESS_A_KEY = "Press a key to continue";

// Blanks in normal over count cells from (row, col): how a dialog erases its
// messages, captions and fields.
void write_blanks(int row, int col, int count);

// The error notice: reason and PRESS_A_KEY on the notice rows, a key, then
// both erased.
void show_error_notice(std::string_view reason);

// Where a report file or the export went: "Written to " and the host path
// (dos::host_path_of) on WRITTEN_ROW, in normal. It stands with the menu
// until erase_written_notice (the main loop's next choice) takes it away.
void show_written_notice(std::string_view dos_path);
void erase_written_notice();
// When nothing else follows on its screen (the program is about to end),
// PRESS_A_KEY below a standing notice and a key, so that it is read.
void hold_written_notice();

// One line of a pick list: its text at (row, col), the key that picks it
// (under the one case rule) and what picking it gives.
struct PickLine {
    const char* text;
    int row;
    int col;
    int key;
    int result;
};

// The pick lists beside the main menu (the report kinds, the output
// choice): the lines shown, the first highlighted; DOWN and UP move round
// them, a line's key moves the highlight there and picks it, ENTER picks the
// highlighted one, ESC gives cancelled, any other key rings the bell. The
// lines stay on the screen for the caller to erase.
int pick_from_lines(std::span<const PickLine> lines, int cancelled);

int wait_to_proceed();
int wait_to_proceed_or_cancel();
void draw_work_frame(bool on);
// choice in/out (OUTPUT_SCREEN, OUTPUT_PRINTER, OUTPUT_FILE; OUTPUT_ESC when
// cancelled here); device receives
// "CON", "PRN" or the report file path.
void prepare_output_device(int& choice, char device[64], const char* report_path);

}  // namespace talliver
