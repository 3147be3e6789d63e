// The find screen through the screen model: keys typed one at a time, the
// count, the hits and the selection read at their cells after each, the
// moves through every hit, the disk of a hit, the texts users type by
// mistake, and the way in from the main menu and back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/screen.h"
#include "find/find_scan.h"
#include "find/find_screen.h"
#include "shell/main_menu.h"
#include "store/beyond_records.h"
#include "tests/support/catalogue_builder.h"
#include "tests/support/scripted_console.h"

namespace talliver {
namespace {

constexpr const char* DATE = "03/07/89";
constexpr int COUNT_ROW = 4;
constexpr int FIRST_HIT_ROW = 6;

class FindScreen : public ::testing::Test {
protected:
    void SetUp() override {
        DiskEntry* games = test::add_dir(inventory, "GAMES", " ", 362496, "Shelf 3", "12/20/26");
        test::add_file(inventory, games, "AUTOEXEC.BAT", 120);
        DiskEntry* doom = test::add_dir(inventory, "GAMES", "ID\\DOOM", 362496, "Shelf 3");
        test::add_file(inventory, doom, "DOOM    .EXE", 700000);
        test::add_file(inventory, doom, "README  .TXT", 3000);
        DiskEntry* letters = test::add_dir(inventory, "WORK", "LETTERS", 1000, "Letters");
        test::add_file(inventory, letters, "MUM     .TXT", 12);
        test::add_file(inventory, letters, "README  .TXT", 77);
        test::add_files(inventory, test::add_dir(inventory, "WORK", "MANY", 1000, "Letters"), 40);
    }

    // The screen runs until ESC; checks run at the waits they are queued for.
    void run() { run_find_screen(inventory, DATE); }

    // The hit shown on a row: its disk and its 8.3 name.
    std::string hit(int row) const {
        return console.text(row, 0, 11) + "|" + console.text(row, 40, 12);
    }

