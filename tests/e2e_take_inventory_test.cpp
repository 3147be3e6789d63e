// The whole road of one disk in a real terminal: a host directory taken as
// drive A:, the program left with the save, and the two stored files read
// back byte for byte against the records the fixture must give.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/e2e_steps.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tmux_session.h"

namespace talliver::test {
namespace {

namespace fs = std::filesystem;

// Returns void because gtest's ASSERT macros leave the enclosing function with a plain return.
void make_file(const fs::path& path, long size, std::time_t mtime) {
    fs::create_directories(path.parent_path());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    // Growing the empty file gives it the wanted size filled with zero bytes; the stored records
    // hold size, date and time but no contents.
    ASSERT_EQ(ftruncate(fd, size), 0);
    ::close(fd);
    // The times are set last, since creating and resizing the file would otherwise leave the
    // current time as its modification time.
    timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A file that can't be opened reads as an empty string, so a save that wrote nothing shows up in
// the size checks.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stored records as the save writes them: one buffer per kind, zeroed
// once and reused, each string copied with its terminator, so bytes after a
// terminator keep what a longer earlier string left there.
class ExpectedRecords {
public:
    // The strings must fit their slots with terminator, as strcpy checks nothing: 12 bytes for the
    // name, 64 for the subdirectory, 9 for the date and 31 for the description. Call order matters
    // too: "DOCS" after "GAMES\SAVES" would leave "\SAVES" behind its terminator.
    void disk(std::uint16_t number, const char* name, const char* subdir, const char* date,
              std::uint32_t free_space, std::int16_t count, const char* description) {
        put16(disk_, 0, number);
        std::strcpy(&disk_[2], name);
        std::strcpy(&disk_[14], subdir);
        std::strcpy(&disk_[78], date);
        put32(disk_, 87, free_space);
        put16(disk_, 91, static_cast<std::uint16_t>(count));
        std::strcpy(&disk_[93], description);
        disks.append(disk_, sizeof disk_);
    }
    // The number is that of the directory's disk record, which ties a file to its directory. The
    // slots with terminator are 13 bytes for the name, 9 for the date and 7 for the time.
    void file(std::uint16_t number, const char* name, std::int32_t size, const char* date,
              const char* time, std::uint16_t attribute) {
        put16(file_, 0, number);
        std::strcpy(&file_[2], name);
        put32(file_, 15, static_cast<std::uint32_t>(size));
        std::strcpy(&file_[19], date);
        std::strcpy(&file_[28], time);
        put16(file_, 35, attribute);
        files.append(file_, sizeof file_);
    }
    std::string disks, files;

private:
    // Low byte first whatever the host's byte order.
    static void put16(char* r, int at, std::uint16_t v) {
        r[at] = static_cast<char>(v & 0xFF);
        r[at + 1] = static_cast<char>(v >> 8);
    }
    // Also low byte first: 1234 is 0x04D2 and gives D2 04 00 00.
    static void put32(char* r, int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) r[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    char disk_[124] = {};
    char file_[37] = {};
};

// Reads bytes 87 to 90 of the first record, so the caller must have checked the size first. The
// cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the higher
// bits.
std::uint32_t stored_free_space(const std::string& disk_inv) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(disk_inv[87 + i])) << (8 * i);
    return v;
}

TEST(EndToEndTakeInventory, ADirectoryTakenAsDriveAIsSavedByteForByte) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    const TempTree tree;
    const fs::path root = tree.path();
    const fs::path home = root / "home", work = root / "work", disk = root / "disk";
    fs::create_directories(home / ".config");
    fs::create_directories(work);
    make_file(disk / "README.TXT", 10, utc(1989, 3, 5, 0, 15));
    make_file(disk / "hello.bat", 3, utc(1999, 12, 31, 23, 59));
    make_file(disk / "DOCS/LETTER.DOC", 1234, utc(2000, 1, 2, 12, 0));
    make_file(disk / "DOCS/NOTES.TXT", 0, utc(1990, 6, 7, 0, 0));
    make_file(disk / "GAMES/CHESS.EXE", 54321, utc(1995, 10, 11, 13, 5));
    make_file(disk / "GAMES/SAVES/GAME1.SAV", 77, utc(2026, 2, 3, 9, 30));
    // A directory without files still gets a disk record, with a count of 0, so number 3 has no
    // file records.
    fs::create_directories(disk / "EMPTY");

