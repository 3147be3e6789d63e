#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/dos_services.h"
#include "dialogs/catalogue_lock.h"
#include "dialogs/inventory_files.h"
#include "tests/support/catalogue_builder.h"
#include "tests/support/host_drive.h"
#include "tests/support/scripted_console.h"

namespace talliver {
namespace {

using Bytes = std::vector<unsigned char>;
using Lines = std::vector<std::string>;

constexpr const char* FILE_INV = "C:\\INV\\FILE-INV.TLV";
constexpr const char* DISK_INV = "C:\\INV\\DISK-INV.TLV";
constexpr int FILE_RECORD = 37;

// What the load screen shows below its wait line when the load is over.
struct Notice {
    Lines rows;  // rows 12 to 17 from column 2, trailing blanks cut
    int attr12;
    bool waited;
};

std::string trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

class DamagedCatalogue : public ::testing::Test {
protected:
    // 100 directories of 30 files, the last of 28: 2,998 file records.
    void SetUp() override {
        for (int d = 1; d <= 100; ++d) {
            char name[12];
            std::snprintf(name, sizeof name, "DISK%03d", d);
            DiskEntry* dir = test::add_dir(catalogue, name);
            test::add_files(catalogue, dir, d == 100 ? 28 : 30);
        }
        renumber(catalogue);
        save(catalogue);
        whole_files = drive.bytes("INV/FILE-INV.TLV");
        whole_disks = drive.bytes("INV/DISK-INV.TLV");
        ASSERT_EQ(whole_files.size(), 2998u * FILE_RECORD);
    }

    void save(Inventory& inventory) {
        test::ScriptedConsole console;
        console.key('Y');
        ASSERT_EQ(save_inventory(inventory, FILE_INV, 1, DISK_INV), Flow::go_on);
    }

    // Loads into inventory, reading the screen at the notice's key if one
    // comes.
    Notice load(Inventory& inventory) {
        Notice notice{{}, 0, false};
        test::ScriptedConsole console;
        console.type_ahead("x");  // typed during the load: not the answer
        console.then([&] {
            notice.waited = true;
            for (int r = 12; r <= 17; ++r) notice.rows.push_back(trimmed(console.row(r).substr(2)));
            notice.attr12 = console.attr(12, 2);
            EXPECT_EQ(console.text(24, 23, 33), "Press a key when ready to proceed");
        });
        console.key(' ');
        int menu_choice = 0;
        EXPECT_EQ(load_inventory(inventory, FILE_INV, DISK_INV, menu_choice), Flow::go_on);
        if (!notice.waited) {
            EXPECT_EQ(console.keys_left(), 2u);  // no key was asked for
        }
        return notice;
    }

    // Flips a bit of the directory number of one file record.
    static Bytes damaged(Bytes files, int record) {
        files[static_cast<std::size_t>(record) * FILE_RECORD] ^= 0x40;
        return files;
    }

