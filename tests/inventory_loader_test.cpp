/*
 * Drives the load that turns two byte streams, directory records and file records, into a linked
 * inventory, and checks what it attaches, counts and rejects. The helpers append encoded records
 * to byte vectors, in-memory sources hand those bytes to build_catalogue, and the result is
 * compared as text lines, as figures or by its end code. The order of appending is part of a test,
 * because files are matched by position as well as by number.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "store/inventory_loader.h"
#include "store/inventory_records.h"
#include "tests/support/catalogue_builder.h"
#include "tests/support/scripted_console.h"

namespace talliver {
namespace {

using Bytes = std::vector<unsigned char>;

// The entry starts zeroed, so the fields not set here are stored as zeros. strcpy checks no
// lengths: subdir has to fit its field together with the terminator.
void add_disk(Bytes& out, std::uint16_t number, const char* subdir, std::int16_t file_count = 0) {
    DiskEntry entry{};
    entry.number = number;
    entry.file_count = file_count;
    std::strcpy(entry.disk_name, "DISK       ");
    std::strcpy(entry.subdir, subdir);
    std::strcpy(entry.date_taken, "12/20/26");
    DiskInvRecord record{};
    encode_disk_record(entry, record);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    // The record's memory is the stored form, so its 124 bytes are appended as they lie.
    out.insert(out.end(), bytes, bytes + sizeof record);
}

void add_file(Bytes& out, std::uint16_t number, const char* name) {
    FileEntry entry{};
    entry.number = number;
    std::strcpy(entry.file_name, name);
    FileInvRecord record{};
    encode_file_record(entry, record);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    out.insert(out.end(), bytes, bytes + sizeof record);
}

// EXPECT is used because GoogleTest's fatal ASSERT macros need a function returning void; after a
// failed load the caller still gets a description to compare.
std::vector<std::string> build(const Bytes& disks, const Bytes& files) {
    Inventory inventory;
    MemorySource disk_source(disks);
    MemorySource file_source(files);
    int error = 0;
    EXPECT_EQ(build_catalogue(inventory, disk_source, file_source, error), BuildEnd::built);
    return test::describe(inventory);
}

class Loader : public ::testing::Test {
protected:
    test::ScriptedConsole console;
};

TEST_F(Loader, FilesAttachOnlyInOrderAndByEqualNumbers) {
    struct Case {
        std::vector<std::uint16_t> dirs, files;
        std::vector<std::string> want;
    };
    // In the first case F0 and F1 match directory 1, F2 (number 3) does not match directory 2 and
    // waits, and directory 3 then takes it.
    const std::vector<Case> cases = {
        // 1, 1, 3 against 1, 2, 3: the second directory gets none.
        {{1, 2, 3},
         {1, 1, 3},
         {"DISK       |D1|1: F0      .TXT F1      .TXT",
          "DISK       |D2|2:", "DISK       |D3|3: F2      .TXT"}},
        // A record numbered 0 in front blocks every later one.
        {{1, 2}, {0, 1, 2}, {"DISK       |D1|1:", "DISK       |D2|2:"}},
        // A number repeated: the first of the two takes all its files.
        {{1, 1, 2},
         {1, 1, 2},
         {"DISK       |D1|1: F0      .TXT F1      .TXT",
          "DISK       |D2|1:", "DISK       |D3|2: F2      .TXT"}},
        // Numbers that go backwards stop the files where they stand.
        {{1, 2, 3},
         {2, 1, 3},
         {"DISK       |D1|1:", "DISK       |D2|2: F0      .TXT", "DISK       |D3|3:"}},
        // More files than directories: the rest are never attached.
        {{1}, {1, 2, 2}, {"DISK       |D1|1: F0      .TXT"}},
        // Files with no directories at all.
        {{}, {1, 2}, {}},
    };
    for (const Case& c : cases) {
        Bytes disks, files;
        int n = 1;
        for (std::uint16_t number : c.dirs)
            add_disk(disks, number, ("D" + std::to_string(n++)).c_str());
        n = 0;
        // Names are numbered by position, so a mismatch shows which record went where even when
        // numbers repeat. The padding suits a one-digit n: F0 and six blanks make the eight
        // characters before the dot.
        for (std::uint16_t number : c.files)
            add_file(files, number, ("F" + std::to_string(n++) + "      .TXT").c_str());
        EXPECT_EQ(build(disks, files), c.want) << "case " << (&c - cases.data());
    }
}

// What the attaching left out, as the load tells it: file records that
// found no directory, and directories whose stored count is not what they
// got (a save of them would store another count).
TEST_F(Loader, FiguresCountWhatWasLeftOut) {
    struct Dir {
        std::uint16_t number;
        std::int16_t count;
    };
    struct Case {
        const char* what;
        std::vector<Dir> dirs;
        std::vector<std::uint16_t> files;
        long left_out, disagreeing;
    };
    // With the wrong number in the middle, directory 1 gets its 2 files, directory 2 gets 1 of 2,
    // and 9 matches nothing and holds back the 3 behind it: 2 files left out, 2 counts wrong.
    const std::vector<Case> cases = {
        {"a whole pair", {{1, 2}, {2, 0}, {3, 1}}, {1, 1, 3}, 0, 0},
        {"a wrong number first", {{1, 1}, {2, 1}}, {0, 1, 2}, 3, 2},
        {"a wrong number in the middle", {{1, 2}, {2, 2}, {3, 1}}, {1, 1, 2, 9, 3}, 2, 2},
        {"files cut off at the end", {{1, 2}, {2, 3}}, {1, 1, 2}, 0, 1},
        {"a number repeated", {{1, 1}, {1, 1}}, {1, 1}, 0, 2},
        {"files and no directories", {}, {1, 2}, 2, 0},
        {"a count of 0 with files", {{1, 0}}, {1}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes disks, files;
        for (const Dir& d : c.dirs) add_disk(disks, d.number, "D", d.count);
        for (std::uint16_t number : c.files) add_file(files, number, "F       .TXT");
        files.insert(files.end(), {1, 0, 'X'});  // a partial record is no record
        Inventory inventory;
        MemorySource d(disks), f(files);
        int error = 0;
        LoadFigures figures;
        ASSERT_EQ(build_catalogue(inventory, d, f, error, {}, figures), BuildEnd::built);
        EXPECT_EQ(figures.file_records, static_cast<long>(c.files.size()));
        EXPECT_EQ(figures.files_left_out(), c.left_out);
        EXPECT_EQ(figures.files_attached, static_cast<long>(inventory.file_entries()));
        EXPECT_EQ(figures.directories, static_cast<long>(c.dirs.size()));
        EXPECT_EQ(figures.counts_disagreeing, c.disagreeing);
        // Either kind is enough: files cut off at the end leave no file out, yet directory 2 has 1
        // file where 3 are stored.
        EXPECT_EQ(figures.anything_left_out(), c.left_out > 0 || c.disagreeing > 0);
    }
}

// A directory of more files than the count can hold stores the most it can:
// that is no disagreement.
TEST_F(Loader, ACountCutAtItsLimitAgrees) {
    // 32767 is the largest signed 16-bit value. The sizes lie at it, one above it and far above
    // it, with 32767 stored each time.
    for (int files_in_dir : {32767, 32768, 40000}) {
        SCOPED_TRACE(files_in_dir);
        Bytes disks, files;
        add_disk(disks, 1, " ", 32767);
        for (int i = 0; i < files_in_dir; ++i) add_file(files, 1, "F       .TXT");
        Inventory inventory;
        MemorySource d(disks), f(files);
        int error = 0;
        LoadFigures figures;
        ASSERT_EQ(build_catalogue(inventory, d, f, error, {}, figures), BuildEnd::built);
        EXPECT_FALSE(figures.anything_left_out());
    }
}

TEST_F(Loader, PartialRecordsAtTheEndAreIgnored) {
    Bytes disks, files;
    add_disk(disks, 1, " ");
    add_file(files, 1, "ONE     .TXT");
    // 40 bytes of file records: one record and 3 bytes; the disk file too.
    files.insert(files.end(), {1, 0, 'X'});
    disks.insert(disks.end(), 100, 0);
    EXPECT_EQ(build(disks, files), std::vector<std::string>{"DISK       | |1: ONE     .TXT"});
    EXPECT_EQ(build({}, {}), std::vector<std::string>{});
    // One byte short of a record in both streams: 123 of 124 and 36 of 37.
    EXPECT_EQ(build(Bytes(123, 1), Bytes(36, 1)), std::vector<std::string>{});
}

TEST_F(Loader, FileCountIsTakenAsStoredAndBytesAfterTerminatorsAreIgnored) {
    Bytes disks, files;
    add_disk(disks, 1, "SUB");
    // Offset 91 is number 2 + name 12 + subdir 64 + date 9 + free space 4; the low byte comes
    // first.
    disks[91] = 0x39;  // file_count 0x3039 = 12345, not recounted
    disks[92] = 0x30;
    std::memcpy(&disks[14 + 4], "JUNK", 4);  // after "SUB" and its terminator
    add_file(files, 1, "A       .TXT");
    Inventory inventory;
    MemorySource d(disks), f(files);
    int error = 0;
    ASSERT_EQ(build_catalogue(inventory, d, f, error), BuildEnd::built);
    EXPECT_EQ(inventory.first_disk->file_count, 12345);
    EXPECT_STREQ(inventory.first_disk->subdir, "SUB");
    EXPECT_EQ(inventory.first_disk->files->disk, inventory.first_disk);
}

// A source that fails part way: the load reports it instead of keeping
// half a catalogue.
class FailingSource final : public ByteSource {
public:
    // bytes is kept by reference, so the vector must outlive the source, and good must not exceed
    // its size or read would copy past the end.
    FailingSource(const Bytes& bytes, std::size_t good) : bytes_(bytes), good_(good) {}
    long length() override { return static_cast<long>(bytes_.size()); }
    long read(void* buffer, std::size_t count) override {
        // The good bytes are handed out first, the last read of them cut short; the call after
        // that returns -1. With good 0 the first call fails.
        if (pos_ >= good_) return -1;
        const std::size_t n = std::min(count, good_ - pos_);
        std::memcpy(buffer, bytes_.data() + pos_, n);
        pos_ += n;
        return static_cast<long>(n);
    }
    int error() const override { return dos::ERR_CRITICAL; }

private:
    const Bytes& bytes_;
    std::size_t good_;
    std::size_t pos_ = 0;
};

TEST_F(Loader, ReadFailuresAreReportedWithTheirFile) {
    Bytes disks, files;
    for (int d = 1; d <= 3; ++d) add_disk(disks, static_cast<std::uint16_t>(d), " ");
    // 5000 records of 37 bytes make 185000; the file source below fails after 70000, inside record
    // 1892, with many files already read.
    for (int i = 0; i < 5000; ++i) add_file(files, 3, "F       .TXT");
    {
        Inventory inventory;
        MemorySource d(disks);
        FailingSource f(files, 70000);
        int error = 0;
        EXPECT_EQ(build_catalogue(inventory, d, f, error), BuildEnd::file_read_failed);
        EXPECT_EQ(error, dos::ERR_CRITICAL);
    }
    // Now the directory source fails at its first read, and the end code has to name that stream
    // instead.
    Inventory inventory;
    FailingSource d(disks, 0);
    MemorySource f(files);
    int error = 0;
    EXPECT_EQ(build_catalogue(inventory, d, f, error), BuildEnd::disk_read_failed);
}

}  // namespace
}  // namespace talliver
