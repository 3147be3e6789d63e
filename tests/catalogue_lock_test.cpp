#include <gtest/gtest.h>

#include <algorithm>

#include <csignal>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "commands/open_catalogue.h"
#include "console/dos_services.h"
#include "console/prompts.h"
#include "dialogs/catalogue_lock.h"
#include "dialogs/inventory_files.h"
#include "dialogs/memory_guard.h"
#include "platform/host_testing.h"
#include "store/inventory_commit.h"
#include "tests/support/catalogue_builder.h"
#include "tests/support/host_drive.h"
#include "tests/support/killed_save.h"
#include "tests/support/scripted_console.h"

namespace talliver {
namespace {

using Bytes = std::vector<unsigned char>;
using Lines = std::vector<std::string>;

constexpr const char* FILE_INV = "C:\\INV\\FILE-INV.TLV";
constexpr const char* DISK_INV = "C:\\INV\\DISK-INV.TLV";

// A catalogue in C:\INV, and another program that may hold it (a second
// lock in this process counts as another holder).
class CatalogueLock : public ::testing::Test {
protected:
    void SetUp() override {
        test::add_directories(stored_catalogue, {{"ALPHA", " ", {"A1      .TXT"}}});
        renumber(stored_catalogue);
        test::add_directories(changed, {{"ALPHA", " ", {"A1      .TXT"}},
                                        {"BETA", " ", {"B1      .TXT", "B2      .TXT"}}});
        renumber(changed);
        test::ScriptedConsole console;
        console.key('Y');
        ASSERT_EQ(save_inventory(stored_catalogue, FILE_INV, 1, DISK_INV), Flow::go_on);
        release_catalogue();
        names_before = drive.names("INV");
        files_before = drive.bytes("INV/FILE-INV.TLV");
    }

    void other_program_takes(const char* dir) { ASSERT_EQ(dos::lock_directory(dir, 0, other), 0); }
    Lines load(int keys = 0) {
        test::ScriptedConsole console;
        for (int i = 0; i < keys; ++i) console.key(' ');
        Inventory inventory;
        int menu_choice = 0;
        EXPECT_EQ(load_inventory(inventory, FILE_INV, DISK_INV, menu_choice), Flow::go_on);
        EXPECT_EQ(console.keys_left(), 0u);
        return test::describe(inventory);
    }
    // The save as the shutdown runs it: Y, then the drive-ready key.
    void expect_save_refused(Inventory& inventory) {
        test::ScriptedConsole console;
        console.type_ahead("Y").key('Y');
        EXPECT_EQ(save_inventory(inventory, FILE_INV, 0, DISK_INV), Flow::go_on);
        EXPECT_EQ(console.keys_left(), 0u);
        EXPECT_EQ(console.text(4, 24, 52), SAVE_REFUSED_LINE);
        EXPECT_EQ(console.attr(4, 24), scheme.error);
        EXPECT_EQ(console.text(5, 24, 23), PRESS_A_KEY);
        EXPECT_EQ(console.attr(5, 24), scheme.error);
    }
    // The holder's save of changed, its process killed at step: what it left.
    void save_killed_at(SaveStep step, Lines& left) {
        ASSERT_NO_FATAL_FAILURE(test::save_killed_at(changed, step, FILE_INV, DISK_INV));
        left = drive.names("INV");
    }
    bool unchanged() const {
        return drive.names("INV") == names_before &&
               drive.bytes("INV/FILE-INV.TLV") == files_before;
    }

