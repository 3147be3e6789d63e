#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <random>

#include <sys/wait.h>
#include <unistd.h>

#include "console/dos_services.h"
#include "dialogs/catalogue_lock.h"
#include "dialogs/inventory_files.h"
#include "platform/host_testing.h"
#include "store/beyond_records.h"
#include "store/full_inv_file.h"
#include "store/further_files.h"
#include "store/inventory_commit.h"
#include "store/inventory_loader.h"
#include "store/inventory_records.h"
#include "store/inventory_writer.h"
#include "store/stored_integers.h"
#include "tests/support/catalogue_builder.h"
#include "tests/support/host_drive.h"
#include "tests/support/killed_save.h"
#include "tests/support/processors.h"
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

// Names of every length around the store's steps (one past a step, one
// longer than a whole step, one longer than the first large one, one of a
// few bytes after it), set one after another until the store is past its
// small steps, some from the store itself: each reads back as it was set,
// and one read before the store grew is still good after.
TEST(BeyondRecords, NamesAroundTheStoresStepsReadBackAsSet) {
    std::vector<FileEntry> files(128);
    FileBeyondTable table;
    std::map<const FileEntry*, std::string> set;
    const std::vector<std::size_t> round = {1, 4095, 2,    40000, 4096, 70000, 10000,
                                            3, 8191, 8193, 65536, 1023, 5};
    std::vector<std::size_t> lengths;
    for (int i = 0; i < 8; ++i) lengths.insert(lengths.end(), round.begin(), round.end());
    lengths.insert(lengths.begin() + 50, std::size_t{5} << 20);
    std::size_t next = 0;
    for (std::size_t length : lengths) {
        std::string name(length, static_cast<char>('a' + next % 26));
        name.back() = static_cast<char>('0' + next % 10);
        table.set_name(&files[next], name);
        set[&files[next++]] = name;
    }
    const std::string_view early = table.name(&files[0]);
    for (std::size_t i = 0; i < 8; ++i, ++next) {
        const FileEntry* from = &files[(i * 7) % next];
        table.set_name(&files[next], table.name(from));
        set[&files[next]] = set[from];
    }
    EXPECT_EQ(early, set[&files[0]]);
    for (const auto& [file, name] : set) EXPECT_EQ(table.name(file), name);
    EXPECT_EQ(table.named(), set.size());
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

// Enough named records to fill the small arenas of name pages and go on into
// the large ones: every name comes back from its own record, a dropped one
// is gone, and the memory counted is given back.
TEST(BeyondRecords, NamesOfHundredsOfThousandsOfRecordsComeBackFromTheirOwn) {
    const std::int64_t before = static_cast<std::int64_t>(dos::free_memory());
    {
        Inventory inventory;
        DiskEntry* disk = inventory.make_disk_entry();
        std::strcpy(disk->disk_name, "BIG        ");
        std::strcpy(disk->subdir, " ");
        append_disk_entry(inventory, disk);
        std::vector<FileEntry*> files;
        FileEntry* tail = nullptr;
        for (int i = 0; i < 400000; ++i) {
            FileEntry* f = append_file(inventory, disk, tail);
            std::snprintf(f->file_name, sizeof f->file_name, "F%07d.DAT", i);
            files.push_back(f);
        }
        // Every 17th record is a window of its own, nearly: 23,000 pages.
        auto expected = [](std::size_t i, int round) {
            return i % 17 == 0 && (round == 0 || i % 2 == 0) ? "long name " + std::to_string(i)
                                                             : std::string();
        };
        for (std::size_t i = 0; i < files.size(); i += 17)
            set_long_name(inventory, *files[i], expected(i, 0));
        for (int round = 0; round < 2; ++round) {
            for (std::size_t i = 0; i < files.size(); ++i)
                ASSERT_EQ(long_name(inventory, *files[i]), expected(i, round)) << i << " " << round;
            for (std::size_t i = 17; i < files.size(); i += 34)
                set_long_name(inventory, *files[i], "");
        }
        remove_disk(inventory, "BIG        ");
        EXPECT_TRUE(inventory.beyond->empty());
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

// The side file taken up beside the pair's build, on a thread of its own
// that ties its entries to each directory as the build finishes it, against
// the same file taken up after the build on one thread: every catalogue,
// every outcome and the memory counted must be the same, whatever the file
// holds (sound, of another pair, cut, with any byte changed, gone) and
// however the build ends.
class FullInvBesideTheBuild : public ::testing::Test {
protected:
    struct StoredPair {
        Bytes disks;
        Bytes files;
    };
    struct Loaded {
        BuildEnd end = BuildEnd::built;
        Lines whole;
        std::string damaged;
        std::string unreadable;
        int error = 0;
        std::size_t beyond_held = 0;
        std::uint64_t free = 0;

        bool operator==(const Loaded&) const = default;
    };

    // The pair of a generated catalogue as a save writes it; now and then a
    // file record that fits no directory, which leaves every later one out.
    static StoredPair generated_pair(std::mt19937& random, int directories, int most_files) {
        Inventory made;
        for (int d = 0; d < directories; ++d) {
            char disk[16], subdir[16];
            std::snprintf(disk, sizeof disk, "DISK%04d", d / 5);
            std::snprintf(subdir, sizeof subdir, "SUB%02d", d % 5);
            DiskEntry* dir = test::add_dir(made, disk, d % 5 == 0 ? " " : subdir,
                                           static_cast<std::uint32_t>(random() % 100000));
            const int files = static_cast<int>(random() % static_cast<unsigned>(most_files + 1));
            test::add_files(made, dir, files);
        }
        renumber(made);
        StoredPair pair;
        std::size_t stray_at = random() % 4 == 0 ? random() % (made.file_entries() + 1) : ~0ul;
        std::size_t at = 0;
        auto stray = [&] {
            FileInvRecord r{};
            std::memset(&r, ' ', sizeof r);
            put16(reinterpret_cast<unsigned char*>(&r) + offsetof(FileInvRecord, number), 65000);
            put(pair.files, r);
        };
        for (const DiskEntry* d = made.first_disk; d; d = d->next) {
            DiskInvRecord dr;
            encode_disk_record(*d, dr);
            put(pair.disks, dr);
            for (const FileEntry* f = d->files; f; f = f->next, ++at) {
                if (at == stray_at) stray();
                FileInvRecord fr;
                encode_file_record(*f, fr);
                put(pair.files, fr);
            }
        }
        if (at == stray_at) stray();
        return pair;
    }
    template <typename Record> static void put(Bytes& out, const Record& record) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
        out.insert(out.end(), bytes, bytes + sizeof record);
    }

    // Long names, whole sizes and every directory extra on some of what a
    // load of pair builds; the side file of it for generation.
    static Bytes generated_full_inv(std::mt19937& random, const StoredPair& pair,
                                    std::uint64_t& generation) {
        Inventory source;
        MemorySource disks(pair.disks), files(pair.files);
        LoadFigures figures;
        int error = 0;
        EXPECT_EQ(build_catalogue(source, disks, files, error, {}, figures), BuildEnd::built);
        generation = figures.generation;
        const unsigned names = 1 + random() % 4;  // one file in names, or none (4)
        long n = 0;
        for (DiskEntry* d = source.first_disk; d; d = d->next) {
            if (random() % 4 == 0)
                set_whole_path(source, *d, std::string(64 + random() % 40, 'P') + "\\DEEP");
            if (random() % 5 == 0) set_long_path(source, *d, "Long folder \xff\\deeper");
            if (random() % 6 == 0) set_whole_file_count(source, *d, 70000 + random() % 1000);
            if (random() % 3 == 0) set_whole_free_space(source, *d, (6ull << 40) + random());
            if (std::strcmp(d->subdir, " ") == 0 && random() % 2 == 0)
                set_taken_from(source, *d, "~/media/" + std::string(d->disk_name, 8) + ".IMG");
            for (FileEntry* f = d->files; f; f = f->next, ++n) {
                if (names < 4 && random() % names == 0)
                    set_long_name(source, *f,
                                  "A long name " + std::to_string(n) +
                                      std::string(random() % 60, 'x') + ".data");
                if (random() % 25 == 0) set_whole_size(source, *f, (5ull << 30) + random());
            }
        }
        return encode_full_inv(source, generation);
    }

    Loaded load(const StoredPair& pair, bool beside, bool& went_ahead) {
        Loaded out;
        const std::uint64_t free_before = dos::free_memory();
        {
            Inventory inventory;
            MemorySource disks(pair.disks), files(pair.files);
            LoadFigures figures;
            int error = 0;
            std::optional<FurtherLoads> further;
            LoadWatch watch;
            if (beside) {
                further.emplace(inventory, sources);
                watch.progress = further->progress();
                went_ahead = watch.progress != nullptr;
            }
            out.end = build_catalogue(inventory, disks, files, error, watch, figures);
            if (out.end == BuildEnd::built) {
                const FurtherOutcome outcome =
                    beside ? further->finish(inventory, figures.generation, figures.files_attached)
                           : load_further_files(inventory, sources, figures.generation,
                                                figures.files_attached);
                out.damaged = outcome.damaged ? outcome.damaged : "";
                out.unreadable = outcome.unreadable ? outcome.unreadable : "";
                out.error = outcome.error;
            }
            further.reset();
            out.whole = describe_whole(inventory);
            out.beyond_held = inventory.beyond->bytes_held();
            out.free = free_before - dos::free_memory();
        }
        EXPECT_EQ(dos::free_memory(), free_before);
        return out;
    }

    void expect_same(const StoredPair& pair, const std::string& what) {
        bool went_ahead = false;
        const Loaded after = load(pair, false, went_ahead);
        const Loaded beside = load(pair, true, went_ahead);
        EXPECT_EQ(beside.end, after.end) << what;
        EXPECT_EQ(beside.damaged, after.damaged) << what;
        EXPECT_EQ(beside.unreadable, after.unreadable) << what;
        EXPECT_EQ(beside.error, after.error) << what;
        EXPECT_EQ(beside.beyond_held, after.beyond_held) << what;
        EXPECT_EQ(beside.free, after.free) << what;
        ASSERT_EQ(beside.whole, after.whole) << what;
        // Where there are two processors the thread must really have run.
        if (dos::usable_processors() > 1 &&
            std::filesystem::is_regular_file(drive.host() / "INV" / "FULL-INV.TLV")) {
            EXPECT_TRUE(went_ahead) << what;
        }
    }

    test::HostDrive drive{'C'};
    LoadSources sources = [] {
        LoadSources where;
        where.further = {"C:\\INV\\FULL-INV.TLV"};
        return where;
    }();
};

TEST_F(FullInvBesideTheBuild, EveryFileAndEveryEndGiveWhatTheLoadAfterTheBuildGives) {
    constexpr std::uint64_t PLENTY = std::uint64_t{1} << 34;
    drive.make_dir("INV");
    std::mt19937 random(57);
    for (int round = 0; round < 60; ++round) {
        // Now and then more records than the build hands over in one wake.
        const bool large = round % 15 == 0;
        const StoredPair pair =
            generated_pair(random, large ? 700 : 1 + static_cast<int>(random() % 40),
                           large ? 60 : static_cast<int>(random() % 30));
        std::uint64_t generation = 0;
        const Bytes full = generated_full_inv(random, pair, generation);
        const std::string at = "round " + std::to_string(round) + ": ";
        std::vector<std::pair<std::string, Bytes>> files = {{"as saved", full}};
        if (!full.empty()) {
            files.emplace_back(
                "cut",
                Bytes(full.begin(), full.begin() + static_cast<long>(random() % full.size())));
            for (int i = 0; i < 4; ++i) {
                Bytes changed = full;
                changed[random() % changed.size()] ^=
                    static_cast<unsigned char>(1 + random() % 255);
                files.emplace_back("a byte changed", changed);
            }
            Bytes other = full;
            other[16] ^= 1;  // the generation of another pair
            files.emplace_back("of another pair", other);
            Bytes other_cut = other;  // and damaged
            other_cut.resize(other_cut.size() - 1);
            files.emplace_back("of another pair, cut", other_cut);
            // A sound header over tables that point outside the file.
            const std::size_t first_file = 48 + get32(other.data() + 24) * 40;
            const std::size_t text_at = get32(other.data() + 28) ? first_file + 16 : 48 + 24;
            if (text_at + 4 <= other.size()) {
                Bytes other_outside = other;
                put32(other_outside.data() + text_at, 0xfffffff0u);
                files.emplace_back("of another pair, pointing outside", other_outside);
                put32(other_outside.data() + 16, static_cast<std::uint32_t>(generation));
                put32(other_outside.data() + 20, static_cast<std::uint32_t>(generation >> 32));
                files.emplace_back("pointing outside", other_outside);
            }
        }
        for (const auto& [what, bytes] : files) {
            if (bytes.empty() && what == "as saved")
                drive.remove("INV/FULL-INV.TLV");
            else
                drive.write("INV/FULL-INV.TLV", bytes);
            dos::set_memory_budget(PLENTY);
            expect_same(pair, at + what);
        }
        // Memory that runs out in the middle of the build, with the file sound.
        drive.write("INV/FULL-INV.TLV", full);
        const std::uint64_t held = PLENTY - dos::free_memory();
        dos::set_memory_budget(held +
                               (pair.files.size() / sizeof(FileInvRecord)) * sizeof(FileEntry) / 2);
        expect_same(pair, at + "memory runs out");
        dos::set_memory_budget(PLENTY);
    }
    // What cannot be read as a file at all.
    drive.remove("INV/FULL-INV.TLV");
    drive.make_dir("INV/FULL-INV.TLV");
    std::mt19937 again(5);
    expect_same(generated_pair(again, 3, 5), "a directory in its place");
}

}  // namespace
}  // namespace talliver

