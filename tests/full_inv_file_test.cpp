#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

#include "console/dos_services.h"
#include "dialogs/catalogue_lock.h"
#include "dialogs/inventory_files.h"
#include "store/beyond_records.h"
#include "store/full_inv_file.h"
#include "store/inventory_commit.h"
#include "store/inventory_records.h"
#include "store/inventory_writer.h"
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

// Every record with what is kept beyond it, one line each.
Lines describe_whole(const Inventory& inventory) {
    Lines out = test::describe(inventory);
    for (const DiskEntry* d = inventory.first_disk; d; d = d->next) {
        out.push_back(std::string(d->subdir) + " path=" + std::string(whole_path(inventory, *d)) +
                      " long=" + std::string(long_path(inventory, *d)) +
                      " count=" + std::to_string(whole_file_count(inventory, *d)) +
                      " free=" + std::to_string(whole_free_space(inventory, *d)) +
                      " from=" + std::string(taken_from(inventory, *d)));
        for (const FileEntry* f = d->files; f; f = f->next)
            out.push_back(std::string(f->file_name) +
                          " long=" + std::string(long_name(inventory, *f)) +
                          " size=" + std::to_string(whole_size(inventory, *f)));
    }
    return out;
}

// Two disks; the second has a long-named file, a 5 GiB one, a deep
// directory with its whole path and long path, a count beyond 16 bits and
// a free space beyond 32 bits, and the medium it was taken from.
void fill_with_extras(Inventory& inventory) {
    test::add_directories(inventory, {{"ALPHA", " ", {"A1      .TXT", "A2      .TXT"}},
                                      {"BETA", " ", {"QUARTE~1.DOC", "VIDEO   .MKV"}},
                                      {"BETA", "DEEP~1A2B3C", {"B1      .DOC"}}});
    renumber(inventory);
    DiskEntry* beta = inventory.first_disk->next;
    DiskEntry* deep = beta->next;
    set_long_name(inventory, *beta->files, "Quarterly Report 1996.doc");
    set_whole_size(inventory, *beta->files->next, 5ull << 30);
    set_long_name(inventory, *beta->files->next, "caf\xc3\xa9 \xff.mkv");  // not all UTF-8
    set_whole_path(inventory, *deep, std::string(70, 'D') + "\\DEEP");
    set_long_path(inventory, *deep, "Very deep folder\\deeper");
    set_whole_file_count(inventory, *deep, 59796);
    for (DiskEntry* d = beta; d; d = d->next) set_whole_free_space(inventory, *d, 6ull << 30);
    set_taken_from(inventory, *beta, "~/floppies/BETA.IMG");
}

TEST(BeyondRecords, AccessorsGiveTheRecordsOwnFieldsWhenNothingIsKept) {
    Inventory inventory;
    fill_with_extras(inventory);
    const DiskEntry* alpha = inventory.first_disk;
    EXPECT_EQ(long_name(inventory, *alpha->files), "");
    EXPECT_EQ(whole_size(inventory, *alpha->files), alpha->files->size);
    EXPECT_EQ(whole_path(inventory, *alpha), "");
    EXPECT_EQ(whole_file_count(inventory, *alpha), 2);
    EXPECT_EQ(whole_free_space(inventory, *alpha), alpha->free_space);
    // A long name that is the 8.3 name, a size that fits: nothing kept.
    set_long_name(inventory, *alpha->files, "a1.txt");
    set_whole_size(inventory, *alpha->files, 100);
    EXPECT_EQ(inventory.beyond->files.count(alpha->files), 0u);
}

TEST(BeyondRecords, RemovingADiskDropsWhatWasKeptForItsRecords) {
    const std::int64_t before = static_cast<std::int64_t>(dos::free_memory());
    {
        Inventory inventory;
        fill_with_extras(inventory);
        EXPECT_FALSE(inventory.beyond->empty());
        remove_disk(inventory, "BETA       ");
        EXPECT_TRUE(inventory.beyond->empty());
        EXPECT_EQ(inventory.beyond->bytes_held(), 0u);
        fill_with_extras(inventory);
    }
    EXPECT_EQ(static_cast<std::int64_t>(dos::free_memory()), before);
}

