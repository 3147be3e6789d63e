// The load's one pass (each saved directory's files appended in the order
// they come while their names ascend, their memory counted a run at a time)
// against its old steps, transcribed here: every file record made in its
// turn and put into its list by a walk, in front of the first name not
// smaller under compare_nocase (directly after the first entry when that one
// is equal). Generated pairs hold what a save leaves and what a hand or
// another program might: names in order, out of order, equal, differing only
// in case or in bytes around the letters, numbers that skip, repeat or fit
// nothing; and memory that runs out anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console/dos_services.h"
#include "platform/host_testing.h"
#include "store/inventory_loader.h"
#include "store/inventory_records.h"
#include "store/packed_text.h"

namespace talliver {
namespace {

using Bytes = std::vector<unsigned char>;

template <typename Record> void put(Bytes& out, const Record& record) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    out.insert(out.end(), bytes, bytes + sizeof record);
}

// The old load: the same records, each file made in its turn and walked
// into its list. False where memory ran out.
bool old_build(Inventory& inventory, const Bytes& disks, const Bytes& files) {
    const std::size_t disk_count = disks.size() / sizeof(DiskInvRecord);
    const std::size_t file_count = files.size() / sizeof(FileInvRecord);
    std::size_t next_file = 0;
    for (std::size_t d = 0; d < disk_count; ++d) {
        DiskInvRecord disk_record;
        std::memcpy(&disk_record, disks.data() + d * sizeof disk_record, sizeof disk_record);
        DiskEntry* entry = inventory.make_disk_entry();
        if (!entry) return false;
        decode_disk_record(disk_record, *entry);
        append_disk_entry(inventory, entry);
        while (next_file < file_count) {
            FileInvRecord file_record;
            std::memcpy(&file_record, files.data() + next_file * sizeof file_record,
                        sizeof file_record);
            if (file_record_number(file_record) != entry->number) break;
            FileEntry file_template{};
            decode_file_record(file_record, file_template);
            file_template.disk = entry;
            FileEntry* file = make_file(inventory, file_template);
            if (!file) return false;
            auto less = [](const FileEntry* a, const FileEntry* b) {
                return compare_nocase(a->file_name, b->file_name) < 0;
            };
            if (!entry->files || less(file, entry->files)) {
                file->next = entry->files;
                entry->files = file;
            } else {
                FileEntry* before = entry->files;
                while (before->next && less(before->next, file)) before = before->next;
                file->next = before->next;
                before->next = file;
            }
            ++next_file;
        }
    }
    return true;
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

// A generated pair of up to 12 directories of up to 40 files each.
struct Pair {
    Bytes disks, files;
};

Pair generated_pair(std::mt19937& random) {
    auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    const char* const names[] = {"A       .TXT", "a       .txt",   "B", "README", "README  .TXT",
                                 "Z       .ZZZ", "\xe9T     .DAT", "0"};
    // The bytes around the letters, where a fold of the wrong bytes would
    // change the order.
    const char alphabet[] = "@AZ[`az{~\x7f\x80\xc1\xe1\xfa\xff. 0";
    Pair pair;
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
        put(pair.disks, dr);
        const unsigned count = pick(40);
        const unsigned kind = pick(4);  // 0 and 1: a save's names; 2: from the list; 3: any bytes
        std::vector<std::string> made;
        for (unsigned f = 0; f < count; ++f) {
            char name[13] = {};
            if (kind <= 1) {
                std::snprintf(name, sizeof name, "F%07u.DAT", f * 3 + pick(3));
            } else if (kind == 2) {
                std::strcpy(name, names[pick(8)]);
            } else {
                const unsigned length = 1 + pick(12);
                for (unsigned i = 0; i < length; ++i) name[i] = alphabet[pick(sizeof alphabet - 1)];
            }
            made.push_back(name);
        }
        // Any bytes, mostly in their order as a save would leave them.
        if (kind == 3 && pick(3) != 0)
            std::stable_sort(made.begin(), made.end(),
                             [](const std::string& a, const std::string& b) {
                                 return compare_nocase(a.c_str(), b.c_str()) < 0;
                             });
        for (const std::string& name : made) {
            FileEntry file{};
            file.number = static_cast<std::uint16_t>(pick(50) == 0 ? pick(directories + 2) : d);
            std::strcpy(file.file_name, name.c_str());
            file.size = static_cast<std::int32_t>(random());
            std::strcpy(file.date, " 3/05/89");
            std::strcpy(file.time, pick(2) ? "12:00a" : " 1:05p");
            file.attribute = static_cast<std::uint16_t>(pick(0x40));
            FileInvRecord fr{};
            encode_file_record(file, fr);
            put(pair.files, fr);
        }
    }
    return pair;
}

TEST(LoadSameness, OnePassBuildsWhatInsertingEveryRecordBuilt) {
    std::mt19937 random(29);
    for (int round = 0; round < 600; ++round) {
        const Pair pair = generated_pair(random);
        Inventory built, inserted;
        MemorySource disk_source(pair.disks), file_source(pair.files);
        int read_error = 0;
        ASSERT_EQ(build_catalogue(built, disk_source, file_source, read_error), BuildEnd::built);
        ASSERT_TRUE(old_build(inserted, pair.disks, pair.files));
        ASSERT_EQ(listing(built), listing(inserted)) << "round " << round;
        EXPECT_EQ(built.bytes_held(), inserted.bytes_held());
    }
}

// Memory counted a run of records at a time must stop the load at the very
// record where counting each in its turn stopped it, and leave the same
// memory counted.
TEST(LoadSameness, MemoryRunsOutWhereItRanOutRecordByRecord) {
    constexpr std::uint64_t PLENTY = std::uint64_t{1} << 34;
    std::mt19937 random(31);
    for (int round = 0; round < 40; ++round) {
        const Pair pair = generated_pair(random);
        dos::set_memory_budget(PLENTY);
        const std::uint64_t held_before = PLENTY - dos::free_memory();
        std::size_t needed = 0;
        {
            Inventory whole;
            ASSERT_TRUE(old_build(whole, pair.disks, pair.files));
            needed = whole.bytes_held();
        }
        for (std::uint64_t budget = 0; budget <= needed + 64; budget += 1 + random() % 97) {
            dos::set_memory_budget(held_before + budget);
            // One at a time: each counts its memory against the same budget.
            BuildEnd end;
            std::size_t files = 0, directories = 0;
            {
                Inventory built;
                MemorySource disk_source(pair.disks), file_source(pair.files);
                int read_error = 0;
                end = build_catalogue(built, disk_source, file_source, read_error);
                ASSERT_EQ(held_before + budget - dos::free_memory(), built.bytes_held()) << budget;
                files = built.file_entries();
                directories = built.disk_entries();
            }
            ASSERT_EQ(dos::free_memory(), budget);
            Inventory inserted;
            const bool whole = old_build(inserted, pair.disks, pair.files);
            ASSERT_EQ(end, whole ? BuildEnd::built : BuildEnd::out_of_memory) << budget;
            ASSERT_EQ(files, inserted.file_entries()) << budget;
            ASSERT_EQ(directories, inserted.disk_entries()) << budget;
        }
    }
    dos::set_memory_budget(PLENTY);
}

// The order key of the name fields, which decides between appending and
// inserting and keys the insert's index, against compare_nocase itself.
TEST(LoadSameness, NameKeysOrderAsCompareNocase) {
    std::mt19937 random(41);
    const char alphabet[] = "@AZ[`az{~\x7f\x80\xc1\xe1\xfa\xff. 0";
    auto name = [&](char(&field)[13]) {
        // Bytes after the terminator are left as they were: the key must not see them.
        for (char& c : field) c = alphabet[random() % (sizeof alphabet - 1)];
        field[random() % 13] = 0;
        field[12] = 0;
    };
    for (int round = 0; round < 200000; ++round) {
        char a[13], b[13];
        name(a);
        name(b);
        if (round % 3 == 0) std::memcpy(b, a, random() % 13);
        b[12] = 0;
        const int order = compare_nocase(a, b);
        const NameOrderKey ka = name_order_key(a), kb = name_order_key(b);
        ASSERT_EQ(ka < kb, order < 0) << a << " " << b;
        ASSERT_EQ(kb<ka, order> 0) << a << " " << b;
    }
}

}  // namespace
}  // namespace talliver