namespace talliver {
namespace {

// What was kept for each file, as a plain map would keep it: the tables must
// give exactly this after any run of changes.
struct Kept {
    std::map<const FileEntry*, std::string> names;
    std::map<const FileEntry*, std::uint64_t> sizes;
};

// Every file's long name and whole size in catalogue order, as the tables
// give them and as kept says they are.
void expect_kept(const Inventory& inventory, const Kept& kept) {
    std::size_t named = 0;
    for (const DiskEntry* d = inventory.first_disk; d; d = d->next)
        for (const FileEntry* f = d->files; f; f = f->next) {
            const auto name = kept.names.find(f);
            const auto size = kept.sizes.find(f);
            ASSERT_EQ(long_name(inventory, *f), name == kept.names.end() ? "" : name->second)
                << f->file_name;
            ASSERT_EQ(whole_size(inventory, *f),
                      size == kept.sizes.end() ? f->size : static_cast<std::int64_t>(size->second))
                << f->file_name;
            named += name != kept.names.end();
        }
    EXPECT_EQ(inventory.beyond->files.named(), named);
}

// The side file as its encoder wrote it before the names had pages and the
// texts were written as views: one entry per kept file, every text appended
// to one string in the order met, the media's texts and table after them.
Bytes transcribed_encoding(const Inventory& inventory, std::uint64_t generation) {
    const BeyondRecords& beyond = *inventory.beyond;
    if (beyond.empty()) return {};
    Bytes directories, files, media;
    std::string strings;
    std::vector<std::pair<std::uint32_t, std::string_view>> media_texts;
    auto text = [&](std::string_view t) -> std::pair<std::uint32_t, std::uint32_t> {
        if (t.empty()) return {0, 0};
        const auto at = static_cast<std::uint32_t>(strings.size());
        strings.append(t);
        return {at, static_cast<std::uint32_t>(t.size())};
    };
    std::uint32_t directory_index = 0, file_index = 0;
    for (const DiskEntry* d = inventory.first_disk; d; d = d->next, ++directory_index) {
        auto it = beyond.directories.find(d);
        if (it != beyond.directories.end() && !it->second.medium.empty())
            media_texts.emplace_back(directory_index, it->second.medium);
        if (it != beyond.directories.end() &&
            (it->second.has_count || it->second.has_free_space || !it->second.whole_path.empty() ||
             !it->second.long_path.empty())) {
            const DirectoryBeyond& b = it->second;
            unsigned char r[40] = {};
            put32(r, directory_index);
            put32(r + 4, (b.has_count ? 1 : 0) | (b.has_free_space ? 2 : 0));
            put64(r + 8, b.has_count ? b.file_count : 0);
            put64(r + 16, b.has_free_space ? b.free_space : 0);
            const auto [path_at, path_length] = text(b.whole_path);
            put32(r + 24, path_at);
            put32(r + 28, path_length);
            const auto [long_at, long_length] = text(b.long_path);
            put32(r + 32, long_at);
            put32(r + 36, long_length);
            directories.insert(directories.end(), r, r + 40);
        }
        for (const FileEntry* f = d->files; f; f = f->next, ++file_index) {
            const std::uint64_t* size = beyond.files.size(f);
            const std::string_view name = long_name(inventory, *f);
            if (name.empty() && !size) continue;
            unsigned char r[24] = {};
            put32(r, file_index);
            const auto [name_at, name_length] = text(name);
            put32(r + 4, name_length);
            put64(r + 8, size ? *size : 0);
            put32(r + 16, name_at);
            put32(r + 20, size ? 1 : 0);
            files.insert(files.end(), r, r + 24);
        }
    }
    for (const auto& [directory, where] : media_texts) {
        unsigned char m[12] = {};
        put32(m, directory);
        const auto [at, length] = text(where);
        put32(m + 4, at);
        put32(m + 8, length);
        media.insert(media.end(), m, m + 12);
    }
    const auto media_at = static_cast<std::uint32_t>(media_texts.empty() ? 0 : strings.size());
    strings.append(media.begin(), media.end());
    Bytes out(48);
    std::memcpy(out.data(), "TLVFULL\x1a", 8);
    put32(out.data() + 8, 1);
    put32(out.data() + 12, 48);
    put64(out.data() + 16, generation);
    put32(out.data() + 24, static_cast<std::uint32_t>(directories.size() / 40));
    put32(out.data() + 28, static_cast<std::uint32_t>(files.size() / 24));
    put64(out.data() + 32, strings.size());
    put32(out.data() + 40, static_cast<std::uint32_t>(media_texts.size()));
    put32(out.data() + 44, media_at);
    out.insert(out.end(), directories.begin(), directories.end());
    out.insert(out.end(), files.begin(), files.end());
    out.insert(out.end(), strings.begin(), strings.end());
    return out;
}

// Generated changes to the catalogue's files: names set, replaced (a
// megabyte of dropped names packs the rest), set to the 8.3 name (nothing
// kept) or dropped; whole sizes set and made to fit; a disk removed and
// taken again (its records' extras go, the new records have none).
void change_at_random(Inventory& inventory, Kept& kept, std::mt19937& random, int changes) {
    std::vector<const FileEntry*> files;
    auto gather = [&] {
        files.clear();
        for (const DiskEntry* d = inventory.first_disk; d; d = d->next)
            for (const FileEntry* f = d->files; f; f = f->next) files.push_back(f);
    };
    gather();
    for (int i = 0; i < changes; ++i) {
        const FileEntry* f = files[random() % files.size()];
        // A disk taken again drops all its names: rarely, so that names live
        // through a pack and a load.
        const unsigned change = random() % 96;
        switch (change == 0 ? 0 : change <= 30 ? 1 + (change - 1) / 6 : 6) {
        case 0: {
            // The disk of f removed and taken again with the same files.
            const std::string disk = f->disk->disk_name;
            for (const DiskEntry* d = inventory.first_disk; d; d = d->next)
                if (disk == d->disk_name)
                    for (const FileEntry* g = d->files; g; g = g->next) {
                        kept.names.erase(g);
                        kept.sizes.erase(g);
                    }
            remove_disk(inventory, disk.c_str());
            DiskEntry* again = test::add_dir(inventory, disk.c_str());
            test::add_files(inventory, again, 40);
            gather();
            break;
        }
        case 1:
            set_long_name(inventory, *f, "");
            kept.names.erase(f);
            break;
        case 2: {
            std::string same = dotted_name(f->file_name);
            for (char& c : same) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            set_long_name(inventory, *f, same);
            kept.names.erase(f);
            break;
        }
        case 3:
            set_whole_size(inventory, *f, (5ull << 30) + random() % 1000);
            kept.sizes[f] = whole_size(inventory, *f);
            break;
        case 4:
            set_whole_size(inventory, *f, static_cast<std::uint64_t>(f->size));
            kept.sizes.erase(f);
            break;
        case 5: {
            // A name taken from the table itself.
            const std::string_view other = long_name(inventory, *files[random() % files.size()]);
            if (other.empty()) break;
            const std::string copy(other);
            set_long_name(inventory, *f, other);
            kept.names[f] = copy;
            break;
        }
        default: {
            std::string name(1 + random() % (random() % 2 == 0 ? 1000 : 40), 'x');
            for (char& c : name) c = static_cast<char>('a' + random() % 26);
            set_long_name(inventory, *f, name);
            kept.names[f] = name;
            break;
        }
        }
    }
}

// Save, load, change, save and load again: at every point the tables give
// what a map would, and the side file is the bytes of the encoder's
// earlier steps (the pages, the names left in the block a load read them
// into, and the views joined into runs must not change a byte).
TEST_F(FullInvSave, GeneratedChangesKeepWhatAMapWouldAndTheFileTheSameBytes) {
    std::mt19937 random(24);
    auto saved = std::make_unique<Inventory>();
    for (int d = 0; d < 60; ++d) {
        char disk[12];
        std::snprintf(disk, sizeof disk, "DISK%02d", d);
        test::add_files(*saved, test::add_dir(*saved, disk), 40);
    }
    renumber(*saved);
    // Every file named first: half a megabyte of names, so that the texts
    // run longer than the writer's buffer.
    Kept kept;
    for (const DiskEntry* d = saved->first_disk; d; d = d->next)
        for (const FileEntry* f = d->files; f; f = f->next) {
            const std::string name = std::string(200, 'n') + f->file_name + d->disk_name;
            set_long_name(*saved, *f, name);
            kept.names[f] = name;
        }
    change_at_random(*saved, kept, random, 16000);
    ASSERT_NO_FATAL_FAILURE(expect_kept(*saved, kept));
    // Every other round on one processor: the file made and taken up in
    // turn by the same thread as the pair, the others beside it.
    const std::optional<test::ProcessorSets> sets = test::processor_sets();
    ASSERT_TRUE(sets);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const cpu_set_t& processors = round % 2 ? sets->one : sets->all;
        ASSERT_EQ(sched_setaffinity(0, sizeof processors, &processors), 0);
        renumber(*saved);
        ASSERT_EQ(save(*saved), Flow::go_on);
        const Bytes stored = drive.bytes("INV/FULL-INV.TLV");
        ASSERT_GE(stored.size(), 48u);
        const std::uint64_t generation = get64(stored.data() + 16);
        EXPECT_EQ(stored, transcribed_encoding(*saved, generation));
        EXPECT_EQ(stored, encode_full_inv(*saved, generation));

        // Loaded, the records are new ones: the map follows them by place.
        auto loaded = std::make_unique<Inventory>();
        int menu_choice = 0;
        ASSERT_EQ(load_inventory(*loaded, FILE_INV, DISK_INV, menu_choice), Flow::go_on);
        release_catalogue();
        Kept moved;
        for (const DiskEntry *a = saved->first_disk, *b = loaded->first_disk; a && b;
             a = a->next, b = b->next)
            for (const FileEntry *f = a->files, *g = b->files; f && g; f = f->next, g = g->next) {
                if (kept.names.count(f)) moved.names[g] = kept.names[f];
                if (kept.sizes.count(f)) moved.sizes[g] = kept.sizes[f];
            }
        ASSERT_NO_FATAL_FAILURE(expect_kept(*loaded, moved));
        // Saved unchanged, the loaded names are written as they were read.
        ASSERT_EQ(save(*loaded), Flow::go_on);
        EXPECT_EQ(drive.bytes("INV/FULL-INV.TLV"), stored);
        saved = std::move(loaded);
        kept = std::move(moved);
        change_at_random(*saved, kept, random, 3000);
        ASSERT_NO_FATAL_FAILURE(expect_kept(*saved, kept));
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof sets->all, &sets->all), 0);
}

}  // namespace
}  // namespace talliver
