// Implements platform/terminal/window_place.h: where the 80 x 25 screen stands in a larger window.
#include "platform/terminal/window_place.h"

namespace talliver {

namespace {

constexpr Cell MARGIN{' ', 0x00};

bool on_screen(int row, int col) {
    return row >= 0 && row < SCREEN_ROWS && col >= 0 && col < SCREEN_COLS;
}

}  // namespace

ScreenPlace place_screen(int rows, int cols) {
    if (rows < SCREEN_ROWS || cols < SCREEN_COLS) return {};
    // A window of 30 rows by 91 columns gives top 5 / 2 = 2 and left 11 / 2 = 5, which leaves 3
    // rows below and 6 columns to the right.
    return {(rows - SCREEN_ROWS) / 2, (cols - SCREEN_COLS) / 2};
}

Cell window_cell(const ScreenModel& model, ScreenPlace place, int row, int col) {
    const int r = row - place.top;
    const int c = col - place.left;
    // The bounds are tested first, so model.at is not asked for a margin cell.
    return on_screen(r, c) ? model.at(r, c) : MARGIN;
}

bool window_cursor(const ScreenModel& model, ScreenPlace place, int& row, int& col) {
    // On false, row and col keep what the caller had in them.
    if (!on_screen(model.cursor_row, model.cursor_col)) return false;
    row = place.top + model.cursor_row;
    col = place.left + model.cursor_col;
    return true;
}

}  // namespace talliver
