#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/dos_services.h"
#include "console/keys.h"
#include "console/messages.h"
#include "console/screen.h"
#include "inventory/take_inventory.h"
#include "platform/host_testing.h"
#include "store/catalogue.h"
#include "tests/support/fat_image.h"
#include "tests/support/host_drive.h"
#include "tests/support/scripted_console.h"

namespace talliver {
namespace {

constexpr int ESC = KEY_ESC_CODE;
constexpr int ENTER = KEY_ENTER_CODE;

class TakeInventory : public ::testing::Test {
protected:
    // The flag outlives a single call, so without the reset a disk taken in an earlier test would
    // turn an expected 0 into 1.
    TakeInventory() { reset_disk_taken(); }

    int take(char drive_letter = 'a') {
        char drive_spec[64] = "a:\\*.*";
        drive_spec[0] = drive_letter;
        flow = Flow::end_program;
        int taken = take_inventory(inventory, drive_spec, menu_status, run_paths_in("C:"), 'N',
                                   "12/20/26", flow);
        EXPECT_EQ(menu_status, ESC);
        EXPECT_EQ(flow, Flow::go_on);
        return taken;
    }

    void expect_work_area_erased() {
        // The arguments are row, first column and width: 29 from column 43 covers columns 43 to
        // 71.
        for (int row : {4, 5}) EXPECT_EQ(console.text(row, 43, 29), std::string(29, ' ')) << row;
        for (int row : {6, 7, 8}) EXPECT_EQ(console.text(row, 47, 24), std::string(24, ' ')) << row;
        EXPECT_EQ(console.text(10, 43, 19), std::string(19, ' '));
        for (int row = 11; row <= 14; ++row)
            EXPECT_EQ(console.text(row, 50, 12), std::string(12, ' '));
        // The full width of the placing prompt, columns 41 to 72.
        for (int row : {17, 18}) EXPECT_EQ(console.text(row, 41, 32), std::string(32, ' ')) << row;
        EXPECT_EQ(console.cursor_row(), PARKED_ROW);
    }

