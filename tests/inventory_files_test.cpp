#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

#include "console/dos_services.h"
#include "console/keys.h"
#include "dialogs/catalogue_lock.h"
#include "dialogs/inventory_files.h"
#include "dialogs/memory_guard.h"
#include "platform/host_testing.h"
#include "store/inventory_commit.h"
#include "store/inventory_records.h"
#include "tests/support/catalogue_builder.h"
#include "tests/support/host_drive.h"
#include "tests/support/killed_save.h"
#include "tests/support/scripted_console.h"

namespace talliver {
namespace {

using Bytes = std::vector<unsigned char>;
using Lines = std::vector<std::string>;
using dos::FaultOp;

constexpr const char* FILE_INV = "C:\\INV\\FILE-INV.TLV";
constexpr const char* DISK_INV = "C:\\INV\\DISK-INV.TLV";
constexpr int ESC = KEY_ESC_CODE;

// The pair as the writer lays it out: one reused buffer of each kind.
std::pair<Bytes, Bytes> expected_pair(const Inventory& inventory) {
    // Any bytes that an encoder leaves untouched carry over from the record before, so a buffer
    // cleared for each record could give other bytes than the file holds. File records follow in
    // the order of their directories, with nothing between the groups.
    Bytes disks, files;
    DiskInvRecord disk{};
    FileInvRecord file{};
    for (const DiskEntry* d = inventory.first_disk; d; d = d->next) {
        encode_disk_record(*d, disk);
        const auto* b = reinterpret_cast<const unsigned char*>(&disk);
        disks.insert(disks.end(), b, b + sizeof disk);
        for (const FileEntry* f = d->files; f; f = f->next) {
            encode_file_record(*f, file);
            const auto* fb = reinterpret_cast<const unsigned char*>(&file);
            files.insert(files.end(), fb, fb + sizeof file);
        }
    }
    return {files, disks};
}

class InventoryFiles : public ::testing::Test {
protected:
    void SetUp() override {
        test::add_directories(old_catalogue, {{"ALPHA", " ", {"A1      .TXT", "A2      .TXT"}},
                                              {"BETA", " ", {}},
                                              {"BETA", "SUB\\DEEPER", {"B1      .DOC"}}});
        renumber(old_catalogue);
        test::add_directories(new_catalogue, {{"ALPHA", " ", {"A1      .TXT"}},
                                              {"GAMMA", " ", {"G1      .EXE", "G2      .EXE"}}});
        renumber(new_catalogue);
    }

    // Saves with Y and the drive already confirmed, then any extra keys.
    Flow save(Inventory& inventory, std::initializer_list<int> extra = {}) {
        test::ScriptedConsole console;
        console.key('Y').keys(extra);
        Flow flow = save_inventory(inventory, FILE_INV, 1, DISK_INV);
        EXPECT_EQ(console.keys_left(), 0u);
        return flow;
    }
    Lines load(Flow want = Flow::go_on) {
        test::ScriptedConsole console;
        Inventory inventory;
        int menu_choice = 0;
        EXPECT_EQ(load_inventory(inventory, FILE_INV, DISK_INV, menu_choice), want);
        EXPECT_EQ(menu_choice, 0);
        // A look at what stands, not a run that saves next: the files are
        // rewritten by hand after it.
        release_catalogue();
        return test::describe(inventory);
    }
    void store_old() {
        ASSERT_EQ(save(old_catalogue), Flow::go_on);
        ASSERT_EQ(load(), test::describe(old_catalogue));
    }
    // The pair as it stands, and the .BAK pair.
    std::pair<Bytes, Bytes> stored() const {
        return {drive.bytes("INV/FILE-INV.TLV"), drive.bytes("INV/DISK-INV.TLV")};
    }
    std::pair<Bytes, Bytes> kept() const {
        return {drive.bytes("INV/FILE-INV.BAK"), drive.bytes("INV/DISK-INV.BAK")};
    }
    void put_stored(const std::pair<Bytes, Bytes>& pair) const {
        drive.write("INV/FILE-INV.TLV", pair.first);
        drive.write("INV/DISK-INV.TLV", pair.second);
    }
    void put_kept(const std::pair<Bytes, Bytes>& pair) const {
        drive.write("INV/FILE-INV.BAK", pair.first);
        drive.write("INV/DISK-INV.BAK", pair.second);
    }
    // What stands beside the pair; the search index a finished save writes
    // after its commit has its own tests (find_command_test.cpp).
    Lines leftovers() const {
        Lines names = drive.names("INV");
        Lines extra;
        for (const std::string& n : names)
            if (n != "FILE-INV.TLV" && n != "DISK-INV.TLV" && n != "FIND-INV.TLV")
                extra.push_back(n);
        return extra;
    }

