// The window a terminal larger than 80 x 25 shows: the screen centred in a
// black margin, the cursor moved with it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/screen.h"
#include "platform/terminal/window_place.h"

namespace talliver {
namespace {

constexpr Cell MARGIN{' ', 0x00};

TEST(TerminalWindow, TheScreenStandsInTheMiddleOfTheWindow) {
    struct Case {
        int rows, cols, top, left;
    };
    for (Case c :
         {Case{25, 80, 0, 0}, Case{26, 81, 0, 0}, Case{27, 82, 1, 1}, Case{40, 120, 7, 20},
          Case{30, 100, 2, 10}, Case{25, 200, 0, 60}, Case{24, 120, 0, 0}, Case{40, 79, 0, 0}}) {
        const ScreenPlace place = place_screen(c.rows, c.cols);
        EXPECT_EQ(place.top, c.top) << c.cols << " x " << c.rows;
        EXPECT_EQ(place.left, c.left) << c.cols << " x " << c.rows;
    }
}

// A 120 x 40 window read cell by cell: the screen's corners, a text on it,
// and the margin on every side in black.
TEST(TerminalWindow, A120By40WindowShowsTheScreenInABlackMargin) {
    ScreenModel model;
    for (Cell& cell : model.cells) cell = {' ', 0x17};
    model.at(0, 0) = {'A', 0x1E};
    model.at(24, 79) = {'Z', 0x1C};
    const std::string_view title = "TALLIVER.EXE Version 2.10";
    for (std::size_t i = 0; i < title.size(); ++i)
        model.at(2, 27 + static_cast<int>(i)) = {static_cast<std::uint8_t>(title[i]), 0x1E};

    const ScreenPlace place = place_screen(40, 120);
    auto at = [&](int row, int col) { return window_cell(model, place, row, col); };
    EXPECT_EQ(at(7, 20), (Cell{'A', 0x1E}));
    EXPECT_EQ(at(31, 99), (Cell{'Z', 0x1C}));
    EXPECT_EQ(at(7, 21), (Cell{' ', 0x17}));
    std::string row9;
    for (int c = 47; c < 47 + static_cast<int>(title.size()); ++c)
        row9 += static_cast<char>(at(9, c).ch);
    EXPECT_EQ(row9, title);

    struct Spot {
        int row, col;
    };
    for (Spot m : {Spot{0, 0}, Spot{39, 119}, Spot{6, 20}, Spot{7, 19}, Spot{32, 99}, Spot{31, 100},
                   Spot{20, 0}, Spot{20, 119}, Spot{0, 60}, Spot{39, 60}})
        EXPECT_EQ(at(m.row, m.col), MARGIN) << m.row << "," << m.col;

    int row = -1, col = -1;
    model.cursor_row = 6;
    model.cursor_col = 8;
    ASSERT_TRUE(window_cursor(model, place, row, col));
    EXPECT_EQ(row, 13);
    EXPECT_EQ(col, 28);
    model.cursor_row = PARKED_ROW;
    model.cursor_col = 0;
    EXPECT_FALSE(window_cursor(model, place, row, col));
}

}  // namespace
}  // namespace talliver