TEST(FullInvFile, WhatIsKeptComesBackForThePairOfItsGenerationOnly) {
    Inventory saved;
    fill_with_extras(saved);
    const Bytes bytes = encode_full_inv(saved, 77);
    // The header, three directories (BETA's two and DEEP), two files and
    // the texts: at most 40 bytes a file beyond the names.
    EXPECT_EQ(bytes.size(), 48u + 2 * 40 + 2 * 24 + 70 + 5 + 23 + 25 + 11 + 19 + 12);

    Inventory loaded;
    fill_with_extras(loaded);
    loaded.beyond = std::make_unique<BeyondRecords>();
    EXPECT_EQ(apply_full_inv(loaded, bytes, 78, 5), FullInvRead::other_pair);
    EXPECT_TRUE(loaded.beyond->empty());
    EXPECT_EQ(apply_full_inv(loaded, bytes, 77, 5), FullInvRead::applied);
    EXPECT_EQ(describe_whole(loaded), describe_whole(saved));

    Inventory plain;
    test::add_directories(plain, {{"ALPHA", " ", {"A1      .TXT"}}});
    EXPECT_TRUE(encode_full_inv(plain, 1).empty());
}

// The media stand where a reader of the files before them does not look:
// with or without them, and with one on a disk that has nothing else beyond
// its records, the header's first 32 bytes, the tables and the texts are
// the same bytes, and each comes back as it was.
TEST(FullInvFile, TheMediaAddOnlyTheirTableAtTheEnd) {
    struct Case {
        const char* alpha;
        const char* beta;
        std::size_t added;  // bytes beyond the file without media
    };
    Inventory none;
    fill_with_extras(none);
    set_taken_from(none, *none.first_disk->next, "");
    const Bytes plain = encode_full_inv(none, 9);
    ASSERT_EQ(plain.size(), 48u + 2 * 40 + 2 * 24 + 70 + 5 + 23 + 25 + 11);
    for (const Case& c : {Case{"", "", 0}, Case{"", "~/floppies/BETA.IMG", 19 + 12},
                          Case{"/dev/sdb", "~/floppies/BETA.IMG", 8 + 19 + 2 * 12},
                          Case{"~/x/\x1b[2J\x7f.img", "", 13 + 12}}) {
        SCOPED_TRACE(std::string(c.alpha) + "|" + c.beta);
        Inventory saved;
        fill_with_extras(saved);
        set_taken_from(saved, *saved.first_disk, c.alpha);
        set_taken_from(saved, *saved.first_disk->next, c.beta);
        const Bytes bytes = encode_full_inv(saved, 9);
        ASSERT_EQ(bytes.size(), plain.size() + c.added);
        EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 32, bytes.begin()));
        EXPECT_TRUE(std::equal(plain.begin() + 48, plain.end(), bytes.begin() + 48));
        const std::uint32_t media = bytes[40] | bytes[41] << 8;
        const std::uint32_t media_at = bytes[44] | bytes[45] << 8;
        EXPECT_EQ(media, c.added == 0 ? 0u : c.added > 31 ? 2u : 1u);
        EXPECT_EQ(media_at, c.added == 0 ? 0u : 134u + c.added - 12 * media);

        Inventory loaded;
        fill_with_extras(loaded);
        loaded.beyond = std::make_unique<BeyondRecords>();
        EXPECT_EQ(apply_full_inv(loaded, bytes, 9, 5), FullInvRead::applied);
        EXPECT_EQ(describe_whole(loaded), describe_whole(saved));
    }
}

