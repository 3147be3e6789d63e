#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "store/catalogue.h"

namespace talliver {
namespace {

// The underscore, 0x5F, lies between the upper case letters, which end at 0x5A, and the lower case
// ones, which start at 0x61. That it sorts after both Z and z shows letters folded to upper case;
// folding to lower case would put it before z. The byte 0xE9 comes after z only if bytes compare
// as unsigned, since as a signed char it is negative.
TEST(CompareNocase, FoldsOnlyLettersAndComparesUnsigned) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    for (Case c :
         {Case{"readme", "README", 0}, Case{"_", "Z", 1}, Case{"_", "z", 1}, Case{"AB", "ABC", -1},
          Case{" ", "0", -1}, Case{"\xE9", "z", 1}, Case{"a1", "A2", -1}}) {
        int got = compare_nocase(c.a, c.b);
        // Reduced to -1, 0 or 1 because the test fixes only the sign, not the size of the
        // difference.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
    }
}

// std::string::copy adds no terminator; the zeroed entry supplies it, and stopping one short of
// the array keeps the last byte zero for a longer name.
FileEntry file_named(const std::string& name, int id) {
    FileEntry f{};
    name.copy(f.file_name, sizeof f.file_name - 1);
    f.size = id;
    return f;
}

std::vector<int> ids_of(const DiskEntry* d) {
    std::vector<int> ids;
    for (const FileEntry* f = d->files; f; f = f->next) ids.push_back(f->size);
    return ids;
}

// The insertion exactly as the catalogue rule states it, over a plain list.
struct ModelNode {
    std::string name;
    int id;
};
// The head is compared separately from the rest, which gives ties two outcomes. With K, M, P in
// the list, a new k is not below K, so the scan starts at M, stops there at once and puts k
// second. A new p passes M, stops at P because equal is not lower, and lands in front of it. With
// first set, whatever the list held is dropped.
void model_insert(std::vector<ModelNode>& list, const ModelNode& node, bool first) {
    if (first || list.empty()) {
        list = {node};
        return;
    }
    if (compare_nocase(node.name.c_str(), list[0].name.c_str()) < 0) {
        list.insert(list.begin(), node);
        return;
    }
    // Starting at 1 and not 0 is what puts a name equal to the head behind it.
    std::size_t i = 1;
    while (i < list.size() && compare_nocase(list[i].name.c_str(), node.name.c_str()) < 0) ++i;
    list.insert(list.begin() + static_cast<long>(i), node);
}

// Ignoring case there are four letters, so at most 4 + 16 + 64 = 84 stems, or 168 names with and
// without the extension. A list of several hundred files is therefore full of ties, the case where
// a wrong insertion shows.
std::string random_name(std::mt19937& rng) {
    // A small alphabet with both cases makes equal and case-only names common.
    static const char letters[] = "aAbB_c";
    std::string name;
    int len = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < len; ++i) name += letters[rng() % 6];
    if (rng() % 3 == 0) name += ".x";
    return name;
}

TEST(InsertFile, KeepsNameOrderWithTheTieRule) {
    Inventory inventory;
    DiskEntry* disk = inventory.make_disk_entry();
    append_disk_entry(inventory, disk);
    insert_file(inventory, file_named("M", 1), true, disk);
    insert_file(inventory, file_named("K", 2), false, disk);
    insert_file(inventory, file_named("P", 3), false, disk);
    EXPECT_EQ(ids_of(disk), (std::vector<int>{2, 1, 3}));

    // Equal to the head: directly after it. Equal to a later name: in front of it.
    insert_file(inventory, file_named("k", 4), false, disk);
    insert_file(inventory, file_named("p", 5), false, disk);
    EXPECT_EQ(ids_of(disk), (std::vector<int>{2, 4, 1, 5, 3}));
}

