#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "changes/disk_changes.h"
#include "changes/taken_names.h"
#include "format/line_format.h"
#include "store/catalogue.h"
#include "store/catalogue_sink.h"

namespace talliver {
namespace {

struct FileSpec {
    const char* name;  // 12-character stored form
    std::int32_t size = 100;
    const char* date = " 3/05/89";
    const char* time = "12:00a";
    std::uint16_t attribute = 0x20;
};

struct DirSpec {
    std::string relative;  // "" for the root
    std::vector<FileSpec> files;
};

// One take of a disk through the catalogue sink, as the walk hands it over.
void take(Inventory& inventory, DiskComparison* comparison, const char* disk,
          const std::vector<DirSpec>& dirs) {
    CatalogueSink sink(inventory, comparison);
    DiskFacts facts{};
    std::snprintf(facts.disk_name, sizeof facts.disk_name, "%-11s", disk);
    std::strcpy(facts.date_taken, "01/02/27");
    std::snprintf(facts.description, sizeof facts.description, "%-30s", "");
    ASSERT_TRUE(sink.disk_begins(facts.disk_name));
    for (const DirSpec& dir : dirs) {
        ASSERT_TRUE(sink.directory_begins(dir.relative, facts, {}));
        for (const FileSpec& f : dir.files) {
            FileEntry work{};
            std::memcpy(work.file_name, f.name, 13);
            work.size = f.size;
            std::memcpy(work.date, f.date, 9);
            std::memcpy(work.time, f.time, 7);
            work.attribute = f.attribute;
            ASSERT_TRUE(sink.file(work, FileWhole{{}, static_cast<std::uint64_t>(f.size)}));
        }
        sink.directory_ends();
    }
}

std::vector<std::string> listed(const DiskComparison& comparison) {
    std::vector<std::string> lines;
    for (const FileChange& c : comparison.changes()) lines.push_back(c.kind + (" " + c.path));
    return lines;
}

const std::vector<DirSpec> OLD_TAKE = {
    {"", {{"README  .TXT"}, {"SETUP   .EXE", 5000}}},
    {"GAMES", {{"DOOM    .EXE", 700}, {"DOOM    .WAD", 9000}}},
    {"GAMES\\SAVES", {{"SLOT1   .SAV"}}},
};

TEST(DiskChanges, ARetakeCountsAndListsWhatWasAddedRemovedAndChangedInCatalogueOrder) {
    struct Case {
        const char* what;
        std::vector<DirSpec> retake;
        ChangeCounts counts;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"the same disk", OLD_TAKE, {0, 0, 0}, {}},
        {"every kind of change",
         {
             // SETUP.EXE bigger; README.TXT read-only now; NEW.TXT added
             {"",
              {{"NEW     .TXT"},
               {"README  .TXT", 100, " 3/05/89", "12:00a", 0x21},
               {"SETUP   .EXE", 5001}}},
             // DOOM.WAD gone; DOOM.EXE a minute later
             {"GAMES", {{"DOOM    .EXE", 700, " 3/05/89", "12:01a"}}},
             // a whole directory gone, another new one
             {"UTIL", {{"PKZIP   .EXE"}}},
         },
         {2, 2, 3},
         {"+ \\NEW.TXT", "~ \\README.TXT", "~ \\SETUP.EXE", "~ \\GAMES\\DOOM.EXE",
          "- \\GAMES\\DOOM.WAD", "- \\GAMES\\SAVES\\SLOT1.SAV", "+ \\UTIL\\PKZIP.EXE"}},
        {"a file moved to another directory is removed there and added here",
         {{"", {{"README  .TXT"}, {"SETUP   .EXE", 5000}, {"SLOT1   .SAV"}}},
          {"GAMES", {{"DOOM    .EXE", 700}, {"DOOM    .WAD", 9000}}},
          {"GAMES\\SAVES", {}}},
         {1, 1, 0},
         {"+ \\SLOT1.SAV", "- \\GAMES\\SAVES\\SLOT1.SAV"}},
        {"a date changed alone",
         {{"", {{"README  .TXT", 100, " 3/06/89"}, {"SETUP   .EXE", 5000}}},
          {"GAMES", {{"DOOM    .EXE", 700}, {"DOOM    .WAD", 9000}}},
          {"GAMES\\SAVES", {{"SLOT1   .SAV"}}}},
         {0, 0, 1},
         {"~ \\README.TXT"}},
        {"an empty disk now",
         {{"", {}}},
         {0, 5, 0},
         {"- \\README.TXT", "- \\SETUP.EXE", "- \\GAMES\\DOOM.EXE", "- \\GAMES\\DOOM.WAD",
          "- \\GAMES\\SAVES\\SLOT1.SAV"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Inventory inventory;
        take(inventory, nullptr, "GAMES", OLD_TAKE);
        take(inventory, nullptr, "OTHER", {{"", {{"README  .TXT", 1}}}});
        DiskComparison comparison(/*list_changes=*/true);
        take(inventory, &comparison, "games", c.retake);
        comparison.finish();
        EXPECT_FALSE(comparison.new_disk());
        EXPECT_EQ(comparison.counts().added, c.counts.added);
        EXPECT_EQ(comparison.counts().removed, c.counts.removed);
        EXPECT_EQ(comparison.counts().changed, c.counts.changed);
        EXPECT_EQ(listed(comparison), c.lines);
    }
}

TEST(DiskChanges, AFirstTakeIsANewDiskAndCountsOnlyWhenNotListing) {
    Inventory inventory;
    take(inventory, nullptr, "OTHER", OLD_TAKE);
    DiskComparison first;
    take(inventory, &first, "GAMES", OLD_TAKE);
    first.finish();
    EXPECT_TRUE(first.new_disk());
    EXPECT_EQ(change_summary(first.new_disk(), first.counts()), "new disk");

    DiskComparison again;  // counts only
    take(inventory, &again, "GAMES", {{"", {{"README  .TXT", 1}}}});
    again.finish();
    EXPECT_FALSE(again.new_disk());
    EXPECT_EQ(change_summary(again.new_disk(), again.counts()), "0 added, 4 removed, 1 changed");
    EXPECT_TRUE(again.changes().empty());
}

TEST(DiskChanges, WhatATakeReplacesIsTheDisksDateFilesAndDescription) {
    Inventory inventory;
    take(inventory, nullptr, "GAMES", OLD_TAKE);
    TakenBefore before{};
    ASSERT_TRUE(find_taken_before(inventory, "games      ", before));
    EXPECT_STREQ(before.date_taken, "01/02/27");
    EXPECT_EQ(before.files, 5);
    EXPECT_FALSE(find_taken_before(inventory, "GAME       ", before));
    EXPECT_EQ(replaces_notice("GAMES      ", before), "Replaces GAMES taken 01/02/27, 5 files");
    before.files = 1234567;
    EXPECT_EQ(replaces_notice("GAMES", before), "Replaces GAMES taken 01/02/27, 1,234,567 files");
    before.files = 1;
    EXPECT_EQ(replaces_notice("GAMES", before), "Replaces GAMES taken 01/02/27, 1 file");
    EXPECT_EQ(grouped_count(999), "999");
    EXPECT_EQ(grouped_count(1000), "1,000");
}

// Two directories deeper than a record's 63 characters, alike in their
// first 63: each is its own directory, named by its whole path.
TEST(DiskChanges, DeepDirectoriesAreComparedAndListedByTheirWholePaths) {
    const std::string deep = "LEVEL001\\LEVEL002\\LEVEL003\\LEVEL004\\LEVEL005\\LEVEL006\\LEVEL007";
    Inventory inventory;
    take(inventory, nullptr, "DEEP",
         {{"", {}}, {deep + "\\ONE", {{"A       .TXT"}}}, {deep + "\\TWO", {{"A       .TXT"}}}});
    DiskComparison comparison(/*list_changes=*/true);
    take(inventory, &comparison, "DEEP",
         {{"", {}}, {deep + "\\ONE", {{"A       .TXT", 5}}}, {deep + "\\TWO", {{"A       .TXT"}}}});
    comparison.finish();
    EXPECT_EQ(listed(comparison), std::vector<std::string>{"~ \\" + deep + "\\ONE\\A.TXT"});
}

// A size past the record's cap changes as a whole size.
TEST(DiskChanges, SizesPastTheRecordsCapAreComparedInFull) {
    Inventory inventory;
    CatalogueSink first(inventory);
    DiskFacts facts{};
    std::snprintf(facts.disk_name, sizeof facts.disk_name, "%-11s", "DVD");
    ASSERT_TRUE(first.disk_begins(facts.disk_name));
    ASSERT_TRUE(first.directory_begins("", facts, {}));
    FileEntry work{};
    std::memcpy(work.file_name, "MOVIE   .ISO", 13);
    work.size = 2147483647;
    ASSERT_TRUE(first.file(work, FileWhole{{}, 5000000000ull}));
    first.directory_ends();

    DiskComparison comparison(/*list_changes=*/true);
    CatalogueSink again(inventory, &comparison);
    ASSERT_TRUE(again.disk_begins(facts.disk_name));
    ASSERT_TRUE(again.directory_begins("", facts, {}));
    ASSERT_TRUE(again.file(work, FileWhole{{}, 5000000001ull}));
    again.directory_ends();
    comparison.finish();
    EXPECT_EQ(listed(comparison), std::vector<std::string>{"~ \\MOVIE.ISO"});
}

TEST(DiskChanges, DosPathsOfTheStoredForms) {
    EXPECT_EQ(dos_path_of("", "README      "), "\\README");
    EXPECT_EQ(dos_path_of("", "AB      .C  "), "\\AB.C");
    EXPECT_EQ(dos_path_of("GAMES\\SAVES", "ABCDEFGH.EXT"), "\\GAMES\\SAVES\\ABCDEFGH.EXT");
}

TEST(TakenNamesOfASitting, NamesAreToldApartAsNameAndANumber) {
    TakenNames names;
    EXPECT_EQ(names.distinct("GAMES"), "GAMES");
    names.add("GAMES      ", "GAMES.IMG");
    EXPECT_TRUE(names.holds("games"));
    ASSERT_NE(names.taken_by("Games"), nullptr);
    EXPECT_EQ(*names.taken_by("Games"), "GAMES.IMG");
    EXPECT_EQ(names.distinct("games"), "GAMES-2");
    names.add("GAMES-2", "games.img");
    EXPECT_EQ(names.distinct("GAMES"), "GAMES-3");
    names.add("ABCDEFGHIJK", "x");
    EXPECT_EQ(names.distinct("abcdefghijk"), "ABCDEFGHI-2");
}

}  // namespace
}  // namespace talliver
