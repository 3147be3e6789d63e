/*
 * Tests the main menu by feeding scripted keys to a console held in memory, then reading back the
 * text, the cell attributes and the bell count. A test creates its ScriptedConsole and queues the
 * keys before the menu runs. The menu is drawn first and the choice loop then works on that same
 * screen. Item indexes count from 0, so the item shown as <1> is index 0. Where the loop should
 * keep waiting, the test lets the script run out and expects ScriptExhausted.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/keys.h"
#include "console/screen.h"
#include "shell/main_menu.h"
#include "tests/support/scripted_console.h"

namespace talliver {
namespace {

constexpr const char* DATE = "03/07/89";

// Items sit on every second row from row 3: index 0 is row 3, index 5 row 13 and index 8 row 19.
int item_row(int index) {
    return 3 + 2 * index;
}

// The item whose first cell carries the selected attribute; -1 when none.
int highlighted_item(const test::ScriptedConsole& console) {
    int found = -1;
    for (int i = 0; i < 9; ++i)
        if (console.attr(item_row(i), 1) == scheme.selected) {
            // A highlight left behind on the old item gives -2, which matches no expected index
            // and so fails the test.
            if (found != -1) return -2;  // two highlighted
            found = i;
        }
    return found;
}

struct MenuRun {
    Settings settings;
    RunPaths paths;
    // Holds the starting highlight going in and the result coming out.
    int choice = 0;
};

MenuRun run_menu(int menu_choice) {
    MenuRun run;
    run.settings.display_mode = 'B';
    run.settings.inventory_drive = 'A';
    run.choice = menu_choice;
    draw_main_menu(menu_choice, run.settings.inventory_drive, DATE);
    choose_menu_item(run.choice, run.settings, DATE, run.paths);
    return run;
}

TEST(MainMenu, DrawsTitleItemsDriveAndHelpLine) {
    test::ScriptedConsole console;
    draw_main_menu(2, 'B', DATE);
    EXPECT_EQ(console.text(1, 0, 43), "TALLIVER.EXE 2.10         M A I N   M E N U");
    EXPECT_EQ(console.text(1, 69, 8), DATE);
    EXPECT_EQ(console.text(3, 1, 32), "<1> Report:     By Disk Options ");
    EXPECT_EQ(console.text(5, 1, 32), "<2>             Duplicate Files ");
    EXPECT_EQ(console.text(13, 1, 32), "<6> Inventory:  Add/Update Disk ");
    EXPECT_EQ(console.text(19, 1, 25), "<9> Quit/Saves Inventory ");
    EXPECT_EQ(console.text(21, 56, 21), "Take Inventory on B: ");
    EXPECT_EQ(console.text(24, 1, 76),
              "UP or DOWN arrow moves.  ENTER, <number>, or <letter> selects.  ESC cancels.");
    EXPECT_EQ(console.attr(24, 1), scheme.hint);
    EXPECT_EQ(highlighted_item(console), 2);
    // The items are not padded: the highlight ends with the text.
    EXPECT_EQ(console.attr(7, 28), scheme.selected);
    // The text starts in column 1 and is 28 characters long, so column 29 is the first cell
    // outside the highlight.
    EXPECT_EQ(console.attr(7, 29), 0x07);
    EXPECT_EQ(console.cursor_row(), PARKED_ROW);
}

TEST(MainMenu, ArrowsWrapAroundBothEnds) {
    {
        test::ScriptedConsole console;
        console.keys({KEY_DOWN, KEY_ENTER_CODE});
        MenuRun run = run_menu(8);
        EXPECT_EQ(run.choice, 0);
        EXPECT_EQ(highlighted_item(console), 0);
    }
    {
        test::ScriptedConsole console;
        console.keys({KEY_UP, KEY_ENTER_CODE});
        MenuRun run = run_menu(0);
        EXPECT_EQ(run.choice, 8);
        EXPECT_EQ(highlighted_item(console), 8);
    }
}

TEST(MainMenu, DigitsSelectAtOnce) {
    // Digit 8 is left out because it opens the settings dialog, which would need further keys.
    for (char digit : std::string("1234567"
                                  "9")) {
        SCOPED_TRACE(testing::Message() << "digit " << digit);
        test::ScriptedConsole console;
        console.key(digit);
        MenuRun run = run_menu(0);
        EXPECT_EQ(run.choice, digit - '1') << digit;
        EXPECT_EQ(highlighted_item(console), digit - '1') << digit;
        EXPECT_EQ(console.keys_left(), 0u);
    }
}

TEST(MainMenu, LettersAndZeroOnlyRingTheBell) {
    test::ScriptedConsole console;
    // Four typed characters and F1 ring five bells; "3" then ends the loop with index 2.
    console.type("Qq0x").key(KEY_F1).key('3');
    MenuRun run = run_menu(0);
    EXPECT_EQ(console.bells(), 5);
    EXPECT_EQ(run.choice, 2);
}

TEST(MainMenu, EscGives27) {
    test::ScriptedConsole console;
    // The arrow moves the highlight to index 4 first, yet ESC still returns 27, a value outside
    // the item range 0 to 8.
    console.keys({KEY_DOWN, KEY_ESC_CODE});
    MenuRun run = run_menu(3);
    EXPECT_EQ(run.choice, 27);
}

TEST(MainMenu, AddUpdateHighlightedWhenNoCatalogueYet) {
    test::ScriptedConsole console;
    console.key(KEY_ENTER_CODE);
    MenuRun run = run_menu(5);
    EXPECT_EQ(run.choice, 5);
    EXPECT_EQ(highlighted_item(console), 5);
    EXPECT_EQ(console.attr(13, 1), scheme.selected);
}

TEST(MainMenu, EightRunsTheDialogAndRepaintsWithItemEightHighlighted) {
    test::ScriptedConsole console;
    // Dialog: display line B then ENTER, information line ENTER, path ESC,
    // drive D then ESC. Back in the menu: "3".
    console.keys({'8', 'b', KEY_ENTER_CODE, KEY_ENTER_CODE, KEY_ESC_CODE, 'd', KEY_ESC_CODE});
    // F1 accounts for the single bell expected below; the next read finds no key and throws.
    console.keys({KEY_F1});  // proves the loop waits after the repaint
    Settings settings;
    settings.display_mode = 'C';
    settings.inventory_drive = 'A';
    settings.info_screens = 'N';
    std::string path = "C:\\DATA";
    // copy() adds no terminating null, so the path ends properly only if the bytes after it are
    // already zero.
    path.copy(settings.inventory_path, path.size());
    RunPaths paths;
    int choice = 2;
    // The scheme is shared between tests, so it is set here before the dialog changes it.
    apply_color_scheme();
    draw_main_menu(choice, 'A', DATE);
    // The arguments keep what was written before the throw, so the settings can still be checked.
    EXPECT_THROW(choose_menu_item(choice, settings, DATE, paths), test::ScriptExhausted);
    EXPECT_EQ(console.bells(), 1);
    EXPECT_EQ(settings.display_mode, 'B');
    EXPECT_EQ(settings.inventory_drive, 'D');
    // B switched to the monochrome scheme, and the whole menu came back in it.
    EXPECT_EQ(scheme.normal, MONO_SCHEME.normal);
    EXPECT_EQ(console.text(1, 0, 17), "TALLIVER.EXE 2.10");
    EXPECT_EQ(console.text(21, 56, 20), "Take Inventory on D:");
    EXPECT_EQ(highlighted_item(console), 7);
    EXPECT_EQ(console.attr(17, 1), MONO_SCHEME.selected);
    EXPECT_EQ(console.text(0, 27, 25), std::string(25, ' '));  // dialog title cleared
}

TEST(MainMenu, EnterOnItemEightRunsTheDialogAndReturnsSeven) {
    test::ScriptedConsole console;
    // ENTER on item eight returns once the dialog is left, while pressing the digit 8 goes back to
    // waiting in the menu.
    console.keys({KEY_DOWN, KEY_ENTER_CODE, KEY_ESC_CODE});
    MenuRun run = run_menu(6);
    EXPECT_EQ(run.choice, 7);
    EXPECT_EQ(highlighted_item(console), 7);
    EXPECT_EQ(console.text(21, 56, 20), "Take Inventory on A:");
}

TEST(MainMenu, ArrowOntoItemEightRepaintsTheWholeMenu) {
    test::ScriptedConsole console;
    console.key(KEY_DOWN).key(KEY_F1);
    MenuRun run;
    run.settings.inventory_drive = 'A';
    run.choice = 6;
    draw_main_menu(6, 'A', DATE);
    // Written after the menu is drawn, so only a repaint of this line can bring the drive text
    // back.
    write_text("junk", 21, 56, 0x07);  // stands for anything drawn over the menu
    EXPECT_THROW(choose_menu_item(run.choice, run.settings, DATE, run.paths),
                 test::ScriptExhausted);
    EXPECT_EQ(console.text(21, 56, 20), "Take Inventory on A:");
    EXPECT_EQ(highlighted_item(console), 7);
}

}  // namespace
}  // namespace talliver
