/*
 * Draws sort progress from a count and a next column kept between calls; start() must come first,
 * as it resets both.
 */
#include "reports/sort_progress.h"

#include "console/screen.h"

namespace talliver {

namespace {

constexpr int PROGRESS_ROW = 10;
constexpr int PROGRESS_FIRST_COL = 46;
constexpr int PROGRESS_END_COL = 69;  // a dot never goes here
constexpr int PROGRESS_DOT = 249;
constexpr int QUIET_ENTRIES = 10;  // directories covered by the first dot
// Must span columns 46 to 68, or old dots survive a wipe.
constexpr const char* PROGRESS_BLANKS = "                       ";  // 23

}  // namespace

void SortProgress::start() {
    entries_ = 0;
    next_col_ = PROGRESS_FIRST_COL;
    dot();
}

void SortProgress::after_entry() {
    // The 11th entry draws the second dot, at column 47.
    if (++entries_ > QUIET_ENTRIES) dot();
    screen_pulse();
}

void SortProgress::finish() {
    write_text(PROGRESS_BLANKS, PROGRESS_ROW, PROGRESS_FIRST_COL, scheme.normal);
}

void SortProgress::dot() {
    // Tested before drawing, so a full row stays visible until the 24th dot.
    if (next_col_ == PROGRESS_END_COL) {
        finish();
        next_col_ = PROGRESS_FIRST_COL;
    }
    set_cursor(PROGRESS_ROW, next_col_++);
    write_repeat(PROGRESS_DOT, scheme.selected, 1);
}

}  // namespace talliver
