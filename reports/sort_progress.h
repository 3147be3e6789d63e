#pragma once
// The progress dots of the name-order sort at row 10 from column 46: one dot
// when the sort starts, one more after every directory beyond the tenth; a
// full row of 23 is wiped and the dots start again at column 46.

namespace talliver {

class SortProgress {
public:
    // Writes the first dot.
    void start();
    // After each directory, with files or without; also lets the screen show.
    void after_entry();
    // Wipes the dots.
    void finish();

private:
    void dot();
    int entries_ = 0;
    int next_col_ = 0;
};

}  // namespace talliver