    test::HostDrive drive{'C', test::Criticals::shown};
    dos::DirectoryLock other;
    Inventory stored_catalogue;
    Inventory changed;
    Lines names_before;
    Bytes files_before;
};

// The second program reads the catalogue and may change it in memory, but
// its save refuses with the reason and leaves the files as they were.
TEST_F(CatalogueLock, ASecondProgramReadsAndSavesNothing) {
    other_program_takes("C:\\INV");
    claim_catalogue(FILE_INV);
    EXPECT_TRUE(catalogue_read_only());
    EXPECT_EQ(load(/*keys=*/1), test::describe(stored_catalogue));
    expect_save_refused(changed);
    EXPECT_TRUE(unchanged());
    // Read-only for the whole run, even once the first program has ended:
    // the catalogue may have changed since it was read.
    other.release();
    expect_save_refused(changed);
    EXPECT_TRUE(unchanged());
}

// The first program holds the catalogue: its saves go on, and a second
// claim does not disturb it.
TEST_F(CatalogueLock, TheFirstProgramSavesAndKeepsItsHold) {
    claim_catalogue(FILE_INV);
    EXPECT_FALSE(catalogue_read_only());
    EXPECT_EQ(dos::lock_directory("C:\\INV", 0, other), dos::ERR_LOCK_VIOLATION);
    test::ScriptedConsole console;
    console.key('Y');
    EXPECT_EQ(save_inventory(changed, FILE_INV, 1, DISK_INV), Flow::go_on);
    EXPECT_EQ(load(), test::describe(changed));
    EXPECT_EQ(dos::lock_directory("C:\\INV", 0, other), dos::ERR_LOCK_VIOLATION);
}

// A save the holder left half done: a reader that does not hold the
// catalogue reads the new pair around it and moves nothing; the holder's
// next load finishes it.
TEST_F(CatalogueLock, AReaderLeavesAnInterruptedSaveToTheHolder) {
    Lines left;
    ASSERT_NO_FATAL_FAILURE(save_killed_at(SaveStep::file_kept, left));
    EXPECT_EQ(left, (Lines{"DISK-INV.NEW", "DISK-INV.TLV", "FILE-INV.BAK", "FILE-INV.NEW",
                           "FIND-INV.TLV", "SAVE-INV.TLV"}));

    other_program_takes("C:\\INV");
    claim_catalogue(FILE_INV);
    EXPECT_EQ(load(/*keys=*/1), test::describe(changed));
    EXPECT_EQ(drive.names("INV"), left);

    other.release();
    release_catalogue();
    claim_catalogue(FILE_INV);
    EXPECT_EQ(load(), test::describe(changed));
    EXPECT_EQ(drive.names("INV"), (Lines{"DISK-INV.BAK", "DISK-INV.TLV", "FILE-INV.BAK",
                                         "FILE-INV.TLV", "FIND-INV.TLV"}));
}

// A command that only reads (--report, --export) takes no lock: while the
// holder's save stands half done, before its commit or after, the command
// reads the pair that is the catalogue at that moment and touches no file
// of the save, which the holder may still be writing or moving.
TEST_F(CatalogueLock, ACommandThatOnlyReadsLeavesTheHoldersSaveAlone) {
    struct Case {
        const char* what;
        SaveStep stopped_at;
        const Inventory& reads;
    } cases[] = {
        {"before the commit", SaveStep::records_written, stored_catalogue},
        {"after the commit", SaveStep::file_kept, changed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes disks_before = drive.bytes("INV/DISK-INV.TLV");
        Lines left;
        ASSERT_NO_FATAL_FAILURE(save_killed_at(c.stopped_at, left));
        other_program_takes("C:\\INV");

        CommandLine line;
        line.inventory_dir = (drive.host() / "INV").string();
        CatalogueFiles files;
        ASSERT_TRUE(locate_catalogue(line, files));
        Inventory read;
        ASSERT_TRUE(load_catalogue(files, read, LoadFor::reading));
        EXPECT_EQ(test::describe(read), test::describe(c.reads));
        EXPECT_EQ(drive.names("INV"), left);

        // The holder's next load puts its save right, and the pair is whole.
        other.release();
        claim_catalogue(FILE_INV);
        EXPECT_EQ(load(), test::describe(c.reads));
        release_catalogue();
        for (const char* name : {"INV/FILE-INV.NEW", "INV/DISK-INV.NEW", "INV/SAVE-INV.TLV"})
            EXPECT_FALSE(drive.exists(name)) << name;
        if (c.stopped_at == SaveStep::records_written) {
            EXPECT_EQ(drive.bytes("INV/FILE-INV.TLV"), files_before);
            EXPECT_EQ(drive.bytes("INV/DISK-INV.TLV"), disks_before);
        }
    }
}

// A first run whose directory does not exist holds the directory above it
// until its save makes it; if the directory was made by hand meanwhile and
// another program holds it first, at the question or while the drive
// prompt waits, nothing is written there.
TEST_F(CatalogueLock, ADirectoryMadeAndHeldByAnotherProgramIsNotWrittenIn) {
    drive.remove("INV");
    claim_catalogue(FILE_INV);
    EXPECT_FALSE(catalogue_read_only());
    drive.make_dir("INV");
    other_program_takes("C:\\INV");
    expect_save_refused(changed);
    EXPECT_EQ(drive.names("INV"), Lines{});
    other.release();

    drive.remove("INV");
    release_catalogue();
    claim_catalogue(FILE_INV);
    test::ScriptedConsole console;
    console.key('Y').then([&] {
        drive.make_dir("INV");
        other_program_takes("C:\\INV");
    });
    console.key(' ');  // the drive-ready request
    console.key(' ');  // the refusal
    EXPECT_EQ(save_inventory(changed, FILE_INV, 0, DISK_INV), Flow::go_on);
    EXPECT_EQ(console.keys_left(), 0u);
    EXPECT_EQ(console.text(4, 24, 52), SAVE_REFUSED_LINE);
    EXPECT_EQ(drive.names("INV"), Lines{});
}

// Commands that read (--report, --export) while the holder saves again and
// again: every one of them gets the old pair or the new one, never a
// failure, a mix, or advice to move a file that is being saved.
TEST_F(CatalogueLock, ReadersDuringSavesSeeTheOldPairOrTheNew) {
    const pid_t saver = fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        claim_catalogue(FILE_INV);
        for (int i = 0;; ++i) {
            test::ScriptedConsole console;
            console.key('Y');
            if (save_inventory(i % 2 ? stored_catalogue : changed, FILE_INV, 1, DISK_INV) !=
                Flow::go_on)
                _exit(1);
        }
    }
    // Ended however the reads end.
    struct Stop {
        pid_t pid;
        ~Stop() {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } stop{saver};
    const Lines one = test::describe(stored_catalogue);
    const Lines two = test::describe(changed);
    CommandLine line;
    line.inventory_dir = (drive.host() / "INV").string();
    CatalogueFiles files;
    ASSERT_TRUE(locate_catalogue(line, files));
    int seen_two = 0;
    for (int i = 0; i < 600; ++i) {
        Inventory read;
        ASSERT_TRUE(load_catalogue(files, read, LoadFor::reading)) << "read " << i;
        const Lines got = test::describe(read);
        ASSERT_TRUE(got == one || got == two) << "read " << i;
        seen_two += got == two;
    }
    EXPECT_GT(seen_two, 0);  // the saves did run meanwhile
}

// A first run holds the directory above its missing one from the start, so
// no other writer can make the catalogue meanwhile; its save makes the
// directory and moves the lock onto it.
TEST_F(CatalogueLock, AFirstRunHoldsTheDirectoryAboveUntilItsSaveMakesIt) {
    drive.remove("INV");
    claim_catalogue(FILE_INV);
    EXPECT_FALSE(catalogue_read_only());
    EXPECT_EQ(dos::lock_directory("C:\\", 0, other), dos::ERR_LOCK_VIOLATION);
    InventoryLock command;  // the lock an --add would take
    EXPECT_EQ(lock_inventory("C:\\INV", 0, command), dos::ERR_LOCK_VIOLATION);
    EXPECT_FALSE(command.lock.held());

    test::ScriptedConsole console;
    console.key('Y');
    EXPECT_EQ(save_inventory(changed, FILE_INV, 1, DISK_INV), Flow::go_on);
    EXPECT_EQ(dos::lock_directory("C:\\INV", 0, other), dos::ERR_LOCK_VIOLATION);
    EXPECT_EQ(dos::lock_directory("C:\\", 0, other), dos::ERR_NONE);
    other.release();
    release_catalogue();
    EXPECT_EQ(load(), test::describe(changed));
}

// Where no lock kept another writer out (a directory made by hand, a drive
// that cannot lock), a save finds the stored pair is not the one it loaded:
// it leaves that pair alone and puts the run's catalogue in a pair of its
// own, which the notice names; the next one gets the next number.
TEST_F(CatalogueLock, ASaveNeverReplacesAPairItDidNotLoad) {
    // The bytes the run's catalogue is saved as.
    test::ScriptedConsole reference;
    reference.key('Y');
    ASSERT_EQ(save_inventory(changed, "C:\\REF\\FILE-INV.TLV", 1, "C:\\REF\\DISK-INV.TLV"),
              Flow::go_on);
    release_catalogue();
    struct Case {
        const char* what;
        bool catalogue_at_load;
        const char* file_aside;
        const char* disk_aside;
    };
    for (const Case& c :
         {Case{"made after a load that found none", false, "FILE-INV.001", "DISK-INV.001"},
          Case{"replaced after the load", true, "FILE-INV.002", "DISK-INV.002"}}) {
        SCOPED_TRACE(c.what);
        const Bytes stored_files = drive.bytes("INV/FILE-INV.TLV");
        const Bytes stored_disks = drive.bytes("INV/DISK-INV.TLV");
        if (!c.catalogue_at_load) {
            drive.remove("INV/FILE-INV.TLV");
            drive.remove("INV/DISK-INV.TLV");
        }
        claim_catalogue(FILE_INV);
        load(/*keys=*/c.catalogue_at_load ? 0 : 1);
        // The other writer's save: the same bytes in new files.
        drive.write("INV/FILE-INV.NEW", stored_files);
        drive.write("INV/DISK-INV.NEW", stored_disks);
        std::filesystem::rename(drive.host() / "INV/FILE-INV.NEW",
                                drive.host() / "INV/FILE-INV.TLV");
        std::filesystem::rename(drive.host() / "INV/DISK-INV.NEW",
                                drive.host() / "INV/DISK-INV.TLV");

        test::ScriptedConsole console;
        console.keys({'Y', ' '});
        EXPECT_EQ(save_inventory(changed, FILE_INV, 1, DISK_INV), Flow::go_on);
        EXPECT_EQ(console.keys_left(), 0u);
        EXPECT_EQ(console.text(4, 24, 46), PAIR_CHANGED_LINE);
        EXPECT_EQ(console.attr(4, 24), scheme.error);
        EXPECT_EQ(console.text(5, 24, 54), std::string("This run's disks are in ") + c.file_aside +
                                               " and " + c.disk_aside + ".");
        EXPECT_EQ(console.text(6, 24, 23), PRESS_A_KEY);
        release_catalogue();
        EXPECT_EQ(drive.bytes("INV/FILE-INV.TLV"), stored_files);
        EXPECT_EQ(drive.bytes("INV/DISK-INV.TLV"), stored_disks);
        EXPECT_EQ(drive.bytes(std::string("INV/") + c.file_aside), drive.bytes("REF/FILE-INV.TLV"));
        EXPECT_EQ(drive.bytes(std::string("INV/") + c.disk_aside), drive.bytes("REF/DISK-INV.TLV"));
        EXPECT_FALSE(drive.exists("INV/SAVE-INV.TLV"));
    }
}

// The settings dialog may name another directory: the save there needs its
// lock too.
TEST_F(CatalogueLock, ASaveIntoAnotherDirectoryNeedsItsLockToo) {
    claim_catalogue(FILE_INV);
    drive.make_dir("OTHER");
    other_program_takes("C:\\OTHER");
    test::ScriptedConsole console;
    console.key(' ');
    EXPECT_EQ(save_inventory(changed, "C:\\OTHER\\FILE-INV.TLV", 1, "C:\\OTHER\\DISK-INV.TLV"),
              Flow::go_on);
    EXPECT_EQ(console.text(4, 24, 52), SAVE_REFUSED_LINE);
    EXPECT_EQ(drive.names("OTHER"), Lines{});
    other.release();
    test::ScriptedConsole again;
    again.key('Y');
    EXPECT_EQ(save_inventory(changed, "C:\\OTHER\\FILE-INV.TLV", 1, "C:\\OTHER\\DISK-INV.TLV"),
              Flow::go_on);
    EXPECT_EQ(drive.names("OTHER"), (Lines{"DISK-INV.TLV", "FILE-INV.TLV", "FIND-INV.TLV"}));
}

// Out of memory while taking inventory in a read-only run: the export is
// offered first, as at a normal end, since the save can only refuse; then
// the program ends as it would after N, the catalogue as it was.
TEST_F(CatalogueLock, TheOutOfMemoryStopOfAReadOnlyRunOffersTheExportAndSavesNothing) {
    other_program_takes("C:\\INV");
    claim_catalogue(FILE_INV);
    for (const bool exported : {false, true}) {
        SCOPED_TRACE(exported ? "exported" : "no export");
        dos::set_memory_budget(changed.bytes_held() + 100);
        test::ScriptedConsole console;
        if (exported)
            console.keys({'y', KEY_ESC_CODE, 's', 'x'});  // fields as they are, sort, drive ready
        else
            console.key('n');
        console.key(' ');  // the refusal
        EXPECT_EQ(check_memory(changed, run_paths_in("C:\\INV"), 0), Flow::end_program);
        dos::set_memory_budget(std::uint64_t{1} << 34);
        EXPECT_EQ(console.keys_left(), 0u);
        EXPECT_EQ(console.text(10, 23, 25), "OUT OF MEMORY TERMINATION");
        EXPECT_EQ(console.text(4, 24, 52), SAVE_REFUSED_LINE);
        EXPECT_EQ(drive.bytes("INV/FILE-INV.TLV"), files_before);
        const Lines names = drive.names("INV");
        EXPECT_EQ(std::find(names.begin(), names.end(), "ASCIIFIL.TLV") != names.end(), exported);
    }
}

}  // namespace
}  // namespace talliver