TEST(InsertFile, MatchesTheRuleOnRandomNamesInSeveralDirectories) {
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        Inventory inventory;
        std::vector<DiskEntry*> disks;
        std::vector<std::vector<ModelNode>> models(3);
        for (int i = 0; i < 3; ++i) {
            disks.push_back(inventory.make_disk_entry());
            append_disk_entry(inventory, disks.back());
        }
        // Tracks which directories already have a file, because the first flag may be set for the
        // first file alone: in the model it replaces the whole list.
        std::vector<bool> started(3, false);
        int id = 0;
        // Mostly one directory after another, as the load and the scan do, but
        // now and then back to an earlier one.
        int current = 0;
        for (int n = 0; n < 1500; ++n) {
            // About one insertion in 200 draws a directory anew, and the draw may give the same
            // one. Coming back to a half-filled list checks that nothing remembered from another
            // directory's insertions steers this one.
            if (rng() % 200 == 0) current = static_cast<int>(rng() % 3);
            std::string name = random_name(rng);
            bool first = !started[current];
            started[current] = true;
            ASSERT_NE(insert_file(inventory, file_named(name, ++id), first, disks[current]),
                      nullptr);
            model_insert(models[current], {name, id}, first);
        }
        for (int i = 0; i < 3; ++i) {
            std::vector<int> want;
            for (auto& m : models[i]) want.push_back(m.id);
            ASSERT_EQ(ids_of(disks[i]), want) << "round " << round << " directory " << i;
        }
    }
}

// A scan links a directory's files once all are made: the list must be the
// one inserting them one by one gives, for names all distinct (every real
// directory: the order they come in must not matter) and for equal and
// case-only names (a damaged one: there it does).
TEST(LinkFiles, GivesTheListTheRuleGivesInsertingOneByOne) {
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        const bool distinct = round % 2 == 0;
        std::vector<std::string> names;
        if (distinct) {
            const int count = static_cast<int>(rng() % 300);
            for (int i = 0; i < count; ++i) names.push_back("F" + std::to_string(i * 7919 % 1000));
            std::sort(names.begin(), names.end());
            names.erase(std::unique(names.begin(), names.end()), names.end());
            std::shuffle(names.begin(), names.end(), rng);
        } else {
            const int count = 1 + static_cast<int>(rng() % 60);
            for (int i = 0; i < count; ++i) names.push_back(random_name(rng));
        }
        Inventory inventory;
        DiskEntry* disk = inventory.make_disk_entry();
        append_disk_entry(inventory, disk);
        if (round % 4 == 0) {
            // Records freed before (a disk taken again): the new ones come
            // from the free list, not one after another.
            DiskEntry* gone = inventory.make_disk_entry();
            for (int i = 0; i < 40; ++i) insert_file(inventory, file_named("G", 0), i == 0, gone);
            inventory.free_disk_entry(gone);
        }
        std::vector<FileEntry*> made;
        std::vector<ModelNode> model;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const int id = static_cast<int>(i) + 1;
            made.push_back(make_file(inventory, file_named(names[i], id)));
            ASSERT_NE(made.back(), nullptr);
            model_insert(model, {names[i], id}, i == 0);
        }
        const std::set<FileEntry*> places(made.begin(), made.end());
        link_files(inventory, disk, made);
        std::vector<int> want;
        for (const ModelNode& m : model) want.push_back(m.id);
        ASSERT_EQ(ids_of(disk), want) << "round " << round;
        // The records stay in the places they were made at, each made[i]
        // names the record made i-th, and with distinct names the list runs
        // through memory in order.
        ASSERT_EQ(std::set<FileEntry*>(made.begin(), made.end()), places) << "round " << round;
        for (std::size_t i = 0; i < made.size(); ++i) {
            ASSERT_EQ(made[i]->size, static_cast<int>(i) + 1) << "round " << round;
            ASSERT_EQ(made[i]->file_name, names[i]) << "round " << round;
        }
        if (distinct) {
            for (const FileEntry* f = disk->files; f && f->next; f = f->next)
                ASSERT_TRUE(std::less<const FileEntry*>()(f, f->next)) << "round " << round;
        }
        // The list goes on growing by the rule afterwards (a later insert).
        insert_file(inventory, file_named("b", 0), false, disk);
        model_insert(model, {"b", 0}, false);
        want.clear();
        for (const ModelNode& m : model) want.push_back(m.id);
        ASSERT_EQ(ids_of(disk), want) << "round " << round << ", then an insert";
    }
}

// Makes an entry but does not link it; the caller appends or places it. The disk name is
// blank-padded to 11 characters, so "ab" gets nine blanks, and std::min keeps the subtraction from
// wrapping round for a longer name, which the copy then cuts.
DiskEntry* directory(Inventory& inventory, const std::string& disk, const std::string& subdir,
                     int id) {
    DiskEntry* d = inventory.make_disk_entry();
    std::string padded = disk + std::string(11 - std::min<std::size_t>(11, disk.size()), ' ');
    padded.copy(d->disk_name, 11);
    subdir.copy(d->subdir, sizeof d->subdir - 1);
    d->free_space = static_cast<std::uint32_t>(id);
    return d;
}

