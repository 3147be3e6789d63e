// The load's one pass (each saved directory's files appended in the order
// they come while their names ascend) against its old steps, transcribed
// here: every file record taken by insert_file. Generated pairs hold what a
// save leaves and what a hand or another program might: names in order, out
// of order, equal, differing only in case, numbers that skip, repeat or fit
// nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "store/inventory_loader.h"
#include "store/inventory_records.h"

namespace talliver {
namespace {

using Bytes = std::vector<unsigned char>;

template <typename Record> void put(Bytes& out, const Record& record) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    out.insert(out.end(), bytes, bytes + sizeof record);
}

// The old load: the same records, each file through insert_file.
void old_build(Inventory& inventory, const Bytes& disks, const Bytes& files) {
    const std::size_t disk_count = disks.size() / sizeof(DiskInvRecord);
    const std::size_t file_count = files.size() / sizeof(FileInvRecord);
    std::size_t next_file = 0;
    for (std::size_t d = 0; d < disk_count; ++d) {
        DiskInvRecord disk_record;
        std::memcpy(&disk_record, disks.data() + d * sizeof disk_record, sizeof disk_record);
        DiskEntry* entry = inventory.make_disk_entry();
        decode_disk_record(disk_record, *entry);
        append_disk_entry(inventory, entry);
        bool first = true;
        while (next_file < file_count) {
            FileInvRecord file_record;
            std::memcpy(&file_record, files.data() + next_file * sizeof file_record,
                        sizeof file_record);
            if (file_record_number(file_record) != entry->number) break;
            FileEntry file_template{};
            decode_file_record(file_record, file_template);
            file_template.disk = entry;
            insert_file(inventory, file_template, first, entry);
            first = false;
            ++next_file;
        }
    }
}

// Every field of every record, in list order.
std::vector<std::string> listing(const Inventory& inventory) {
    std::vector<std::string> lines;
    for (const DiskEntry* d = inventory.first_disk; d; d = d->next) {
        lines.push_back(std::string("D ") + std::to_string(d->number) + " " + d->disk_name + "|" +
                        d->subdir + "|" + std::to_string(d->file_count));
        for (const FileEntry* f = d->files; f; f = f->next) {
            EXPECT_EQ(f->disk, d);
            lines.push_back(std::string("  ") + std::to_string(f->number) + " " + f->file_name +
                            "|" + std::to_string(f->size) + "|" + f->date + "|" + f->time + "|" +
                            std::to_string(f->attribute));
        }
    }
    return lines;
}

TEST(LoadSameness, OnePassBuildsWhatInsertingEveryRecordBuilt) {
    std::mt19937 random(29);
    auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    const char* const names[] = {"A       .TXT", "a       .txt",   "B", "README", "README  .TXT",
                                 "Z       .ZZZ", "\xe9T     .DAT", "0"};
    for (int round = 0; round < 300; ++round) {
        Bytes disks, files;
        const unsigned directories = 1 + pick(12);
        for (unsigned d = 1; d <= directories; ++d) {
            DiskEntry dir{};
            // Mostly 1, 2, 3 ... as a save numbers them; now and then a
            // number repeated or skipped.
            dir.number = static_cast<std::uint16_t>(pick(10) == 0 ? d - 1 : d);
            std::strcpy(dir.disk_name, "DISK       ");
            std::strcpy(dir.subdir, d == 1 ? " " : "SUB");
            dir.file_count = static_cast<std::int16_t>(pick(40));
            DiskInvRecord dr{};
            encode_disk_record(dir, dr);
            put(disks, dr);
            const unsigned count = pick(40);
            const bool sorted = pick(3) != 0;
            for (unsigned f = 0; f < count; ++f) {
                FileEntry file{};
                file.number = static_cast<std::uint16_t>(pick(50) == 0 ? pick(directories + 2) : d);
                if (sorted)
                    std::snprintf(file.file_name, sizeof file.file_name, "F%07u.DAT",
                                  f * 3 + pick(3));
                else
                    std::strcpy(file.file_name, names[pick(8)]);
                file.size = static_cast<std::int32_t>(random());
                std::strcpy(file.date, " 3/05/89");
                std::strcpy(file.time, pick(2) ? "12:00a" : " 1:05p");
                file.attribute = static_cast<std::uint16_t>(pick(0x40));
                FileInvRecord fr{};
                encode_file_record(file, fr);
                put(files, fr);
            }
        }
        Inventory built, inserted;
        MemorySource disk_source(disks), file_source(files);
        int read_error = 0;
        ASSERT_EQ(build_catalogue(built, disk_source, file_source, read_error), BuildEnd::built);
        old_build(inserted, disks, files);
        ASSERT_EQ(listing(built), listing(inserted)) << "round " << round;
        EXPECT_EQ(built.bytes_held(), inserted.bytes_held());
    }
}

}  // namespace
}  // namespace talliver
