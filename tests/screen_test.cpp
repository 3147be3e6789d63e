/*
 * Drives the screen and keyboard routines against a scripted console and reads back cells,
 * attributes and the cursor. The routines take no console argument, so a test builds its
 * ScriptedConsole before the first call. Text is placed by row and column, while a repeat starts
 * at the current cursor.
 */
#include <gtest/gtest.h>

#include "console/keys.h"
#include "console/screen.h"
#include "tests/support/scripted_console.h"

namespace talliver {
namespace {

TEST(Screen, WriteTextLeavesCursorOnLastCharacterAndRepeatReplacesIt) {
    test::ScriptedConsole console;
    write_text("ABC", 5, 10, 0x1E);
    EXPECT_EQ(console.cursor_row(), 5);
    EXPECT_EQ(console.cursor_col(), 12);
    // The cursor still rests on the C at column 12, so the X replaces it.
    write_repeat('X', 0x1E, 1);
    EXPECT_EQ(console.text(5, 10, 3), "ABX");
    EXPECT_EQ(console.cursor_col(), 13);
}

TEST(Screen, WriteRepeatAdvancesWithOneWrap) {
    struct Case {
        int row, col, count, want_row, want_col;
    };
    // Columns count on across the row end: 78 + 3 = 81 gives column 1 on row 11, and one step past
    // row 24, column 79 returns to the top left.
    for (Case c : {Case{3, 42, 30, 3, 72}, Case{3, 41, 32, 3, 73}, Case{24, 79, 1, 0, 0},
                   Case{10, 78, 3, 11, 1}}) {
        test::ScriptedConsole console;
        set_cursor(c.row, c.col);
        write_repeat('-', 0x07, c.count);
        EXPECT_EQ(console.cursor_row(), c.want_row) << c.row << "," << c.col << " x" << c.count;
        EXPECT_EQ(console.cursor_col(), c.want_col) << c.row << "," << c.col << " x" << c.count;
    }
}

TEST(Screen, ClearScreenFillsEveryCellAndHomesCursor) {
    test::ScriptedConsole console;
    write_text("junk", 12, 40, 0x70);
    clear_screen(0x1700);
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLS; ++c) {
            ASSERT_EQ(screen_model().at(r, c).ch, ' ');
            ASSERT_EQ(screen_model().at(r, c).attr, 0x17);
        }
    EXPECT_EQ(console.cursor_row(), 0);
    EXPECT_EQ(console.cursor_col(), 0);
}

TEST(Screen, ExtendedKeysArriveAsZeroThenScanCode) {
    test::ScriptedConsole console;
    console.keys({KEY_UP, KEY_DOWN, KEY_F1, 3});
    // KEY_UP comes back as 0x100 plus scan code 0x48; the raw reads split KEY_DOWN into 0 and
    // 0x50.
    EXPECT_EQ(read_key(), 0x148);
    EXPECT_EQ(read_console_char(), 0);
    EXPECT_EQ(read_console_char(), 0x50);
    EXPECT_EQ(read_key(), 0x13B);
    EXPECT_EQ(read_key(), 3);
}

TEST(Screen, TextOffTheRowIsCutNotWrapped) {
    test::ScriptedConsole console;
    write_text("ABCDEF", 0, 77, 0x07);
    EXPECT_EQ(console.text(0, 77, 3), "ABC");
    EXPECT_EQ(console.text(1, 0, 3), "   ");
}

}  // namespace
}  // namespace talliver