    TmuxOptions options;
    options.working_dir = work.string();
    // Settings looked up through these two variables come from the temporary tree, not from the
    // user's own home.
    options.env = {{"HOME", home.string()},
                   {"XDG_CONFIG_HOME", (home / ".config").string()},
                   {"TALLIVER_DRIVE_A", disk.string()}};
    // Monochrome, labels never written, drive A, the catalogue in C: (the
    // working folder), no information screens, no subdirectory names.
    TmuxSession tmux({TALLIVER_BINARY, "B", "N", "A", "C:", "N", "N"}, options);
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for_text("Press a key when ready to proceed", 10s)) << tmux.capture();
    tmux.send_key("x");  // past the title screen
    ASSERT_TRUE(tmux.wait_for_text("start new files", 10s)) << tmux.capture();
    tmux.send_key("x");
    ASSERT_TRUE(tmux.wait_for_text("Add/Update", 10s)) << tmux.capture();
    ASSERT_TRUE(
        take_unlabelled_disk(tmux, "e2e disk", "Fixture, taken whole"));  // the comma is refused
    tmux.send_key("9");
    ASSERT_TRUE(tmux.wait_for_text("into another program - Y or N?", 10s)) << tmux.capture();
    tmux.send_key("n");
    ASSERT_TRUE(tmux.wait_for_text("Save new or updated inventory files, Y/N", 10s))
        << tmux.capture();
    tmux.send_key("y");
    ASSERT_TRUE(tmux.wait_for_text("press a key to proceed.", 10s)) << tmux.capture();
    tmux.send_key("x");
    // The files are read only after the program has gone, when its writing is over.
    auto status = tmux.wait_for_exit(20s);
    ASSERT_TRUE(status.has_value()) << tmux.capture();
    EXPECT_EQ(*status, 0);

    const std::string disk_inv = read_all(work / "DISK-INV.TLV");
    const std::string file_inv = read_all(work / "FILE-INV.TLV");
    // Five directories count, the root among them: 5 x 124 = 620 bytes. The six files give 6 x 37
    // = 222. Stopping here on a wrong size keeps the fixed offsets below within the data.
    ASSERT_EQ(disk_inv.size(), 5u * 124) << "DISK-INV.TLV";
    ASSERT_EQ(file_inv.size(), 6u * 37) << "FILE-INV.TLV";

    // Free space moves with whatever else uses the filesystem; it must be
    // the drive's, within a margin, and every directory carries the same.
    const std::uint32_t free_space = stored_free_space(disk_inv);
    struct statvfs fs_info {};
    ASSERT_EQ(statvfs(disk.c_str(), &fs_info), 0);
    const double host_free =
        static_cast<double>(fs_info.f_bavail) * static_cast<double>(fs_info.f_frsize);
    // The field has 32 bits, so larger free space is expected as 4294967295.
    const double expected_free = host_free > 4294967295.0 ? 4294967295.0 : host_free;
    // The flat million bytes keeps some tolerance when the drive is nearly full and 2% is very
    // little.
    EXPECT_NEAR(static_cast<double>(free_space), expected_free, expected_free * 0.02 + 1e6);

    char date_taken[32];
    std::time_t now = std::time(nullptr);
    std::tm today{};
    gmtime_r(&now, &today);
    std::snprintf(date_taken, sizeof date_taken, "%02d/%02d/%02d", today.tm_mon + 1, today.tm_mday,
                  today.tm_year % 100);
    date_taken[8] = '\0';

    const char* name = "E2E DISK   ";
    // The typed text without its comma has 19 characters; 11 spaces bring it to 30, which with the
    // terminator fills the slot up to byte 123.
    const std::string description = std::string("Fixture taken whole").append(11, ' ');
    ExpectedRecords want;
    // The root's subdirectory is a single space. Counts cover only files directly in a directory,
    // so GAMES has 1 although SAVES below it holds another.
    want.disk(1, name, " ", date_taken, free_space, 2, description.c_str());
    want.disk(2, name, "DOCS", date_taken, free_space, 2, description.c_str());
    want.disk(3, name, "EMPTY", date_taken, free_space, 0, description.c_str());
    want.disk(4, name, "GAMES", date_taken, free_space, 1, description.c_str());
    want.disk(5, name, "GAMES\\SAVES", date_taken, free_space, 1, description.c_str());
    // Names are upper case, padded to eight characters before the dot, and sorted within a
    // directory: HELLO precedes README though it was made later.
    want.file(1, "HELLO   .BAT", 3, "12/31/99", "11:59p", 0x20);
    want.file(1, "README  .TXT", 10, " 3/05/89", " 0:15a", 0x20);
    want.file(2, "LETTER  .DOC", 1234, " 1/02/00", "12:00a", 0x20);
    want.file(2, "NOTES   .TXT", 0, " 6/07/90", "12:00a", 0x20);
    want.file(4, "CHESS   .EXE", 54321, "10/11/95", " 1:05p", 0x20);
    want.file(5, "GAME1   .SAV", 77, " 2/03/26", " 9:30a", 0x20);
    EXPECT_EQ(disk_inv, want.disks);
    EXPECT_EQ(file_inv, want.files);
}

}  // namespace
}  // namespace talliver::test