struct ModelDir {
    std::string disk, subdir;
    int id;
};
// Pads as directory() does, so that the model compares the same text the entries hold.
std::string padded_disk(const std::string& disk) {
    return disk + std::string(11 - std::min<std::size_t>(11, disk.size()), ' ');
}
// The subdirectory decides only between entries of the same disk, which keeps a disk's directories
// together in a sorted list.
int model_compare(const ModelDir& a, const ModelDir& b) {
    int c = compare_nocase(padded_disk(a.disk).c_str(), padded_disk(b.disk).c_str());
    return c != 0 ? c : compare_nocase(a.subdir.c_str(), b.subdir.c_str());
}
// Follows the same walk as model_insert, with the same two tie outcomes, but has no flag to start
// the list over.
void model_place(std::vector<ModelDir>& list, const ModelDir& d) {
    if (list.empty()) {
        list.push_back(d);
        return;
    }
    if (model_compare(d, list[0]) < 0) {
        list.insert(list.begin(), d);
        return;
    }
    std::size_t i = 1;
    while (i < list.size() && model_compare(list[i], d) < 0) ++i;
    list.insert(list.begin() + static_cast<long>(i), d);
}
// Takes out only the first unbroken run of the disk. In an unordered list c, ab, c, removing c
// leaves ab, c. If the disk is absent, both iterators stand at the end and the erase does nothing.
void model_remove(std::vector<ModelDir>& list, const std::string& disk) {
    ModelDir probe{disk, "", 0};
    auto same = [&](const ModelDir& d) {
        return compare_nocase(padded_disk(d.disk).c_str(), padded_disk(probe.disk).c_str()) == 0;
    };
    auto it = std::find_if(list.begin(), list.end(), same);
    auto end = it;
    while (end != list.end() && same(*end)) ++end;
    list.erase(it, end);
}
std::vector<int> catalogue_ids(const Inventory& inventory) {
    std::vector<int> ids;
    for (const DiskEntry* d = inventory.first_disk; d; d = d->next)
        ids.push_back(static_cast<int>(d->free_space));
    return ids;
}

TEST(PlaceDiskEntry, MatchesTheRuleAcrossRescansAndRemovals) {
    std::mt19937 rng(11);
    // Ignoring case these seven spellings are four disks, so a scan often replaces a disk that was
    // stored under another spelling.
    static const char* disks[] = {"ab", "AB", "Ab", "c", "_x", "B", "b"};
    for (int round = 0; round < 10; ++round) {
        std::vector<ModelDir> model;
        int id = 0;
        // Start from a stored catalogue (appended in catalogue order), then take disks.
        for (int i = 0; i < 5; ++i)
            model.push_back({"LOADED" + std::to_string(i), i % 2 ? "SUB" : " ", ++id});
        // The five loaded disk names differ, so no two elements tie and the unstable sort has just
        // one possible result.
        std::sort(model.begin(), model.end(),
                  [](const ModelDir& a, const ModelDir& b) { return model_compare(a, b) < 0; });
        Inventory loaded;
        for (auto& d : model) append_disk_entry(loaded, directory(loaded, d.disk, d.subdir, d.id));
        for (int scan = 0; scan < 40; ++scan) {
            std::string name = disks[rng() % 7];
            remove_disk(loaded, (name + std::string(11 - name.size(), ' ')).c_str());
            model_remove(model, name);
            // Skips the comparison as well; a wrong removal shows at the next scan that gets that
            // far.
            if (rng() % 5 == 0) continue;  // a delete rather than a scan
            int dirs = 1 + static_cast<int>(rng() % 12);
            for (int k = 0; k < dirs; ++k) {
                // The directory named by a single blank goes in first, then random ones, which may
                // repeat within the scan.
                std::string sub = k == 0 ? " " : random_name(rng);
                ModelDir d{name, sub, ++id};
                place_disk_entry(loaded, directory(loaded, d.disk, d.subdir, d.id));
                model_place(model, d);
            }
            std::vector<int> want;
            for (auto& d : model) want.push_back(d.id);
            ASSERT_EQ(catalogue_ids(loaded), want) << "round " << round << " scan " << scan;
        }
    }
}

