/*
 * Checks the key prompts, the work frame, the path box and the output device notices by running
 * them on a scripted console and reading back its text, attributes and cursor. Keys are queued
 * before a call and taken in order. A call that wants a key when the queue is empty throws
 * ScriptExhausted, which lets a test look at a prompt that is still on the screen. Cells that
 * nothing has written keep attribute 0x07.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/keys.h"
#include "console/prompts.h"
#include "console/screen.h"
#include "inventory/scan_window.h"
#include "tests/support/scripted_console.h"

namespace talliver {
namespace {

// Colour attributes tell the scheme entries apart; the monochrome ones do not.
struct Colour {
    // console is a member, so it is built before the constructor body sets the scheme; nothing
    // done while building it can override the colours.
    test::ScriptedConsole console;
    Colour() { scheme = COLOR_SCHEME; }
};

// Row 25 is one below the bottom row 24, so a parked cursor is off the visible screen.
bool parked(const test::ScriptedConsole& c) {
    return c.cursor_row() == 25 && c.cursor_col() == 0;
}

// Compares the attribute as well as the blank: an erased cell has the attribute it was erased
// with, while an untouched one is also blank but keeps 0x07.
void expect_blank(const test::ScriptedConsole& c, int row, int col, int count, int attr) {
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(c.text(row, col + i, 1), " ") << row << "," << col + i;
        EXPECT_EQ(c.attr(row, col + i), attr) << row << "," << col + i;
    }
}

TEST(PressAKey, LinesSitAtTheBottomInHintAndReturnTheKey) {
    Colour colour;
    test::ScriptedConsole& c = colour.console;
    // Each wait takes one key: 'x' goes to the first, ESC to the second, whose longer line spans
    // columns 16 to 63 and so covers the first line at 23 to 56.
    c.keys({'x', KEY_ESC_CODE});
    EXPECT_EQ(wait_to_proceed(), 'x');
    EXPECT_EQ(c.text(24, 23, 34), "Press a key when ready to proceed ");
    EXPECT_EQ(c.attr(24, 23), COLOR_SCHEME.hint);
    EXPECT_TRUE(parked(c));
    EXPECT_EQ(wait_to_proceed_or_cancel(), KEY_ESC_CODE);
    EXPECT_EQ(c.text(24, 16, 48), "Press a key when ready to proceed, ESC to cancel");
    EXPECT_TRUE(parked(c));
}

TEST(WorkFrame, OnDrawsTheDoubleLineEdgesOnly) {
    Colour colour;
    test::ScriptedConsole& c = colour.console;
    draw_work_frame(/*on=*/true);
    // A corner, 30 bars and a corner make 32 characters, columns 41 to 72; the sides stand in the
    // same two outer columns.
    const std::string top = "\xC9" + std::string(30, '\xCD') + "\xBB";
    const std::string bottom = "\xC8" + std::string(30, '\xCD') + "\xBC";
    EXPECT_EQ(c.text(3, 41, 32), top);
    EXPECT_EQ(c.text(15, 41, 32), bottom);
    for (int row = 4; row <= 14; ++row) {
        EXPECT_EQ(c.text(row, 41, 1), "\xBA") << row;
        EXPECT_EQ(c.text(row, 72, 1), "\xBA") << row;
        EXPECT_EQ(c.attr(row, 41), COLOR_SCHEME.accent);
        EXPECT_EQ(c.attr(row, 42), 0x07) << "interior untouched";
    }
    for (int col = 41; col <= 72; ++col) EXPECT_EQ(c.attr(3, col), COLOR_SCHEME.accent);
    // Columns 40 and 73 and row 16 lie just outside the frame, so 0x07 there shows that the
    // drawing does not spill.
    EXPECT_EQ(c.attr(3, 40), 0x07);
    EXPECT_EQ(c.attr(3, 73), 0x07);
    EXPECT_EQ(c.attr(16, 41), 0x07);
}

