#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "console/dos_services.h"
#include "store/inventory_commit.h"
#include "store/inventory_records.h"
#include "store/inventory_writer.h"
#include "tests/support/catalogue_builder.h"
#include "tests/support/host_drive.h"

namespace talliver {
namespace {

using Bytes = std::vector<unsigned char>;

// A catalogue as a scan and a load leave it before a save: directories of
// new disks numbered 0, those of a disk taken before still with the numbers
// of the last save, which a directory placed in front of them made stale.
// More than 65,535 directories, so that the numbers go round as 16 bits do;
// names of every length, so that a reused record keeps remnants.
void fill_generated(Inventory& inventory) {
    std::mt19937 random(5);
    for (int d = 0; d < 65600; ++d) {
        char disk[12];
        std::snprintf(disk, sizeof disk, "D%05d", d / 40);
        char subdir[16];
        std::snprintf(subdir, sizeof subdir, d % 40 ? "SUB%02d" : " ", d % 40);
        DiskEntry* dir = test::add_dir(inventory, disk, subdir);
        dir->number = static_cast<std::uint16_t>(random() % 3 ? 0 : random());
        const int files = static_cast<int>(random() % 4);
        for (int f = 0; f < files; ++f) {
            // Shorter names after longer ones, as a record made by hand
            // may have them.
            std::string name(static_cast<std::size_t>(8 - 2 * f), static_cast<char>('A' + f));
            if (random() % 2) name += ".TXT";
            FileEntry* file =
                test::add_file(inventory, dir, name.c_str(), static_cast<std::int32_t>(random()));
            file->number = dir->number;
        }
    }
}

// The save's records as they were written when renumber ran first and the
// writer took the numbers the records held: one buffer of each kind reused
// for every record, the directory's count patched into its record.
void write_the_old_way(Inventory& inventory, Bytes& file_inv, Bytes& disk_inv) {
    renumber(inventory);
    DiskInvRecord disk_record{};
    FileInvRecord file_record{};
    for (const DiskEntry* entry = inventory.first_disk; entry; entry = entry->next) {
        std::size_t count = 0;
        for (const FileEntry* file = entry->files; file; file = file->next, ++count) {
            encode_file_record(*file, file_record);
            const auto* bytes = reinterpret_cast<const unsigned char*>(&file_record);
            file_inv.insert(file_inv.end(), bytes, bytes + sizeof file_record);
        }
        encode_disk_record(*entry, disk_record);
        const auto stored = static_cast<std::uint16_t>(stored_file_count(count));
        disk_record.file_count[0] = static_cast<unsigned char>(stored & 0xFF);
        disk_record.file_count[1] = static_cast<unsigned char>(stored >> 8);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&disk_record);
        disk_inv.insert(disk_inv.end(), bytes, bytes + sizeof disk_record);
    }
}

std::vector<std::uint16_t> numbers(const Inventory& inventory) {
    std::vector<std::uint16_t> out;
    for (const DiskEntry* d = inventory.first_disk; d; d = d->next) {
        out.push_back(d->number);
        for (const FileEntry* f = d->files; f; f = f->next) out.push_back(f->number);
    }
    return out;
}

// The writer numbers the records in its own pass: the files and the
// catalogue it leaves are those of renumber followed by the old writer.
TEST(InventoryWriter, NumbersTheRecordsAsRenumberDidBeforeItWrote) {
    test::HostDrive drive{'C'};
    drive.make_dir("INV");
    Inventory want;
    fill_generated(want);
    Bytes want_files;
    Bytes want_disks;
    write_the_old_way(want, want_files, want_disks);

    Inventory got;
    fill_generated(got);
    dos::File file_inv;
    dos::File disk_inv;
    ASSERT_EQ(open_temporary(file_inv, drive.dos("INV\\FILE-INV.NEW")), 0);
    ASSERT_EQ(open_temporary(disk_inv, drive.dos("INV\\DISK-INV.NEW")), 0);
    std::uint64_t file_length = 0;
    std::uint64_t disk_length = 0;
    ASSERT_EQ(write_temporaries(got, file_inv, disk_inv, file_length, disk_length).file, nullptr);
    EXPECT_EQ(file_length, want_files.size());
    EXPECT_EQ(disk_length, want_disks.size());
    EXPECT_TRUE(drive.bytes("INV/FILE-INV.NEW") == want_files);
    EXPECT_TRUE(drive.bytes("INV/DISK-INV.NEW") == want_disks);
    EXPECT_TRUE(numbers(got) == numbers(want));
}

}  // namespace
}  // namespace talliver
