#pragma once
// Where the 80 x 25 screen stands in a terminal window larger than it:
// centred, in a black margin, as a monitor shows its picture. Pure, so that
// tests read the window's cells without a terminal; the terminal backend
// paints what these give.

#include "console/screen.h"

namespace talliver {

struct ScreenPlace {
    int top = 0;   // window row of screen row 0
    int left = 0;  // window column of screen column 0
};

// The place of the screen in a window of rows x cols; an odd row or column of
// margin goes below or to the right. A window that cannot hold the screen
// gives 0, 0 (the backend shows its notice there instead).
ScreenPlace place_screen(int rows, int cols);

// What the window shows at (row, col): the screen's cell there, or in the
// margin a blank in attribute 0, black on black.
Cell window_cell(const ScreenModel& model, ScreenPlace place, int row, int col);

// The cursor's window position; false while it is parked or otherwise off
// the screen, when it is hidden.
bool window_cursor(const ScreenModel& model, ScreenPlace place, int& row, int& col);

}  // namespace talliver