// A file written before the media were kept (the example of docs/full-inv.md,
// its header's last 8 bytes 0) loads as it did, with no medium; the same
// disk with one is the second example's bytes.
TEST(FullInvFile, AFileFromBeforeTheMediaLoadsWithNone) {
    Inventory inventory;
    test::add_directories(inventory, {{"BETA", " ", {"QUARTE~1.DOC"}}});
    renumber(inventory);
    const std::string name = "Quarterly Report 1996.doc";
    Bytes bytes = {'T', 'L', 'V', 'F', 'U', 'L', 'L', 0x1a, 1, 0, 0, 0, 48, 0, 0, 0, 5,
                   0,   0,   0,   0,   0,   0,   0,   0,    0, 0, 0, 1, 0,  0, 0, 25};
    bytes.resize(48 + 4);
    bytes.push_back(25);
    bytes.resize(48 + 24);
    bytes.insert(bytes.end(), name.begin(), name.end());
    ASSERT_EQ(bytes.size(), 97u);
    EXPECT_EQ(apply_full_inv(inventory, bytes, 5, 1), FullInvRead::applied);
    EXPECT_EQ(long_name(inventory, *inventory.first_disk->files), name);
    EXPECT_EQ(taken_from(inventory, *inventory.first_disk), "");
    // Saved again it is the same bytes: a catalogue without media writes none.
    EXPECT_EQ(encode_full_inv(inventory, 5), bytes);

    // The second example there: the disk with its medium.
    set_taken_from(inventory, *inventory.first_disk, "~/floppies/BETA.IMG");
    Bytes with = bytes;
    with[32] = 56;
    with[40] = 1;
    with[44] = 44;
    const std::string medium = "~/floppies/BETA.IMG";
    with.insert(with.end(), medium.begin(), medium.end());
    for (unsigned char b : {0, 0, 0, 0, 25, 0, 0, 0, 19, 0, 0, 0}) with.push_back(b);
    ASSERT_EQ(with.size(), 128u);
    EXPECT_EQ(encode_full_inv(inventory, 5), with);
}