    test::ScriptedConsole console;
    Inventory inventory;
};

TEST_F(FindScreen, EveryKeyRefreshesTheCountAndTheHits) {
    console.then([&] {
        EXPECT_EQ(console.text(0, 0, 38), "TALLIVER.EXE     F I N D   A   F I L E");
        EXPECT_EQ(console.text(0, 69, 8), DATE);
        EXPECT_EQ(console.text(COUNT_ROW, 1, 27), "Type a piece of a file name");
    });
    console.key('r').then([&] {
        // R is in README (twice) and in nothing else.
        EXPECT_EQ(console.text(COUNT_ROW, 1, 13), "2 files found");
        EXPECT_EQ(hit(FIRST_HIT_ROW), "GAMES      |README  .TXT");
        EXPECT_EQ(hit(FIRST_HIT_ROW + 1), "WORK       |README  .TXT");
        EXPECT_EQ(console.text(FIRST_HIT_ROW + 2, 0, 20), std::string(20, ' '));
    });
    console.key('E').key('A').key('.').then([&] {
        EXPECT_EQ(console.text(2, 7, 5), "rEA. ");
        EXPECT_EQ(console.text(COUNT_ROW, 1, 15), "no file matches");
        EXPECT_EQ(console.text(FIRST_HIT_ROW, 0, 20), std::string(20, ' '));
    });
    console.key(KEY_BACKSPACE_CODE).key('d').then([&] {
        EXPECT_EQ(console.text(COUNT_ROW, 1, 13), "2 files found");
        // The selected hit: its line in the selected attribute, its whole
        // path below the list.
        EXPECT_EQ(console.attr(FIRST_HIT_ROW, 0), scheme.selected);
        EXPECT_EQ(console.attr(FIRST_HIT_ROW + 1, 0), scheme.normal);
        EXPECT_EQ(console.text(22, 0, 22), "\\ID\\DOOM\\README.TXT   ");
        // The line is the reports' file line with subdirectory names.
        EXPECT_EQ(console.row(FIRST_HIT_ROW),
                  "GAMES       ID\\DOOM                     README  .TXT    3000  3/05/89 "
                  "12:00a 32 ");
    });
    console.key(KEY_DOWN).then([&] {
        EXPECT_EQ(console.attr(FIRST_HIT_ROW + 1, 0), scheme.selected);
        EXPECT_EQ(console.text(22, 0, 18), "\\LETTERS\\README.TX");
    });
    console.type("\\").then([&] {
        // "read\" is a path piece now: a directory named ...READ.
        EXPECT_EQ(console.text(COUNT_ROW, 1, 15), "no file matches");
    });
    console.key(KEY_ESC_CODE);
    run();
}

TEST_F(FindScreen, TheMovesReachEveryHitNotOnlyTheFirstScreenful) {
    console.type("\\MANY\\").then([&] {
        EXPECT_EQ(console.text(COUNT_ROW, 1, 14), "40 files found");
        EXPECT_EQ(hit(FIRST_HIT_ROW), "WORK       |FILE0001.TXT");
        EXPECT_EQ(hit(FIRST_HIT_ROW + 15), "WORK       |FILE0016.TXT");
    });
    console.key(KEY_END_CODE).then([&] {
        EXPECT_EQ(hit(FIRST_HIT_ROW + 15), "WORK       |FILE0040.TXT");
        EXPECT_EQ(console.attr(FIRST_HIT_ROW + 15, 0), scheme.selected);
        EXPECT_EQ(hit(FIRST_HIT_ROW), "WORK       |FILE0025.TXT");
    });
    console.key(KEY_PGUP).then([&] {
        // Sixteen up from the last: FILE0024, now the top row.
        EXPECT_EQ(hit(FIRST_HIT_ROW), "WORK       |FILE0024.TXT");
        EXPECT_EQ(console.attr(FIRST_HIT_ROW, 0), scheme.selected);
    });
    console.key(KEY_UP).then([&] {
        EXPECT_EQ(hit(FIRST_HIT_ROW), "WORK       |FILE0023.TXT");
        EXPECT_EQ(console.attr(FIRST_HIT_ROW, 0), scheme.selected);
    });
    console.key(KEY_PGDN).then([&] {
        EXPECT_EQ(console.attr(FIRST_HIT_ROW + 15, 0), scheme.selected);
        EXPECT_EQ(hit(FIRST_HIT_ROW + 15), "WORK       |FILE0039.TXT");
    });
    console.key(KEY_HOME_CODE).then([&] {
        EXPECT_EQ(hit(FIRST_HIT_ROW), "WORK       |FILE0001.TXT");
        EXPECT_EQ(console.attr(FIRST_HIT_ROW, 0), scheme.selected);
    });
    console.key(KEY_UP).key(KEY_ESC_CODE);
    run();
}

TEST_F(FindScreen, EnterShowsTheDiskOfTheHit) {
    console.type("doom.").key(KEY_ENTER_CODE).then([&] {
        EXPECT_EQ(console.text(9, 14, 20), " Disk name     GAMES");
        EXPECT_EQ(console.text(10, 14, 23), " Taken         12/20/26");
        EXPECT_EQ(console.text(11, 14, 22), " Description   Shelf 3");
        EXPECT_EQ(console.text(12, 14, 27), " Free space    362496 bytes");
        EXPECT_EQ(console.text(13, 14, 33), " Files         3 in 2 directories");
        // Taken before the medium was kept: its row stays blank.
        EXPECT_EQ(console.text(14, 14, 52), std::string(52, ' '));
    });
    console.key(' ').then([&] {
        EXPECT_EQ(console.text(COUNT_ROW, 1, 12), "1 file found");
        EXPECT_EQ(hit(FIRST_HIT_ROW), "GAMES      |DOOM    .EXE");
    });
    console.key(KEY_ESC_CODE);
    run();
}

// The medium on the row under the files, in the box's 52 columns: a long
// path keeps its start and its end around "...", a control byte shows as
// "_", and nothing is written past the box.
TEST_F(FindScreen, TheDiskBoxShowsTheMediumItWasTakenFrom) {
    struct Case {
        std::string medium;
        const char* shown;
    };
    for (const Case& c :
         {Case{"~/floppies/GAMES3.IMG", " Medium        ~/floppies/GAMES3.IMG                "},
          Case{"/media/shelves/the long shelf of games/third row/GAMES3.IMG",
               " Medium        /media/shelves/t...rd row/GAMES3.IMG "},
          Case{"~/x/\x1b[2J\x07.img", " Medium        ~/x/_[2J_.img                        "}}) {
        SCOPED_TRACE(c.medium);
        set_taken_from(inventory, *inventory.first_disk, c.medium);
        test::ScriptedConsole screen;
        screen.type("doom.").key(KEY_ENTER_CODE).then([&] {
            EXPECT_EQ(screen.text(13, 14, 33), " Files         3 in 2 directories");
            EXPECT_EQ(screen.text(14, 14, 52), c.shown);
            EXPECT_EQ(screen.text(14, 66, 14), std::string(14, ' '));
        });
        screen.key(' ').key(KEY_ESC_CODE);
        run();
    }
}

TEST_F(FindScreen, WhatUsersTypeByMistakeIsAnswered) {
    struct Case {
        std::string keys;
        const char* count;
    };
    const Case cases[] = {
        {"*", "no file matches"},  // "*" is a name without extension: none here
        {"*.*", "45 files found"},
        {"   ", "no file matches"},
        {"\\", "45 files found"},  // every path holds a backslash
        {"\x01\x02", "no file matches"},
        {"~", "no file matches"},
        {std::string(300, 'x'), "no file matches"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.substr(0, 8));
        test::ScriptedConsole each;
        each.type(c.keys).then([&] {
            EXPECT_EQ(each.text(COUNT_ROW, 1, static_cast<int>(std::string(c.count).size())),
                      c.count);
        });
        each.key(KEY_ESC_CODE);
        run_find_screen(inventory, DATE);
    }
    // The text stops at 500 characters: a key beyond rings the bell.
    test::ScriptedConsole full;
    full.type(std::string(501, 'y')).key(KEY_ESC_CODE);
    run_find_screen(inventory, DATE);
    EXPECT_EQ(full.bells(), 1);
}

TEST_F(FindScreen, TheMenuOpensItWithFOrSlashAndComesBack) {
    Settings settings;
    settings.display_mode = 'B';
    settings.inventory_drive = 'A';
    RunPaths paths;
    int choice = 2;
    draw_main_menu(choice, settings.inventory_drive, DATE);
    EXPECT_EQ(console.text(FIND_ROW, FIND_COL, 19), "F or /  Find a File");
    console.key('f').then([&] {
        EXPECT_EQ(console.text(0, 0, 12), "TALLIVER.EXE");
        EXPECT_EQ(console.text(COUNT_ROW, 1, 11), "Type a piec");
    });
    console.key(KEY_ESC_CODE).then([&] {
        EXPECT_EQ(console.text(1, 0, 17), "TALLIVER.EXE 2.10");
        EXPECT_EQ(console.attr(7, 1), scheme.selected);  // item 3 stays highlighted
    });
    console.key('/').then([&] { EXPECT_EQ(console.text(0, 17, 7), "F I N D"); });
    console.key(KEY_ESC_CODE).key(KEY_ESC_CODE);
    choose_menu_item(choice, settings, DATE, paths, [&] { run_find_screen(inventory, DATE); });
    EXPECT_EQ(choice, KEY_ESC_CODE);
    EXPECT_EQ(console.bells(), 0);
}

// The screen's search goes through an index of blocks of 4096 files and
// hands the hits over a block at a time; over a catalogue of several blocks,
// many directories (some empty, some with long paths) and names that hold a
// letter or not at every gap, it must give the plain walk's hits in order.
TEST(CatalogueFinderTest, HitsAreThoseOfTheWalkOverManyBlocks) {
    Inventory inventory;
    const char* const syllables[] = {"RE", "AD", "ME", "DO", "OM", "GA", "WIN", "SYS", "LO", "TX"};
    const char* const extensions[] = {"TXT", "EXE", "DAT", "   ", "C  "};
    int n = 0;
    for (int d = 0; d < 400; ++d) {
        char disk[12];
        std::snprintf(disk, sizeof disk, "SHELF%02d", d / 40);
        char subdir[32];
        std::snprintf(subdir, sizeof subdir, "DIR%02d\\SUB", d % 40);
        DiskEntry* dir = test::add_dir(inventory, disk, d % 40 == 0 ? " " : subdir);
        if (d % 7 == 3) set_long_path(inventory, *dir, std::string("Long Folder ") + subdir);
        // Directories of no files, of one, and of more than a block's gap.
        const int files = d % 11 == 5 ? 0 : d % 13 == 1 ? 1 : (d * 37) % 90;
        std::vector<std::string> names;
        for (int f = 0; f < files; ++f, ++n) {
            std::string base;
            for (int k = n * 7919; base.size() < 6; k /= 10) base += syllables[k % 10];
            // Long runs of names without an E, then with one in each.
            if ((n / 300) % 2 == 0) base = "TXLOGA";
            char name[13];
            std::snprintf(name, sizeof name, "%-6.6s%02d.%s", base.c_str(), n % 100,
                          extensions[n % 5]);
            names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const FileEntry* file = test::add_file(inventory, dir, name.c_str());
            if (n % 17 == 0) set_long_name(inventory, *file, "long name of " + name);
        }
    }
    ASSERT_GT(n, 3 * 4096);

    CatalogueFinder finder(inventory);
    for (const char* text :
         {"e",   "re",     "ME",        "OMR",       "x",       "\\",
          "\\D", "\\DIR1", "\\dir05\\", "\\SUB\\TX", "folder",  "\\long folder dir1",
          "*",   "*.*",    "*.TXT",     "?",         "RE*.EXE", "LONG",
          "zzz", "\\zzz"}) {
        SCOPED_TRACE(std::string("text \"") + text + "\"");
        std::vector<const FileEntry*> walked;
        scan_for_hits(inventory, make_find_query(text), {},
                      [&](const FileEntry& file, const DirectoryNames&) {
                          walked.push_back(&file);
                          return true;
                      });
        EXPECT_EQ(finder.find(text), walked);
    }
    EXPECT_GT(finder.find("e").size(), 4096u);
    EXPECT_GT(finder.find("\\D").size(), 4096u);
}

}  // namespace
}  // namespace talliver