TEST(WorkFrame, OffBlanksTheEdgesAndLeavesTheInteriorText) {
    Colour colour;
    test::ScriptedConsole& c = colour.console;
    draw_work_frame(/*on=*/true);
    for (int row = 4; row <= 14; ++row)
        write_text(std::string(30, 'x'), row, 42, COLOR_SCHEME.box_text);
    draw_work_frame(/*on=*/false);
    expect_blank(c, 3, 41, 32, COLOR_SCHEME.normal);
    expect_blank(c, 15, 41, 32, COLOR_SCHEME.normal);
    for (int row = 4; row <= 14; ++row) {
        expect_blank(c, row, 41, 1, COLOR_SCHEME.normal);
        expect_blank(c, row, 72, 1, COLOR_SCHEME.normal);
        EXPECT_EQ(c.text(row, 42, 30), std::string(30, 'x')) << row;
        EXPECT_EQ(c.attr(row, 42), COLOR_SCHEME.box_text);
    }
}

TEST(PathBox, BreaksEvery24CharactersOverAtMostThreeRows) {
    const std::string a24(24, 'A'), b24(24, 'B'), c24(24, 'C');
    struct Case {
        std::string path, row6, row7, row8;
    };
    // The lengths lie on both sides of each break: 24 stays on one row, 25 starts a second, 49 a
    // third, and of 76 characters the last four are dropped, as three rows hold 72.
    for (const Case& k :
         {Case{"A:\\", "A:\\", "", ""}, Case{a24, a24, "", ""}, Case{a24 + "Z", a24, "Z", ""},
          Case{a24 + b24, a24, b24, ""}, Case{a24 + b24 + "Z", a24, b24, "Z"},
          Case{a24 + b24 + c24, a24, b24, c24}, Case{a24 + b24 + c24 + "OVER", a24, b24, c24}}) {
        Colour colour;
        test::ScriptedConsole& c = colour.console;
        draw_work_frame(/*on=*/true);
        show_path_box(std::string(72, '#'));  // an earlier, longer path is cleared
        show_path_box(k.path);
        auto padded = [](std::string s) { return s + std::string(24 - s.size(), ' '); };
        EXPECT_EQ(c.text(6, 47, 24), padded(k.row6)) << k.path;
        EXPECT_EQ(c.text(7, 47, 24), padded(k.row7)) << k.path;
        EXPECT_EQ(c.text(8, 47, 24), padded(k.row8)) << k.path;
        EXPECT_EQ(c.attr(6, 47), COLOR_SCHEME.accent);
        // A 3-character path ends at column 49, so column 50 is padding in the normal attribute; a
        // full row ends at column 70, and column 71 keeps 0x07 because the box does not write it.
        EXPECT_EQ(c.attr(6, 47 + static_cast<int>(k.row6.size())),
                  k.row6.size() < 24 ? COLOR_SCHEME.normal : 0x07);
        EXPECT_EQ(c.text(8, 71, 2), " \xBA") << "the frame is never overwritten";
    }
}

TEST(OutputDevice, ScreenNamesConAndClearsTheScreen) {
    Colour colour;
    test::ScriptedConsole& c = colour.console;
    write_text("junk", 10, 10, 0x70);
    int choice = OUTPUT_SCREEN;
    char device[64] = "xxxxxxxx";
    // No key is scripted, so a wait here would throw; the screen choice needs none.
    prepare_output_device(choice, device, "C:\\DATA\\DISKRPT.TLV");
    EXPECT_EQ(choice, OUTPUT_SCREEN);
    EXPECT_STREQ(device, "CON");
    // clear_fill holds its attribute above the low eight bits, hence the shift.
    expect_blank(c, 10, 10, 4, COLOR_SCHEME.clear_fill >> 8);
    EXPECT_EQ(c.keys_left(), 0u);
}

TEST(OutputDevice, PrinterWaitsForAKeyAndShowsTheNotice) {
    Colour colour;
    test::ScriptedConsole& c = colour.console;
    c.key('x');
    int choice = OUTPUT_PRINTER;
    char device[64] = {};
    prepare_output_device(choice, device, "C:\\DATA\\DISKRPT.TLV");
    EXPECT_EQ(choice, OUTPUT_PRINTER);
    EXPECT_STREQ(device, "PRN");
    EXPECT_EQ(c.text(16, 39, 34), "Please wait, report is printing.  ");
    EXPECT_EQ(c.text(17, 39, 34), "ESC key stops printing as soon as ");
    EXPECT_EQ(c.text(18, 39, 34), "the printer buffer clears.        ");
    EXPECT_EQ(c.attr(17, 39), COLOR_SCHEME.box_text);
    EXPECT_TRUE(parked(c));
}