// The walk stops at the first entry that is not lower, even if lower ones follow. From Z, A, M,
// the new N and then B each go to the front, giving B, N, Z, A, M. The new Z passes N and stops at
// the old Z, so the ids end as 5, 4, 6, 1, 2, 3.
TEST(PlaceDiskEntry, AnUnorderedCatalogueIsWalkedAsTheRuleSays) {
    Inventory inventory;
    std::vector<ModelDir> model = {{"Z", " ", 1}, {"A", " ", 2}, {"M", " ", 3}};
    for (auto& d : model)
        append_disk_entry(inventory, directory(inventory, d.disk, d.subdir, d.id));
    for (ModelDir d : {ModelDir{"N", " ", 4}, ModelDir{"B", " ", 5}, ModelDir{"Z", " ", 6}}) {
        place_disk_entry(inventory, directory(inventory, d.disk, d.subdir, d.id));
        model_place(model, d);
    }
    std::vector<int> want;
    for (auto& d : model) want.push_back(d.id);
    EXPECT_EQ(catalogue_ids(inventory), want);
}

// A stored file written by hand or damaged may list its directories in any
// order; scans and deletes on such a catalogue still do exactly what the walk
// of the rule does, however the list was loaded.
TEST(PlaceDiskEntry, AnUnorderedLoadedCatalogueFollowsTheRuleThroughScansAndDeletes) {
    std::mt19937 rng(23);
    static const char* disks[] = {"ab", "AB", "c", "_x", "B", "b", "Z"};
    for (int round = 0; round < 20; ++round) {
        std::vector<ModelDir> model;
        int id = 0;
        // The eight entries are deliberately left unsorted, so one disk can stand in several
        // separate runs.
        for (int i = 0; i < 8; ++i)
            model.push_back({disks[rng() % 7], rng() % 2 ? random_name(rng) : " ", ++id});
        Inventory loaded;
        for (auto& d : model) append_disk_entry(loaded, directory(loaded, d.disk, d.subdir, d.id));
        for (int scan = 0; scan < 30; ++scan) {
            std::string name = disks[rng() % 7];
            remove_disk(loaded, padded_disk(name).c_str());
            model_remove(model, name);
            // Zero directories makes this round a plain delete.
            int dirs = static_cast<int>(rng() % 4);
            for (int k = 0; k < dirs; ++k) {
                ModelDir d{name, k == 0 ? " " : random_name(rng), ++id};
                place_disk_entry(loaded, directory(loaded, d.disk, d.subdir, d.id));
                model_place(model, d);
            }
            std::vector<int> want;
            for (auto& d : model) want.push_back(d.id);
            ASSERT_EQ(catalogue_ids(loaded), want) << "round " << round << " scan " << scan;
        }
    }
}

// Each directory gets its own number, even when several belong to one disk, and its files carry
// the same one.
TEST(Renumber, NumbersDirectoriesAlongTheListAndFilesWithThem) {
    Inventory inventory;
    const char* layout[][2] = {{"A", " "}, {"B", " "}, {"B", "X"}, {"B", "Y"}, {"C", " "}};
    for (auto& l : layout) {
        DiskEntry* d = directory(inventory, l[0], l[1], 0);
        append_disk_entry(inventory, d);
        insert_file(inventory, file_named("F1", 0), true, d);
        insert_file(inventory, file_named("F2", 0), false, d);
    }
    renumber(inventory);
    std::uint16_t want = 1;
    for (const DiskEntry* d = inventory.first_disk; d; d = d->next, ++want) {
        EXPECT_EQ(d->number, want);
        for (const FileEntry* f = d->files; f; f = f->next) EXPECT_EQ(f->number, want);
    }
    // The counter ends one past the five directories, which shows that the walk met them all.
    EXPECT_EQ(want, 6);
}

TEST(RemoveDisk, TakesTheWholeDiskAndMovesTheFirstEntry) {
    Inventory inventory;
    for (auto l :
         {std::pair{"A", " "}, std::pair{"A", "S1"}, std::pair{"A", "S2"}, std::pair{"B", " "}}) {
        DiskEntry* d = directory(inventory, l.first, l.second, 0);
        place_disk_entry(inventory, d);
        insert_file(inventory, file_named("F", 0), true, d);
    }
    EXPECT_EQ(inventory.disk_entries(), 4u);
    // The lower case name must still match all three entries of A, and their files must leave the
    // count too.
    remove_disk(inventory, "a          ");
    ASSERT_NE(inventory.first_disk, nullptr);
    EXPECT_STREQ(inventory.first_disk->disk_name, "B          ");
    EXPECT_EQ(inventory.first_disk->next, nullptr);
    EXPECT_EQ(inventory.disk_entries(), 1u);
    EXPECT_EQ(inventory.file_entries(), 1u);
    remove_disk(inventory, "ZZZ        ");
    EXPECT_EQ(inventory.disk_entries(), 1u);
}

}  // namespace
}  // namespace talliver