    test::HostDrive drive{'C', test::Criticals::shown};
    Inventory old_catalogue;
    Inventory new_catalogue;
};

TEST_F(InventoryFiles, SaveWritesBothFilesByteForByteAndLoadGivesThemBack) {
    // The directory does not exist yet: the save makes it; a first save
    // keeps no .BAK.
    ASSERT_EQ(save(old_catalogue), Flow::go_on);
    auto [files, disks] = expected_pair(old_catalogue);
    EXPECT_EQ(drive.bytes("INV/FILE-INV.TLV"), files);
    EXPECT_EQ(drive.bytes("INV/DISK-INV.TLV"), disks);
    // Two files in ALPHA and one in BETA make 3 * 37 = 111 bytes of file records; the three
    // directories, the one without files included, make 3 * 124 = 372 bytes of disk records.
    EXPECT_EQ(files.size(), 3 * 37u);
    EXPECT_EQ(disks.size(), 3 * 124u);
    EXPECT_EQ(leftovers(), Lines{});

    EXPECT_EQ(load(), test::describe(old_catalogue));
    // Saving the loaded pair again gives the same bytes.
    Inventory loaded;
    int menu_choice = 0;
    {
        test::ScriptedConsole console;
        ASSERT_EQ(load_inventory(loaded, FILE_INV, DISK_INV, menu_choice), Flow::go_on);
    }
    ASSERT_EQ(save(loaded), Flow::go_on);
    EXPECT_EQ(drive.bytes("INV/FILE-INV.TLV"), files);
    EXPECT_EQ(drive.bytes("INV/DISK-INV.TLV"), disks);
    EXPECT_EQ(kept(), std::make_pair(files, disks));
}

TEST_F(InventoryFiles, SaveQuestionTakesOnlyYNOrEscAndAsksForTheDriveWhenNotConfirmed) {
    for (int answer : {int{'n'}, int{'N'}, ESC}) {
        SCOPED_TRACE(testing::Message() << "answer " << answer);
        test::ScriptedConsole console;
        // The x and Enter (13) are passed over silently and the question stays until the third
        // key. Declining has to take effect before the directory is made.
        console.keys({'x', 13, answer});
        EXPECT_EQ(save_inventory(old_catalogue, FILE_INV, 0, DISK_INV), Flow::go_on);
        EXPECT_EQ(console.text(4, 24, 40), "Save new or updated inventory files, Y/N");
        EXPECT_EQ(console.attr(4, 24), scheme.box_prompt);
        EXPECT_EQ(console.bells(), 0);
        EXPECT_FALSE(drive.exists("INV"));
    }
    test::ScriptedConsole console;
    console.key('y');
    // Running out of keys is how a test stops at a prompt: ScriptedConsole throws when another key
    // is asked for, and the screen can still be read afterwards. The confirmation flag is 0 here,
    // so the drive request follows the Y.
    EXPECT_THROW(save_inventory(old_catalogue, FILE_INV, 0, DISK_INV), test::ScriptExhausted);
    EXPECT_EQ(console.text(12, 24, 33), "Be sure the disk drive is ready  ");
    EXPECT_EQ(console.text(13, 24, 33), "(drive C:) for the inventory     ");
    EXPECT_EQ(console.text(14, 24, 33), "files and press a key to proceed.");
    EXPECT_FALSE(drive.exists("INV/FILE-INV.TLV"));

    test::ScriptedConsole second;
    second.keys({'Y', ESC});  // any key continues, ESC too
    EXPECT_EQ(save_inventory(old_catalogue, FILE_INV, 0, DISK_INV), Flow::go_on);
    EXPECT_EQ(load(), test::describe(old_catalogue));
}

TEST_F(InventoryFiles, KeysTypedAheadAnswerNeitherTheSaveNorItsRetryNorTheNewFilesQuestion) {
    store_old();
    // An N or ESC pressed while the export ran would give up every change.
    {
        test::ScriptedConsole console;
        // The n is already waiting when the question comes up and has to be dropped; taken as the
        // answer, it would skip the save, and the load below would still give the old catalogue.
        console.type_ahead("n").key('Y');
        EXPECT_EQ(save_inventory(new_catalogue, FILE_INV, 1, DISK_INV), Flow::go_on);
        EXPECT_EQ(console.keys_left(), 0u);
    }
    EXPECT_EQ(load(), test::describe(new_catalogue));
    // An ESC pressed while the files were written would end the program.
    dos::inject_fault(FaultOp::write, 1, dos::ERR_CRITICAL);
    {
        test::ScriptedConsole console;
        // The Y answers the question, the first write fails, and the waiting ESC is discarded at
        // the error prompt; the r pressed after it starts the retry, which the single fault no
        // longer hits.
        console.key('Y').type_ahead("\x1b").key('r');
        EXPECT_EQ(save_inventory(old_catalogue, FILE_INV, 1, DISK_INV), Flow::go_on);
        EXPECT_EQ(console.keys_left(), 0u);
    }
    dos::clear_faults();
    EXPECT_EQ(load(), test::describe(old_catalogue));
    // A second press at the title screen must not start an empty catalogue.
    std::filesystem::remove(drive.host() / "INV" / "FILE-INV.TLV");
    test::ScriptedConsole console;
    // A key other than Q starts new files at this prompt, so a waiting x that counted would return
    // go_on; end_program shows that the q was the one read.
    console.type_ahead("x").key('q');
    Inventory inventory;
    int menu_choice = 0;
    EXPECT_EQ(load_inventory(inventory, FILE_INV, DISK_INV, menu_choice), Flow::end_program);
}

TEST_F(InventoryFiles, NoFileInvOffersNewFilesOrQuit) {
    {
        test::ScriptedConsole console;
        console.key('x');
        Inventory inventory;
        int menu_choice = 0;
        EXPECT_EQ(load_inventory(inventory, FILE_INV, DISK_INV, menu_choice), Flow::go_on);
        EXPECT_EQ(menu_choice, 5);
        EXPECT_TRUE(inventory.empty());
    }
    test::ScriptedConsole console;
    console.key('q');
    Inventory inventory;
    int menu_choice = 0;
    EXPECT_EQ(load_inventory(inventory, FILE_INV, DISK_INV, menu_choice), Flow::end_program);
    EXPECT_EQ(console.text(13, 2, 55), "Enter Q to Quit or press another key to start new files");
    EXPECT_EQ(console.attr(13, 2), scheme.error);
    EXPECT_EQ(menu_choice, 0);
}

// A catalogue that is there but cannot be opened is never replaced by new
// files: the user may only try again or quit.
TEST_F(InventoryFiles, FileInvThatCannotBeOpenedAsksToRetryOrQuitNotForNewFiles) {
    store_old();
    const Bytes old_files = drive.bytes("INV/FILE-INV.TLV");
    std::filesystem::remove(drive.host() / "INV" / "FILE-INV.TLV");
    std::filesystem::create_directory(drive.host() / "INV" / "FILE-INV.TLV");
    test::ScriptedConsole console;
    console.key('x').then([&] {
        EXPECT_EQ(console.text(2, 5, 46), "C:\\INV\\FILE-INV.TLV is a directory, not a file");
        EXPECT_EQ(console.attr(2, 5), scheme.error);
        EXPECT_EQ(console.text(3, 5, 49), "Enter Q to Quit or press another key to try again");
        EXPECT_EQ(console.text(13, 2, 20), std::string(20, ' '));
        std::filesystem::remove(drive.host() / "INV" / "FILE-INV.TLV");
        drive.write("INV/FILE-INV.TLV", old_files);
    });
    console.key('x');
    Inventory inventory;
    int menu_choice = 0;
    EXPECT_EQ(load_inventory(inventory, FILE_INV, DISK_INV, menu_choice), Flow::go_on);
    EXPECT_EQ(menu_choice, 0);
    EXPECT_EQ(test::describe(inventory), test::describe(old_catalogue));

    std::filesystem::remove(drive.host() / "INV" / "FILE-INV.TLV");
    std::filesystem::create_directory(drive.host() / "INV" / "FILE-INV.TLV");
    test::ScriptedConsole quit;
    quit.key('q');
    Inventory none;
    EXPECT_EQ(load_inventory(none, FILE_INV, DISK_INV, menu_choice), Flow::end_program);
}

TEST_F(InventoryFiles, EmptyFilesLoadAsAnEmptyCatalogueWithoutAPrompt) {
    drive.write("INV/FILE-INV.TLV", {});
    drive.write("INV/DISK-INV.TLV", {});
    EXPECT_EQ(load(), Lines{});
}

TEST_F(InventoryFiles, MissingDiskInvStopsWithTheMissingFileScreen) {
    // One record of 37 zero bytes is enough for FILE-INV.TLV to exist. With the disk half missing
    // there is no retry: one key, then the end.
    drive.write("INV/FILE-INV.TLV", Bytes(37, 0));
    test::ScriptedConsole console;
    console.key('k');
    Inventory inventory;
    int menu_choice = 0;
    EXPECT_EQ(load_inventory(inventory, FILE_INV, DISK_INV, menu_choice), Flow::end_program);
    EXPECT_EQ(console.keys_left(), 0u);
    // Seen before the last key: run it again without one.
    test::ScriptedConsole peek;
    EXPECT_THROW(load_inventory(inventory, FILE_INV, DISK_INV, menu_choice), test::ScriptExhausted);
    EXPECT_EQ(peek.text(1, 5, 46), "C:\\INV\\DISK-INV.TLV: No such file or directory");
    EXPECT_EQ(peek.attr(1, 5), scheme.error);
    EXPECT_EQ(peek.text(12, 2, 74),
              "There is a problem:  You have file talliver.inv but not file talliver.dsk.");
    EXPECT_EQ(peek.text(18, 2, 76),
              "If file talliver.inv is present, then file talliver.inv must also be present");
    EXPECT_EQ(peek.text(20, 2, 17), "on the same path.");
    EXPECT_EQ(peek.text(23, 30, 19), "PROGRAM TERMINATING");
    EXPECT_EQ(peek.attr(23, 30), scheme.error);
    EXPECT_EQ(drive.bytes("INV/FILE-INV.TLV"), Bytes(37, 0));
}

TEST_F(InventoryFiles, DriveNotReadyAtLoadAsksToRetryOrQuit) {
    dos::unmap_drive('C');
    test::ScriptedConsole console;
    console.keys({'x', 'Q'});
    Inventory inventory;
    int menu_choice = 0;
    EXPECT_EQ(load_inventory(inventory, FILE_INV, DISK_INV, menu_choice), Flow::end_program);
    EXPECT_EQ(console.text(2, 5, 28), "Disk C: error Disk drive not");
    EXPECT_EQ(console.text(3, 5, 49), "Enter Q to Quit or press another key to try again");
    EXPECT_EQ(console.attr(3, 5), scheme.error);
    EXPECT_TRUE(critical_error_text.empty());
    EXPECT_EQ(console.keys_left(), 0u);
}

// DISK-INV.TLV on a drive that is not ready: the path line, the critical
// message and its retry; Q ends.
TEST_F(InventoryFiles, DriveNotReadyForDiskInvAsksToRetryOrQuit) {
    store_old();
    dos::unmap_drive('D');
    test::ScriptedConsole peek;
    // FILE-INV.TLV opens on C, so the load gets as far as the disk file. The x forces one retry,
    // and the script runs dry at the prompt that follows it.
    peek.key('x');
    Inventory inventory;
    int menu_choice = 0;
    EXPECT_THROW(load_inventory(inventory, FILE_INV, "D:\\DISK-INV.TLV", menu_choice),
                 test::ScriptExhausted);
    EXPECT_EQ(peek.text(1, 5, 17), "D:\\DISK-INV.TLV: ");
    EXPECT_EQ(peek.text(5, 5, 28), "Disk D: error Disk drive not");
    EXPECT_EQ(peek.text(6, 5, 49), "Enter Q to Quit or press another key to try again");
    EXPECT_EQ(peek.attr(6, 5), scheme.error);

    test::ScriptedConsole console;
    console.keys({'x', 'q'});
    EXPECT_EQ(load_inventory(inventory, FILE_INV, "D:\\DISK-INV.TLV", menu_choice),
              Flow::end_program);
    EXPECT_EQ(console.keys_left(), 0u);
    EXPECT_TRUE(critical_error_text.empty());
}

TEST_F(InventoryFiles, OpenFailuresAskToRetryAndEscKeepsBothOldFiles) {
    store_old();
    const Bytes old_files = drive.bytes("INV/FILE-INV.TLV");
    const Bytes old_disks = drive.bytes("INV/DISK-INV.TLV");
    struct Case {
        int nth;
        const char* line;
    };
    for (Case c : {Case{1, "Error opening output file \"FILE-INV.TLV\" on drive C   "},
                   Case{2, "Error opening output file \"DISK-INV.TLV\" on drive C   "}}) {
        SCOPED_TRACE(testing::Message() << "open " << c.nth << " fails");
        // The first open for writing is the file records' temporary and the second the disk
        // records'; the message names the final file in both cases. ESC has to remove what was
        // opened, so that the old pair stands with no temporaries beside it.
        dos::inject_fault(FaultOp::open_write, c.nth, dos::ERR_ACCESS_DENIED);
        test::ScriptedConsole console;
        console.keys({'Y', ESC});
        EXPECT_EQ(save_inventory(new_catalogue, FILE_INV, 1, DISK_INV), Flow::end_program);
        EXPECT_EQ(console.text(8, 15, 21), "Abnormal Termination!");
        EXPECT_EQ(console.attr(8, 15), scheme.error);
        EXPECT_EQ(console.text(4, 15, 55), std::string(55, ' '));  // prompt rows blanked
        EXPECT_EQ(drive.bytes("INV/FILE-INV.TLV"), old_files) << c.nth;
        EXPECT_EQ(drive.bytes("INV/DISK-INV.TLV"), old_disks) << c.nth;
        EXPECT_EQ(leftovers(), Lines{}) << c.nth;
        dos::clear_faults();

        // The prompt itself, and a retry that succeeds.
        dos::inject_fault(FaultOp::open_write, c.nth, dos::ERR_ACCESS_DENIED);
        test::ScriptedConsole peek;
        peek.key('Y');
        EXPECT_THROW(save_inventory(new_catalogue, FILE_INV, 1, DISK_INV), test::ScriptExhausted);
        EXPECT_EQ(peek.text(4, 15, 17), "Permission denied");
        EXPECT_EQ(peek.text(5, 15, 54), c.line);
        EXPECT_EQ(peek.text(6, 15, 52), "Press a key when ready to try again or ESC to cancel");
        EXPECT_EQ(peek.attr(6, 15), scheme.error);
        dos::clear_faults();
        // The exception cut the save short at its prompt, so the stored pair is written afresh for
        // the next case.
        drive.write("INV/FILE-INV.TLV", old_files);
        drive.write("INV/DISK-INV.TLV", old_disks);
    }
    // A fault strikes once, at the nth call, so after the r the second open works and the save
    // goes through. The replaced pair is then in .BAK.
    dos::inject_fault(FaultOp::open_write, 2, dos::ERR_CRITICAL);
    EXPECT_EQ(save(new_catalogue, {'r'}), Flow::go_on);
    EXPECT_EQ(load(), test::describe(new_catalogue));
    EXPECT_EQ(leftovers(), (Lines{"DISK-INV.BAK", "FILE-INV.BAK"}));
    EXPECT_EQ(kept(), std::make_pair(old_files, old_disks));
}

TEST_F(InventoryFiles, MissingInventoryDirectoryIsMadeAndAFailureToMakeItIsAnOpenError) {
    // The save makes the directory before it opens the first temporary, so a failure there is
    // reported under the name of FILE-INV.TLV.
    dos::inject_fault(FaultOp::mkdir, 1, dos::ERR_ACCESS_DENIED);
    test::ScriptedConsole console;
    console.key('Y');
    EXPECT_THROW(save_inventory(old_catalogue, FILE_INV, 1, DISK_INV), test::ScriptExhausted);
    EXPECT_EQ(console.text(4, 15, 17), "Permission denied");
    EXPECT_EQ(console.text(5, 15, 54), "Error opening output file \"FILE-INV.TLV\" on drive C   ");
    dos::clear_faults();
    test::ScriptedConsole retry;
    retry.keys({'Y', 'r'});
    dos::inject_fault(FaultOp::mkdir, 1, dos::ERR_ACCESS_DENIED);
    EXPECT_EQ(save_inventory(old_catalogue, FILE_INV, 1, DISK_INV), Flow::go_on);
    EXPECT_EQ(load(), test::describe(old_catalogue));
}

// Every step of writing and committing, failed in turn: ESC keeps the old
// pair unless it was already moved in part, a retry stores the new one, and
// the error is always on the screen, never a silent success; a failure
// while the records are written names the temporary being written. The .BAK pair
// is the one before the save while the old pair stands, and the old pair
// once the new one does.
TEST_F(InventoryFiles, WriteFailuresAreShownAndLeaveTheOldOrTheNewCatalogue) {
    struct Case {
        FaultOp op;
        int nth;
        int error;
        const char* file;
        bool new_after_esc;
    };
    const Case cases[] = {
        {FaultOp::write, 1, dos::ERR_NO_SPACE, "FILE-INV.NEW", false},
        {FaultOp::write, 2, dos::ERR_NO_SPACE, "DISK-INV.NEW", false},
        {FaultOp::write, 1, dos::ERR_CRITICAL, "FILE-INV.NEW", false},
        {FaultOp::sync, 1, dos::ERR_CRITICAL, "FILE-INV.NEW", false},
        {FaultOp::sync, 2, dos::ERR_NO_SPACE, "DISK-INV.NEW", false},
        {FaultOp::close, 1, dos::ERR_NO_SPACE, "FILE-INV.NEW", false},
        {FaultOp::close, 2, dos::ERR_NO_SPACE, "DISK-INV.NEW", false},
        {FaultOp::open_write, 3, dos::ERR_NO_SPACE, "SAVE-INV.TLV", false},
        {FaultOp::write, 3, dos::ERR_NO_SPACE, "SAVE-INV.TLV", false},
        {FaultOp::sync, 3, dos::ERR_CRITICAL, "SAVE-INV.TLV", false},
        {FaultOp::rename, 1, dos::ERR_ACCESS_DENIED, "SAVE-INV.TLV", false},
        {FaultOp::rename, 2, dos::ERR_ACCESS_DENIED, "FILE-INV.BAK", false},
        {FaultOp::rename, 3, dos::ERR_ACCESS_DENIED, "FILE-INV.TLV", true},
        {FaultOp::rename, 4, dos::ERR_ACCESS_DENIED, "DISK-INV.BAK", true},
        {FaultOp::rename, 5, dos::ERR_ACCESS_DENIED, "DISK-INV.TLV", true},
        {FaultOp::remove, 1, dos::ERR_ACCESS_DENIED, "SAVE-INV.TLV", true},
    };
    store_old();
    const std::pair<Bytes, Bytes> old_pair = stored();
    const std::pair<Bytes, Bytes> older_pair = expected_pair(new_catalogue);
    auto start_over = [&] {
        for (const std::string& name : leftovers())
            std::filesystem::remove(drive.host() / "INV" / name);
        put_stored(old_pair);
        put_kept(older_pair);
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.file) + " fault " + std::to_string(&c - cases);
        SCOPED_TRACE(label);
        for (bool give_up : {true, false}) {
            SCOPED_TRACE(give_up ? "given up" : "retried");
            start_over();
            dos::inject_fault(c.op, c.nth, c.error);
            test::ScriptedConsole peek;
            peek.key('Y');
            EXPECT_THROW(save_inventory(new_catalogue, FILE_INV, 1, DISK_INV),
                         test::ScriptExhausted)
                << label;
            const std::string reason = c.error == dos::ERR_CRITICAL ? "Disk C: error Write fault"
                                                                    : dos::error_text(c.error);
            EXPECT_EQ(peek.text(4, 15, static_cast<int>(reason.size())), reason) << label;
            EXPECT_EQ(peek.attr(4, 15), scheme.error) << label;
            EXPECT_EQ(peek.text(5, 15, 54),
                      "Error writing output file \"" + std::string(c.file) + "\" on drive C   ")
                << label;
            dos::clear_faults();
            // The interrupted attempt stands as it was left; the next load
            // sorts it out.
            start_over();

            dos::inject_fault(c.op, c.nth, c.error);
            test::ScriptedConsole console;
            console.keys({'Y', give_up ? ESC : 'r'});
            const Flow flow = save_inventory(new_catalogue, FILE_INV, 1, DISK_INV);
            dos::clear_faults();
            EXPECT_EQ(flow, give_up ? Flow::end_program : Flow::go_on) << label;
            const bool want_new = !give_up || c.new_after_esc;
            EXPECT_EQ(load(), test::describe(want_new ? new_catalogue : old_catalogue))
                << label << (give_up ? " given up" : " retried");
            EXPECT_EQ(kept(), want_new ? old_pair : older_pair) << label;
            EXPECT_EQ(leftovers(), (Lines{"DISK-INV.BAK", "FILE-INV.BAK"})) << label;
        }
    }
}

// What the .BAK pair holds after a save, by what stood before it: the files
// the save replaced, exactly those, and nothing else; a save that replaced
// nothing leaves an earlier pair alone. Half a pair is no backup of the
// .BAK pair: it is kept as .DMG, and the .BAK pair stays whole.
TEST_F(InventoryFiles, TheBakPairIsWhatTheSaveReplaced) {
    const std::pair<Bytes, Bytes> old_pair = expected_pair(old_catalogue);
    const std::pair<Bytes, Bytes> older_pair = expected_pair(new_catalogue);
    const std::pair<Bytes, Bytes> none;
    struct Case {
        const char* what;
        bool file_before, disk_before, bak_before;
        std::pair<Bytes, Bytes> want_bak, want_dmg;
    };
    const Case cases[] = {
        {"first save", false, false, false, none, none},
        {"first save beside an earlier .BAK", false, false, true, older_pair, none},
        {"a pair", true, true, false, old_pair, none},
        {"a pair and an earlier .BAK", true, true, true, old_pair, none},
        {"DISK-INV.TLV alone", false, true, true, older_pair, {{}, old_pair.second}},
        {"FILE-INV.TLV alone", true, false, true, older_pair, {old_pair.first, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drive.remove("INV");
        drive.make_dir("INV");
        if (c.file_before) drive.write("INV/FILE-INV.TLV", old_pair.first);
        if (c.disk_before) drive.write("INV/DISK-INV.TLV", old_pair.second);
        if (c.bak_before) put_kept(older_pair);
        ASSERT_EQ(save(new_catalogue), Flow::go_on);
        EXPECT_EQ(stored(), expected_pair(new_catalogue));
        EXPECT_EQ(kept(), c.want_bak);
        EXPECT_EQ(drive.exists("INV/FILE-INV.BAK"), !c.want_bak.first.empty());
        EXPECT_EQ(drive.exists("INV/DISK-INV.BAK"), !c.want_bak.second.empty());
        EXPECT_EQ(std::make_pair(drive.bytes("INV/FILE-INV.DMG"), drive.bytes("INV/DISK-INV.DMG")),
                  c.want_dmg);
        EXPECT_EQ(drive.exists("INV/FILE-INV.DMG"), !c.want_dmg.first.empty());
        EXPECT_EQ(drive.exists("INV/DISK-INV.DMG"), !c.want_dmg.second.empty());
    }
}

// A save killed at each of its steps: the next load gives the old catalogue
// until the commit and the new one from it on, and leaves a whole .BAK pair:
// the one before the save until the commit, the old pair from it on.
TEST_F(InventoryFiles, SaveKilledAtEveryStepLoadsAsOldOrNew) {
    store_old();
    const std::pair<Bytes, Bytes> old_pair = stored();
    const std::pair<Bytes, Bytes> older_pair = expected_pair(new_catalogue);
    struct Case {
        SaveStep step;
        bool is_new;
    };
    for (Case c : {Case{SaveStep::temporaries_open, false}, Case{SaveStep::records_written, false},
                   Case{SaveStep::temporaries_closed, false}, Case{SaveStep::marker_written, false},
                   Case{SaveStep::committed, true}, Case{SaveStep::file_kept, true},
                   Case{SaveStep::file_moved, true}, Case{SaveStep::disk_kept, true},
                   Case{SaveStep::disk_moved, true}, Case{SaveStep::done, true}}) {
        const int step = static_cast<int>(c.step);
        SCOPED_TRACE(testing::Message() << "killed at step " << step);
        put_stored(old_pair);
        put_kept(older_pair);
        ASSERT_NO_FATAL_FAILURE(test::save_killed_at(new_catalogue, c.step, FILE_INV, DISK_INV));
        EXPECT_EQ(load(), test::describe(c.is_new ? new_catalogue : old_catalogue)) << step;
        EXPECT_EQ(kept(), c.is_new ? old_pair : older_pair) << step;
        EXPECT_EQ(leftovers(), (Lines{"DISK-INV.BAK", "FILE-INV.BAK"})) << step;
    }
}

TEST_F(InventoryFiles, CommittedSaveIsReadFromItsTemporariesWhenTheyCannotBeMoved) {
    store_old();
    const std::pair<Bytes, Bytes> old_pair = stored();
    ASSERT_NO_FATAL_FAILURE(
        test::save_killed_at(new_catalogue, SaveStep::committed, FILE_INV, DISK_INV));
    // The old FILE-INV.TLV cannot be kept: nothing moves, both temporaries
    // are read.
    dos::inject_fault(FaultOp::rename, 1, dos::ERR_ACCESS_DENIED);
    EXPECT_EQ(load(), test::describe(new_catalogue));
    dos::clear_faults();
    EXPECT_EQ(leftovers(), (Lines{"DISK-INV.NEW", "FILE-INV.NEW", "SAVE-INV.TLV"}));
    EXPECT_EQ(stored(), old_pair);
    // Then the new FILE-INV.TLV cannot be put in place after the old one
    // was kept: the one temporary is read with the other stored file.
    dos::inject_fault(FaultOp::rename, 2, dos::ERR_ACCESS_DENIED);
    EXPECT_EQ(load(), test::describe(new_catalogue));
    dos::clear_faults();
    EXPECT_EQ(leftovers(), (Lines{"DISK-INV.NEW", "FILE-INV.BAK", "FILE-INV.NEW", "SAVE-INV.TLV"}));
    EXPECT_EQ(load(), test::describe(new_catalogue));
    EXPECT_EQ(leftovers(), (Lines{"DISK-INV.BAK", "FILE-INV.BAK"}));
    EXPECT_EQ(kept(), old_pair);
}

TEST_F(InventoryFiles, OutOfMemoryAtLoadStopsAndLeavesTheFiles) {
    store_old();
    const Bytes old_files = drive.bytes("INV/FILE-INV.TLV");
    // 180 stops at the guard; 181 passes the guard but leaves no room for a
    // file record after the first directory: the same stop.
    for (std::uint64_t budget : {180u, 181u}) {
        dos::set_memory_budget(budget);
        reset_memory_guards();
        test::ScriptedConsole console;
        Inventory inventory;
        int menu_choice = 0;
        EXPECT_EQ(load_inventory(inventory, FILE_INV, DISK_INV, menu_choice), Flow::end_program);
        EXPECT_EQ(console.text(10, 23, 25), "OUT OF MEMORY TERMINATION") << budget;
        EXPECT_EQ(console.keys_left(), 0u);
    }
    // The budget stays set after a load, so it is raised to 16 GiB (2 to the 34th) for what
    // follows. The stopped loads wrote nothing, not even a .BAK.
    dos::set_memory_budget(std::uint64_t{1} << 34);
    EXPECT_EQ(drive.bytes("INV/FILE-INV.TLV"), old_files);
    EXPECT_EQ(leftovers(), Lines{});
}

TEST_F(InventoryFiles, ScanOutOfMemoryStopSavesRenumberedDirectories) {
    Inventory taken;
    test::add_directories(taken,
                          {{"NEW", " ", {"N1      .TXT"}}, {"NEW", "SUB", {"N2      .TXT"}}});
    dos::set_memory_budget(taken.bytes_held() + 100);
    test::ScriptedConsole console;
    console.keys({'Y', 'k'});  // the save, then the drive request (flag 0)
    EXPECT_EQ(check_memory(taken, run_paths_in("C:\\INV"), 0), Flow::end_program);
    EXPECT_EQ(console.keys_left(), 0u);
    dos::set_memory_budget(std::uint64_t{1} << 34);
    EXPECT_EQ(load(), (Lines{"NEW        | |1: N1      .TXT", "NEW        |SUB|2: N2      .TXT"}));
}

}  // namespace
}  // namespace talliver