    test::HostDrive drive{'A', test::Criticals::shown};
    test::ScriptedConsole console;
    Inventory inventory;
    int menu_status = 0;
    Flow flow = Flow::go_on;
};

TEST_F(TakeInventory, EscapeAtTheFirstPromptTakesNothing) {
    drive.make_file("X.TXT");
    console.key(ESC);
    EXPECT_EQ(take(), 0);
    EXPECT_TRUE(inventory.empty());
    expect_work_area_erased();
}

TEST_F(TakeInventory, ThePromptNamesTheDriveInUpperCase) {
    // No keys are queued, so the first wait throws and the prompt stays on the screen for the
    // checks; a normal return would have erased it.
    EXPECT_THROW(take(), test::ScriptExhausted);
    EXPECT_EQ(console.text(4, 43, 5), "Disk:");
    EXPECT_EQ(console.text(5, 43, 12), "Search Path:");
    EXPECT_EQ(console.text(10, 43, 5), "File:");
    EXPECT_EQ(console.text(17, 41, 32), "Place the disk to be inventoried");
    // The text has 31 characters; the blank after it fills the 32 columns.
    EXPECT_EQ(console.text(18, 41, 32), "in drive A:, then press any key ");
    EXPECT_EQ(console.attr(17, 41), scheme.accent);
}

TEST_F(TakeInventory, TwoDisksThenEscapeAtTheAnotherDiskQuestion) {
    drive.make_file("X.TXT");
    // One disk takes a key at the placing prompt, the name with ENTER, and ENTER for an empty
    // description; the question about another disk follows.
    console.key(' ').type("ONE").key(ENTER).key(ENTER);
    console.key('q').key('y');  // q only rings
    console.key(' ').type("TWO").key(ENTER).key(ENTER);
    console.then([&] { EXPECT_EQ(console.text(20, 56, 9), "Free RAM "); });
    console.key(ESC);
    // The result is a flag, not a count: two disks were taken and it is still 1.
    EXPECT_EQ(take(), 1);
    EXPECT_EQ(inventory.disk_entries(), 2u);
    EXPECT_EQ(console.bells(), 1);
    expect_work_area_erased();
    // The free-memory figure leaves with the rest, and the next scan shows it.
    EXPECT_EQ(console.text(20, 56, 24), std::string(24, ' '));
    console.key(' ').type("THREE").key(ENTER).key(ENTER);
    console.then([&] { EXPECT_EQ(console.text(20, 56, 9), "Free RAM "); });
    console.key(ESC);
    EXPECT_EQ(take(), 1);
}

TEST_F(TakeInventory, AnAbandonedDiskStillCountsAsTakenForTheRestOfTheRun) {
    console.key(' ').key(ESC);  // ESC in the disk-name field
    console.key('n');
    EXPECT_EQ(take(), 1);
    EXPECT_TRUE(inventory.empty());

    // The same single ESC gives 0 when no disk came before it, as in the first test.
    console.key(ESC);
    EXPECT_EQ(take(), 1);
}

// The disk names in the catalogue, in its order.
std::vector<std::string> disk_names(const Inventory& inventory) {
    std::vector<std::string> names;
    for (const DiskEntry* d = inventory.first_disk; d; d = d->next)
        names.emplace_back(d->disk_name);
    return names;
}

// A changer takes its media one at each placing: row 19 names the one in the
// drive, an unlabelled one is offered its file's name, and after the last the
// drive is empty.
TEST_F(TakeInventory, AChangerTakesItsMediaOneAtEachPlacing) {
    drive.make_dir("shelf");
    test::write_floppy_image(drive.tree().at("shelf/GAMES1.IMG"), "FIRST",
                             {{"README  TXT", 0x20, {}}});
    test::write_floppy_image(drive.tree().at("shelf/GAMES2.IMG"), "", {{"GAME    EXE", 0x20, {}}});
    test::write_floppy_image(drive.tree().at("shelf/GAMES10.IMG"), "", {{"TEN     TXT", 0x20, {}}});
    // The pattern makes each matching image one medium. They come in numeric order, GAMES2 before
    // GAMES10, where a plain text sort would put GAMES10 first.
    dos::map_drive('A', drive.tree().at("shelf/*.IMG"));
    auto medium_row = [&] { return console.text(19, 41, 39); };
    // text is the lambda's own copy; resize pads it and the comma hands it back. "GAMES1.IMG, 1 of
    // 3" has 18 characters and gains 21 blanks.
    auto padded = [](std::string text) { return text.resize(39, ' '), text; };

    console.key(' ').then([&] {
        EXPECT_EQ(medium_row(), padded("GAMES1.IMG, 1 of 3"));
        EXPECT_EQ(console.attr(19, 41), scheme.normal);
    });
    console.key(ENTER).key('y');  // labelled: only the description
    console.key(' ').then([&] {
        // The name field is 11 wide and shows its unused places as underscores: six letters and
        // five underscores.
        EXPECT_EQ(console.text(13, 50, 11), "GAMES2_____");
        EXPECT_EQ(medium_row(), padded("GAMES2.IMG, 2 of 3"));
    });
    // The first ENTER accepts the offered name, the second leaves the description empty, and 'y'
    // asks for the next disk.
    console.key(ENTER).key(ENTER).key('y');
    console.key(' ').then([&] { EXPECT_EQ(console.text(13, 50, 11), "GAMES10____"); });
    console.type("TEN").key(ENTER).key(ENTER).key('y');  // typing replaces the offer
    // A fourth placing finds no medium left, so the drive reports not ready.
    console.key(' ').then([&] {
        EXPECT_EQ(medium_row(), padded("Drive empty: all 3 taken"));
        EXPECT_EQ(console.text(21, 2, 34), "Disk A: error Disk drive not ready");
    });
    // With no medium in the drive there is no file name to offer, and the field is empty.
    console.key(' ').then([&] { EXPECT_EQ(console.text(13, 50, 11), "___________"); });
    // ESC abandons the fourth disk, so the catalogue keeps three entries.
    console.key(ESC).key('n');
    EXPECT_EQ(take(), 1);
    // The first disk is stored under its label, not as GAMES1, and names are padded to 11
    // characters.
    EXPECT_EQ(disk_names(inventory),
              (std::vector<std::string>{"FIRST      ", "GAMES2     ", "TEN        "}));
    EXPECT_EQ(medium_row(), std::string(39, ' '));
    expect_work_area_erased();
}

// A shelf of images under one label: the first takes the label, each later
// one in the sitting is offered its file's name instead, the box's top line
// saying why, and a name that would replace a disk says which on row 23.
TEST_F(TakeInventory, AChangerOffersTheFileNameForALabelTakenInTheSitting) {
    drive.make_dir("shelf");
    for (const char* image : {"shelf/CD1.IMG", "shelf/CD2.IMG", "shelf/CD3.IMG"})
        test::write_floppy_image(drive.tree().at(image), "ISOIMAGE", {{"README  TXT", 0x20, {}}});
    dos::map_drive('A', drive.tree().at("shelf/*.IMG"));
    auto top_line = [&] { return console.text(16, 35, 38); };
    auto notice = [&] { return console.text(23, 2, 40); };
    auto padded = [](std::string text, std::size_t width) { return text.resize(width, ' '), text; };

    console.key(' ').key(ENTER).key('y');  // the label: only the description
    console.key(' ').then([&] {
        EXPECT_EQ(top_line(), padded(" Label ISOIMAGE taken this sitting", 38));
        EXPECT_EQ(console.text(13, 50, 11), "CD2________");
        EXPECT_EQ(notice(), std::string(40, ' '));
    });
    console.key(ENTER).key(ENTER).key('y');
    // Typing the name of a disk the sitting took says what it would replace.
    console.key(' ').type("cd").then([&] { EXPECT_EQ(notice(), std::string(40, ' ')); });
    console.type("2").then(
        [&] { EXPECT_EQ(notice(), padded("Replaces CD2 taken 12/20/26, 1 file", 40)); });
    console.keys({KEY_BACKSPACE_CODE, '3'}).then([&] {
        EXPECT_EQ(notice(), std::string(40, ' '));
    });
    console.key(ENTER).key(ENTER).key('n');
    EXPECT_EQ(take(), 1);
    EXPECT_EQ(disk_names(inventory),
              (std::vector<std::string>{"CD2        ", "CD3        ", "ISOIMAGE   "}));
    expect_work_area_erased();
}

// A drive mapped to one place shows no medium and offers no name: its screens
// are as they always were.
TEST_F(TakeInventory, ADriveMappedToOnePlaceNamesNoMedium) {
    test::write_floppy_image(drive.tree().at("GAMES2.IMG"), "", {{"GAME    EXE", 0x20, {}}});
    // The same kind of unlabelled image as in the changer test, but mapped by its own path instead
    // of a pattern, so no name is offered.
    dos::map_drive('A', drive.tree().at("GAMES2.IMG"));
    console.key(' ').then([&] {
        EXPECT_EQ(console.text(13, 50, 11), "___________");
        EXPECT_EQ(console.text(19, 0, 80), std::string(80, ' '));
    });
    console.type("ONE").key(ENTER).key(ENTER).key('n');
    EXPECT_EQ(take(), 1);
    EXPECT_EQ(disk_names(inventory), std::vector<std::string>{"ONE        "});
}

// Reports the current directory at the moment of the first key.
class WatchingConsole final : public Console {
public:
    explicit WatchingConsole(test::ScriptedConsole& keys) : keys_(keys) {}
    void present(const ScreenModel& m) override { keys_.present(m); }
    int wait_key(const ScreenModel& m) override {
        // Samples at the first wait only; by then seen holds a path, and later waits leave it
        // alone. The directory has to be read from inside the call, because it is put back before
        // the call returns.
        if (seen.empty()) dos::get_current_directory(seen);
        return keys_.wait_key(m);
    }
    bool key_ready(const ScreenModel& m) override { return keys_.key_ready(m); }
    void bell() override { keys_.bell(); }
    std::string seen;

private:
    test::ScriptedConsole& keys_;
};

TEST_F(TakeInventory, TheScanDriveStandsAtItsRootWhileItIsTheCurrentDrive) {
    std::string before;
    ASSERT_EQ(dos::get_current_directory(before), 0);
    // The test scans whichever drive is current in the process, since only then does the change to
    // the root affect the current directory.
    char current = dos::current_drive();
    test::HostDrive current_drive(current, test::Criticals::shown);
    current_drive.make_dir("WORK");
    current_drive.make_file("WORK/F.TXT");
    std::string work = std::string(1, current) + ":\\WORK";
    ASSERT_EQ(dos::change_directory(work), 0);

    WatchingConsole watching(console);
    Console* previous = attach_console(&watching);
    console.key(ESC);
    EXPECT_EQ(take(current), 0);
    // watching is a local object, so the earlier console must be attached again before it goes out
    // of scope.
    attach_console(previous);

    // With C as the current drive, seen is "C:\" during the call and the directory is "C:\WORK"
    // again after it.
    EXPECT_EQ(watching.seen, std::string(1, current) + ":\\");
    std::string after;
    ASSERT_EQ(dos::get_current_directory(after), 0);
    EXPECT_EQ(after, work);
}

// The current drive is the scan drive and is not ready: the change to its
// root fails unreported and leaves no critical text for a later notice.
TEST_F(TakeInventory, AFailedChangeToTheRootIsNotReportedLater) {
    char current = dos::current_drive();
    test::HostDrive current_drive(current, test::Criticals::shown);
    dos::unmap_drive(current);
    // Cleared after the unmapping, so that text found later can only come from take().
    critical_error_text.clear();
    console.key(ESC);
    EXPECT_EQ(take(current), 0);
    EXPECT_TRUE(critical_error_text.empty()) << critical_error_text;
    // This is the row where the changer test finds its disk error; here it must stay blank.
    EXPECT_EQ(console.text(21, 2, 40), std::string(40, ' '));
}

// Takes the current drive away at the first key: the directory it had cannot
// be made current again, and that failure is as unreported as the other.
class UnmappingConsole final : public Console {
public:
    UnmappingConsole(test::ScriptedConsole& keys, char drive) : keys_(keys), drive_(drive) {}
    void present(const ScreenModel& m) override { keys_.present(m); }
    int wait_key(const ScreenModel& m) override {
        // By the first key the call has already moved to the root, as the watching test shows, so
        // it is the way back that fails here and not the way there.
        dos::unmap_drive(drive_);
        return keys_.wait_key(m);
    }
    bool key_ready(const ScreenModel& m) override { return keys_.key_ready(m); }
    void bell() override { keys_.bell(); }

private:
    test::ScriptedConsole& keys_;
    char drive_;
};

TEST_F(TakeInventory, AFailedReturnToTheRememberedDirectoryIsNotReportedLater) {
    char current = dos::current_drive();
    test::HostDrive current_drive(current, test::Criticals::shown);
    current_drive.make_dir("WORK");
    // A directory other than the root gives the call something to return to.
    ASSERT_EQ(dos::change_directory(std::string(1, current) + ":\\WORK"), 0);
    UnmappingConsole unmapping(console, current);
    Console* previous = attach_console(&unmapping);
    console.key(ESC);
    EXPECT_EQ(take(current), 0);
    attach_console(previous);
    EXPECT_TRUE(critical_error_text.empty()) << critical_error_text;
}

}  // namespace
}  // namespace talliver