TEST(FullInvFile, ADamagedFileSetsNothing) {
    Inventory saved;
    fill_with_extras(saved);
    const Bytes bytes = encode_full_inv(saved, 5);
    std::vector<Bytes> damaged;
    for (std::size_t cut : {std::size_t{0}, std::size_t{8}, std::size_t{47}, bytes.size() - 1})
        damaged.emplace_back(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    Bytes bad_magic = bytes;
    bad_magic[0] = 'X';
    damaged.push_back(bad_magic);
    Bytes bad_offset = bytes;  // the first file's name points past the texts
    bad_offset[48 + 2 * 40 + 16 + 3] = 0x7f;
    damaged.push_back(bad_offset);
    Bytes unordered = bytes;  // the second directory's index below the first's
    unordered[48 + 40] = 0;
    damaged.push_back(unordered);
    Bytes media_outside = bytes;  // the media table runs past the texts
    media_outside[44] = static_cast<unsigned char>(media_outside[44] + 1);
    damaged.push_back(media_outside);
    Bytes medium_outside = bytes;  // the medium's text runs past the texts
    medium_outside[bytes.size() - 1] = 0x7f;
    damaged.push_back(medium_outside);
    for (const Bytes& b : damaged) {
        Inventory loaded;
        fill_with_extras(loaded);
        loaded.beyond = std::make_unique<BeyondRecords>();
        EXPECT_EQ(apply_full_inv(loaded, b, 5, 5), FullInvRead::damaged) << b.size();
        EXPECT_TRUE(loaded.beyond->empty());
    }
}

class FullInvSave : public ::testing::Test {
protected:
    Flow save(Inventory& inventory) {
        test::ScriptedConsole console;
        console.key('Y');
        return save_inventory(inventory, FILE_INV, 1, DISK_INV);
    }
    // The console answers any notice.
    Lines load(test::ScriptedConsole& /*console*/) {
        Inventory inventory;
        int menu_choice = 0;
        EXPECT_EQ(load_inventory(inventory, FILE_INV, DISK_INV, menu_choice), Flow::go_on);
        // A look at what stands, not a run that saves next: the files are
        // rewritten by hand after it.
        release_catalogue();
        return describe_whole(inventory);
    }
    Lines load() {
        test::ScriptedConsole console;
        console.key('x');
        return load(console);
    }
    Lines names() const { return drive.names("INV"); }

    test::HostDrive drive{'C', test::Criticals::shown};
};

TEST_F(FullInvSave, ThePairIsUnchangedAndTheFileBesideItComesAndGoesWithIt) {
    Inventory with;
    fill_with_extras(with);
    Inventory without;
    fill_with_extras(without);
    without.beyond = std::make_unique<BeyondRecords>();

    ASSERT_EQ(save(without), Flow::go_on);
    const Bytes plain_files = drive.bytes("INV/FILE-INV.TLV");
    const Bytes plain_disks = drive.bytes("INV/DISK-INV.TLV");
    EXPECT_EQ(names(), (Lines{"DISK-INV.TLV", "FILE-INV.TLV", "FIND-INV.TLV"}));

    ASSERT_EQ(save(with), Flow::go_on);
    EXPECT_EQ(drive.bytes("INV/FILE-INV.TLV"), plain_files);
    EXPECT_EQ(drive.bytes("INV/DISK-INV.TLV"), plain_disks);
    EXPECT_EQ(names(), (Lines{"DISK-INV.BAK", "DISK-INV.TLV", "FILE-INV.BAK", "FILE-INV.TLV",
                              "FIND-INV.TLV", "FULL-INV.TLV"}));
    EXPECT_EQ(load(), describe_whole(with));

    // Saved again without: the file goes to .BAK with the pair it belongs to.
    ASSERT_EQ(save(without), Flow::go_on);
    EXPECT_EQ(names(), (Lines{"DISK-INV.BAK", "DISK-INV.TLV", "FILE-INV.BAK", "FILE-INV.TLV",
                              "FIND-INV.TLV", "FULL-INV.BAK"}));
    EXPECT_EQ(load(), describe_whole(without));
}

TEST_F(FullInvSave, AFileOfAnotherPairIsNotUsedAndADamagedOneIsToldAndKept) {
    Inventory with;
    fill_with_extras(with);
    ASSERT_EQ(save(with), Flow::go_on);

    // The pair written since by something that did not know the file.
    Bytes files = drive.bytes("INV/FILE-INV.TLV");
    files[2] = 'Z';
    drive.write("INV/FILE-INV.TLV", files);
    for (const std::string& line : load()) EXPECT_EQ(line.find("Quarterly"), std::string::npos);

    Bytes damaged = drive.bytes("INV/FULL-INV.TLV");
    damaged.resize(damaged.size() - 3);
    drive.write("INV/FULL-INV.TLV", damaged);
    test::ScriptedConsole console;
    console.key('x');
    load(console);
    EXPECT_EQ(console.text(12, 2, 76).substr(0, 73),
              "FULL-INV.TLV is damaged: its long names and whole sizes are not used.    ");
    EXPECT_EQ(console.text(13, 2, 49), "The next save keeps it unchanged as FULL-INV.BAK.");
}

// A save killed at each of its steps leaves the pair and the file beside it
// from one save: the old catalogue with its long names until the commit,
// the new one with its own from it on.
TEST_F(FullInvSave, ASaveKilledAtEveryStepLeavesTheFileBesideItsOwnPair) {
    Inventory old_catalogue;
    fill_with_extras(old_catalogue);
    Inventory new_catalogue;
    fill_with_extras(new_catalogue);
    set_long_name(new_catalogue, *new_catalogue.first_disk->files, "a new long name.txt");
    ASSERT_EQ(save(old_catalogue), Flow::go_on);
    const Bytes old_files = drive.bytes("INV/FILE-INV.TLV");
    const Bytes old_disks = drive.bytes("INV/DISK-INV.TLV");
    const Bytes old_full = drive.bytes("INV/FULL-INV.TLV");
    struct Case {
        SaveStep step;
        bool is_new;
    };
    for (Case c : {Case{SaveStep::records_written, false},
                   Case{SaveStep::temporaries_closed, false}, Case{SaveStep::marker_written, false},
                   Case{SaveStep::committed, true}, Case{SaveStep::file_moved, true},
                   Case{SaveStep::disk_moved, true}, Case{SaveStep::done, true}}) {
        const int step = static_cast<int>(c.step);
        SCOPED_TRACE(testing::Message() << "killed at step " << step);
        for (const std::string& name : names())
            std::filesystem::remove(drive.host() / "INV" / name);
        drive.write("INV/FILE-INV.TLV", old_files);
        drive.write("INV/DISK-INV.TLV", old_disks);
        drive.write("INV/FULL-INV.TLV", old_full);
        ASSERT_NO_FATAL_FAILURE(test::save_killed_at(new_catalogue, c.step, FILE_INV, DISK_INV));
        EXPECT_EQ(load(), describe_whole(c.is_new ? new_catalogue : old_catalogue));
        if (c.is_new) {
            EXPECT_EQ(drive.bytes("INV/FULL-INV.BAK"), old_full);
        }
    }
}

}  // namespace
}  // namespace talliver