TEST(OutputDevice, EscAtThePrinterRequestCancelsAndErasesIt) {
    Colour colour;
    test::ScriptedConsole& c = colour.console;
    c.key(KEY_ESC_CODE);
    int choice = OUTPUT_PRINTER;
    char device[64] = {};
    prepare_output_device(choice, device, "C:\\DATA\\DISKRPT.TLV");
    EXPECT_EQ(choice, OUTPUT_ESC);
    expect_blank(c, 17, 39, 34, COLOR_SCHEME.normal);
    expect_blank(c, 16, 39, 34, 0x07);  // the printing notice never appeared
}

TEST(OutputDevice, FileWaitsForTheDriveAndNamesThePath) {
    Colour colour;
    test::ScriptedConsole& c = colour.console;
    c.key('x');
    int choice = OUTPUT_FILE;
    char device[64] = {};
    prepare_output_device(choice, device, "C:\\DATA\\DISKRPT.TLV");
    EXPECT_EQ(choice, OUTPUT_FILE);
    EXPECT_STREQ(device, "C:\\DATA\\DISKRPT.TLV");
    EXPECT_EQ(c.text(17, 36, 37), " Please wait!  Writing file to disk  ");
    // The trailing blanks of the line reach column 79 and stop there.
    EXPECT_EQ(c.text(18, 36, 44), "      File:  C:\\DATA\\DISKRPT.TLV            ");
    EXPECT_EQ(c.attr(18, 36), COLOR_SCHEME.normal);
    EXPECT_TRUE(parked(c));
}

TEST(OutputDevice, DriveRequestIsShownBeforeTheKeyAndEscErasesIt) {
    Colour colour;
    test::ScriptedConsole& c = colour.console;
    int choice = OUTPUT_FILE;
    char device[64] = {};
    // With no key queued the wait throws and leaves the request on the screen to be read; the
    // second call below then shows what ESC does to it.
    EXPECT_THROW(prepare_output_device(choice, device, "B:\\SUMRPT.TLV"), test::ScriptExhausted);
    EXPECT_EQ(c.text(17, 36, 37), "Press a key when disk drive is ready!");
    EXPECT_EQ(c.text(18, 36, 37), "Same drive as inventory file is used!");
    EXPECT_EQ(c.attr(18, 36), COLOR_SCHEME.box_prompt);

    c.key(KEY_ESC_CODE);
    choice = OUTPUT_FILE;
    prepare_output_device(choice, device, "B:\\SUMRPT.TLV");
    EXPECT_EQ(choice, OUTPUT_ESC);
    expect_blank(c, 17, 36, 37, COLOR_SCHEME.normal);
    expect_blank(c, 18, 36, 37, COLOR_SCHEME.normal);
}

TEST(OutputDevice, LongReportPathIsCutAtTheRowEnd) {
    Colour colour;
    test::ScriptedConsole& c = colour.console;
    c.key('x');
    const std::string path = "C:\\" + std::string(48, 'D') + "\\ONEFILE.TLV";  // 63 characters
    int choice = OUTPUT_FILE;
    char device[64] = {};
    prepare_output_device(choice, device, path.c_str());
    EXPECT_EQ(std::string(device), path);
    // The row has 44 columns from 36 to 79: 13 go to the label and its blanks, the other 31 to the
    // start of the path.
    EXPECT_EQ(c.text(18, 36, 44), ("      File:  " + path).substr(0, 44));
    // The rest of the path must not wrap: row 19 stays blank and its first cell untouched.
    EXPECT_EQ(c.row(19), std::string(80, ' '));
    EXPECT_EQ(c.attr(19, 0), 0x07);
}

TEST(OutputDevice, OtherCodesDoNothing) {
    Colour colour;
    test::ScriptedConsole& c = colour.console;
    // A code that names no device leaves both arguments as they were, without a key read or a
    // bell.
    int choice = OUTPUT_CANCELLED;
    char device[64] = "same";
    prepare_output_device(choice, device, "C:\\X");
    EXPECT_EQ(choice, OUTPUT_CANCELLED);
    EXPECT_STREQ(device, "same");
    EXPECT_EQ(c.bells(), 0);
}

}  // namespace
}  // namespace talliver
