#include <gtest/gtest.h>

#include "console/keys.h"
#include "dialogs/delete_disk.h"
#include "tests/support/catalogue_builder.h"
#include "tests/support/scripted_console.h"

namespace talliver {
namespace {

using test::add_directories;
using test::describe;

constexpr int ENTER = KEY_ENTER_CODE;
constexpr int ESC = KEY_ESC_CODE;

class DeleteDisk : public ::testing::Test {
protected:
    void SetUp() override {
        add_directories(inventory, {{"ALPHA", " ", {"A1      .TXT", "A2      .TXT"}},
                                    {"BETA", " ", {"B1      .TXT"}},
                                    {"BETA", "DOCS", {"B2      .DOC", "B3      .DOC"}},
                                    {"BETA", "DOCS\\OLD", {"B4      .DOC"}},
                                    {"GAMMA", " ", {"G1      .EXE"}}});
        // A stale name order must not survive a deletion.
        inventory.files_by_name.push_back(inventory.first_disk->files);
    }
    int run() {
        int status = 0;
        int result = delete_disk(inventory, status);
        EXPECT_EQ(status, 27);
        EXPECT_EQ(console.keys_left(), 0u);
        return result;
    }
    test::ScriptedConsole console;
    Inventory inventory;
};

TEST_F(DeleteDisk, FirstDiskGoesAndFirstDiskMovesOn) {
    console.type("alpha").keys({ENTER, 'n'});
    EXPECT_EQ(run(), 1);
    ASSERT_EQ(describe(inventory).size(), 4u);
    EXPECT_EQ(describe(inventory)[0], "BETA       | |0: B1      .TXT");
    EXPECT_TRUE(inventory.files_by_name.empty());
    EXPECT_EQ(inventory.file_entries(), 5u);
}

TEST_F(DeleteDisk, RootAndSubdirectoriesGoWholeAndTheRowsAreErased) {
    console.type("BETA").keys({ENTER, 'N'});
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(describe(inventory),
              (std::vector<std::string>{"ALPHA      | |0: A1      .TXT A2      .TXT",
                                        "GAMMA      | |0: G1      .EXE"}));
    EXPECT_EQ(inventory.disk_entries(), 2u);
    // BETA's three directory records take 1 + 2 + 1 files with them, so 7 - 4 = 3 remain.
    EXPECT_EQ(inventory.file_entries(), 3u);
    EXPECT_EQ(console.text(17, 38, 41), std::string(41, ' '));
    EXPECT_EQ(console.text(18, 38, 30), std::string(30, ' '));
    EXPECT_EQ(console.cursor_row(), PARKED_ROW);
}

// Greater than every disk, between two disks, a prefix, and "*" (which the
// field fills with "?"): none is a disk of the catalogue.
TEST_F(DeleteDisk, NamesNotInTheCatalogueAreReportedWithAllElevenCharacters) {
    struct Case {
        const char* keys;
        const char* shown;
    };
    // BE* needs no ENTER: the star fills the nine places left of eleven, and the full field ends
    // the entry. BET must not match although BETA begins with it.
    for (Case c : {Case{"ZULU\r", "ZULU       "}, Case{"BETAX\r", "BETAX      "},
                   Case{"BET\r", "BET        "}, Case{"BE*", "BE?????????"}}) {
        SCOPED_TRACE(c.shown);
        // This newer console takes over keys and screen from the fixture's while it lives.
        test::ScriptedConsole local;
        local.type(c.keys);
        int status = 0;
        EXPECT_THROW(delete_disk(inventory, status), test::ScriptExhausted);
        EXPECT_EQ(local.text(17, 38, 39),
                  std::string("Disk ") + c.shown + " not found, not deleted")
            << c.keys;
        EXPECT_EQ(local.text(18, 38, 23), "Press a key to continue");
        EXPECT_EQ(local.attr(17, 38), scheme.normal);
        EXPECT_EQ(inventory.disk_entries(), 5u);
    }
}

TEST_F(DeleteDisk, AnotherDiskQuestionRingsForOtherKeysAndKeepsTheResult) {
    // ALPHA goes, Y; a name not found, then two refused keys and N: still 1.
    console.type("ALPHA\rY").type("NOPE\r").key(' ').keys({'x', ENTER});
    int status = 0;
    EXPECT_THROW(delete_disk(inventory, status), test::ScriptExhausted);
    EXPECT_EQ(console.text(18, 38, 30), "Delete another disk, Y or N ? ");
    EXPECT_EQ(console.attr(18, 38), scheme.box_text);
    EXPECT_EQ(console.bells(), 2);

    test::ScriptedConsole again;
    // The same script with a final n reaches the return. It needs a catalogue of its own because
    // ALPHA is already gone from the fixture's.
    again.type("ALPHA\rY").type("NOPE\r").key(' ').keys({'x', ENTER, 'n'});
    Inventory other;
    add_directories(other, {{"ALPHA", " ", {}}, {"BETA", " ", {}}});
    status = 0;
    EXPECT_EQ(delete_disk(other, status), 1);
    EXPECT_EQ(describe(other), std::vector<std::string>{"BETA       | |0:"});
}

TEST_F(DeleteDisk, DeletingTheOnlyDiskThenAnotherNameShowsTheEmptyNoticeAndReturnsOne) {
    Inventory single;
    add_directories(single, {{"ONLY", " ", {"X       .TXT"}}, {"ONLY", "SUB", {"Y       .TXT"}}});
    // Deleting the last disk does not end the run: y still asks for a name, and the empty notice
    // comes after OTHER is typed.
    console.type("ONLY\ry").type("OTHER\r");
    int status = 0;
    EXPECT_THROW(delete_disk(single, status), test::ScriptExhausted);
    EXPECT_TRUE(single.empty());
    EXPECT_EQ(console.text(17, 38, 39), "No data to delete, take inventory first");
    EXPECT_EQ(console.text(18, 38, 23), "Press a key to continue");

    test::ScriptedConsole again;
    Inventory single2;
    add_directories(single2, {{"ONLY", " ", {"X       .TXT"}}});
    // The k closes the notice and the call returns without another Y or N question; the 1 comes
    // from the earlier deletion.
    again.type("ONLY\ry").type("OTHER\r").key('k');
    status = 0;
    EXPECT_EQ(delete_disk(single2, status), 1);
    EXPECT_EQ(status, 27);
    EXPECT_EQ(again.keys_left(), 0u);
    EXPECT_EQ(single2.file_entries(), 0u);
}

TEST_F(DeleteDisk, EscapeAtTheFirstNameChangesNothing) {
    console.key(ESC);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(inventory.disk_entries(), 5u);
    EXPECT_FALSE(inventory.files_by_name.empty());
}

// A disk named from a lower-case label is found by its name typed in any case.
TEST(DeleteDiskLabelled, ALowerCaseLabelNameIsDeletedByTheTypedName) {
    test::ScriptedConsole console;
    Inventory inventory;
    // Here backup stands between ALPHA and BETA, an order that ignores case; by byte value b (98)
    // would follow B (66).
    add_directories(inventory, {{"ALPHA", " ", {}},
                                {"backup", " ", {"F       .TXT"}},
                                {"backup", "SUB", {}},
                                {"BETA", " ", {}}});
    console.type("Backup\r").key('n');
    int status = 0;
    EXPECT_EQ(delete_disk(inventory, status), 1);
    EXPECT_EQ(describe(inventory),
              (std::vector<std::string>{"ALPHA      | |0:", "BETA       | |0:"}));
}

TEST(DeleteDiskEmpty, EmptyCatalogueAsksTheNameFirstAndReturnsZero) {
    test::ScriptedConsole console;
    Inventory empty;
    console.type("A\r").key('k');
    int status = 0;
    EXPECT_EQ(delete_disk(empty, status), 0);
    EXPECT_EQ(status, 27);
    EXPECT_EQ(console.keys_left(), 0u);
}

}  // namespace
}  // namespace talliver