    test::HostDrive drive{'C', test::Criticals::shown};
    Inventory catalogue;
    Bytes whole_files, whole_disks;
};

// One wrong directory number: the load says how many records it left out
// and where the pair is kept; the save that follows keeps the damaged pair
// byte for byte as .DMG with the counts it has, so the next load announces
// nothing and the save after it keeps the .DMG pair; copied back, it holds
// every record again, and with the number mended the load takes all of them.
TEST_F(DamagedCatalogue, ALoadThatLeavesRecordsOutSaysSoAndTheSavesKeepThePair) {
    struct Case {
        int record;
        const char* left_out;
        const char* counts;
        long attached;
    };
    for (Case c :
         {Case{0, "2997 of 2998 file records fit no directory and were left out.",
               "File counts of 100 of 100 directories disagree with DISK-INV.TLV.", 1},
          Case{2000, "998 of 2998 file records fit no directory and were left out.",
               "File counts of 34 of 100 directories disagree with DISK-INV.TLV.", 2000}}) {
        SCOPED_TRACE(c.record);
        const Bytes bad_files = damaged(whole_files, c.record);
        drive.write("INV/FILE-INV.TLV", bad_files);
        drive.write("INV/DISK-INV.TLV", whole_disks);
        for (const char* name : {"FILE-INV.BAK", "DISK-INV.BAK", "FILE-INV.DMG", "DISK-INV.DMG"})
            drive.remove(std::string("INV/") + name);

        Inventory loaded;
        const Notice notice = load(loaded);
        ASSERT_TRUE(notice.waited);
        EXPECT_EQ(
            notice.rows,
            (Lines{c.left_out, c.counts,
                   "The next save keeps this pair unchanged as FILE-INV.DMG and DISK-INV.DMG.", "",
                   "", ""}));
        EXPECT_EQ(notice.attr12, scheme.error);
        EXPECT_EQ(static_cast<long>(loaded.file_entries()), c.attached);

        renumber(loaded);
        save(loaded);
        release_catalogue();
        EXPECT_EQ(drive.bytes("INV/FILE-INV.DMG"), bad_files);
        EXPECT_EQ(drive.bytes("INV/DISK-INV.DMG"), whole_disks);
        EXPECT_FALSE(drive.exists("INV/FILE-INV.BAK"));
        EXPECT_EQ(drive.bytes("INV/FILE-INV.TLV").size(),
                  static_cast<std::size_t>(c.attached) * FILE_RECORD);

        // The saved pair is whole: no notice, and a second save rotates it
        // into .BAK and leaves the damaged original where it is.
        Inventory again;
        EXPECT_FALSE(load(again).waited);
        EXPECT_EQ(test::describe(again), test::describe(loaded));
        renumber(again);
        save(again);
        release_catalogue();
        EXPECT_EQ(drive.bytes("INV/FILE-INV.DMG"), bad_files);
        EXPECT_EQ(drive.bytes("INV/DISK-INV.DMG"), whole_disks);
        EXPECT_TRUE(drive.exists("INV/FILE-INV.BAK"));

        // Getting the pair back: the two .DMG files copied over the .TLV files.
        drive.write("INV/FILE-INV.TLV", drive.bytes("INV/FILE-INV.DMG"));
        drive.write("INV/DISK-INV.TLV", drive.bytes("INV/DISK-INV.DMG"));
        Inventory restored;
        EXPECT_EQ(load(restored).rows.at(0), c.left_out);
        release_catalogue();
        drive.write("INV/FILE-INV.TLV", whole_files);  // the one number mended
        Inventory mended;
        EXPECT_FALSE(load(mended).waited);
        release_catalogue();
        EXPECT_EQ(test::describe(mended), test::describe(catalogue));
    }
}

// Which lines the notice has: only what is true of this load, from row 12;
// a run that cannot save does not promise a .BAK; a whole pair in a
// catalogue no one else holds loads without a notice.
TEST_F(DamagedCatalogue, TheNoticeSaysWhatIsTrueOfThisLoad) {
    const Bytes cut_files(whole_files.begin(), whole_files.end() - 3 * FILE_RECORD);
    struct Case {
        const char* what;
        Bytes files;
        bool in_use;
        Lines rows;
    };
    const std::string keep =
        "The next save keeps this pair unchanged as FILE-INV.DMG and DISK-INV.DMG.";
    const Case cases[] = {
        {"whole", whole_files, false, {}},
        {"three records cut off",
         cut_files,
         false,
         {"File counts of 1 of 100 directories disagree with DISK-INV.TLV.", keep, "", "", "", ""}},
        {"whole, in use", whole_files, true, {"", "", "", "", IN_USE_LINE, IN_USE_READ_ONLY_LINE}},
        {"damaged, in use",
         damaged(whole_files, 2000),
         true,
         {"998 of 2998 file records fit no directory and were left out.",
          "File counts of 34 of 100 directories disagree with DISK-INV.TLV.", "", "", IN_USE_LINE,
          IN_USE_READ_ONLY_LINE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drive.write("INV/FILE-INV.TLV", c.files);
        dos::DirectoryLock other;
        if (c.in_use) {
            ASSERT_EQ(dos::lock_directory("C:\\INV", 0, other), 0);
        }
        claim_catalogue(FILE_INV);
        EXPECT_EQ(catalogue_read_only(), c.in_use);
        Inventory loaded;
        const Notice notice = load(loaded);
        EXPECT_EQ(notice.waited, !c.rows.empty());
        if (notice.waited) {
            EXPECT_EQ(notice.rows, c.rows);
        }
        release_catalogue();
    }
}

// The pair stored twice over, every record doubled: each file finds its
// directory and every count agrees, yet the catalogue would hold each disk
// twice; the numbers out of their order announce it as damage.
TEST_F(DamagedCatalogue, APairStoredTwiceOverIsAnnounced) {
    Bytes files = whole_files;
    files.insert(files.end(), whole_files.begin(), whole_files.end());
    Bytes disks = whole_disks;
    disks.insert(disks.end(), whole_disks.begin(), whole_disks.end());
    drive.write("INV/FILE-INV.TLV", files);
    drive.write("INV/DISK-INV.TLV", disks);
    Inventory loaded;
    const Notice notice = load(loaded);
    ASSERT_TRUE(notice.waited);
    EXPECT_EQ(notice.rows,
              (Lines{"100 of 200 directories in DISK-INV.TLV are out of their numbered order.",
                     "The next save keeps this pair unchanged as FILE-INV.DMG and DISK-INV.DMG.",
                     "", "", "", ""}));
    release_catalogue();
}

}  // namespace
}  // namespace talliver