namespace talliver {
namespace {

// A damaged pair kept as .DMG takes its file beside it along as FULL-INV.DMG:
// the .BAK pair, which that save leaves as it was, keeps its own FULL-INV.BAK,
// and a FULL-INV.DMG left behind by an earlier damaged pair is not replaced.
TEST_F(FullInvSave, ADamagedPairKeptAsideTakesItsFileAlongAndLeavesTheBackupsAlone) {
    Inventory first;
    fill_with_extras(first);
    ASSERT_EQ(save(first), Flow::go_on);
    Inventory second;
    fill_with_extras(second);
    set_long_name(second, *second.first_disk->files, "the second save's name.txt");
    ASSERT_EQ(save(second), Flow::go_on);
    const Bytes backup_full = drive.bytes("INV/FULL-INV.BAK");
    const Bytes backup_files = drive.bytes("INV/FILE-INV.BAK");
    const Bytes full = drive.bytes("INV/FULL-INV.TLV");
    const Bytes whole_files = drive.bytes("INV/FILE-INV.TLV");
    const Bytes disks = drive.bytes("INV/DISK-INV.TLV");
    Bytes files = whole_files;
    files[0] ^= 0x40;  // the first record's directory number: a record left out
    const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};

    for (bool left_behind : {false, true}) {
        SCOPED_TRACE(left_behind ? "an earlier FULL-INV.DMG stands" : "no .DMG stands");
        for (const std::string& name : names())
            std::filesystem::remove(drive.host() / "INV" / name);
        drive.write("INV/FILE-INV.TLV", files);
        drive.write("INV/DISK-INV.TLV", disks);
        drive.write("INV/FULL-INV.TLV", full);
        drive.write("INV/FILE-INV.BAK", backup_files);
        drive.write("INV/FULL-INV.BAK", backup_full);
        if (left_behind) drive.write("INV/FULL-INV.DMG", earlier);
        const std::string kept = left_behind ? ".DM2" : ".DMG";

        Inventory loaded;
        {
            int menu_choice = 0;
            test::ScriptedConsole console;
            console.key(' ');  // the notice of the records left out
            ASSERT_EQ(load_inventory(loaded, FILE_INV, DISK_INV, menu_choice), Flow::go_on);
        }
        renumber(loaded);
        ASSERT_EQ(save(loaded), Flow::go_on);
        release_catalogue();

        EXPECT_EQ(drive.bytes("INV/FILE-INV" + kept), files);
        EXPECT_EQ(drive.bytes("INV/FULL-INV" + kept), full);
        EXPECT_EQ(drive.bytes("INV/FILE-INV.BAK"), backup_files);
        EXPECT_EQ(drive.bytes("INV/FULL-INV.BAK"), backup_full);
        if (left_behind) {
            EXPECT_EQ(drive.bytes("INV/FULL-INV.DMG"), earlier);
        }
    }
}

// A catalogue saved beside a pair it must not replace takes its long names
// with it under the same number: the three files copied over the .TLV ones
// give it back whole.
TEST_F(FullInvSave, APairSavedAsideTakesItsFileBesideIt) {
    Inventory with;
    fill_with_extras(with);
    renumber(with);
    AsidePair aside;
    ASSERT_EQ(save_aside(with, inventory_paths(FILE_INV, DISK_INV), aside).file, nullptr);
    EXPECT_EQ(aside.file_inv, "FILE-INV.001");
    EXPECT_EQ(names(), (Lines{"DISK-INV.001", "FILE-INV.001", "FULL-INV.001"}));
    for (const char* base : {"FILE-INV", "DISK-INV", "FULL-INV"})
        drive.write(std::string("INV/") + base + ".TLV",
                    drive.bytes(std::string("INV/") + base + ".001"));
    EXPECT_EQ(load(), describe_whole(with));
}

}  // namespace
}  // namespace talliver
