#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "console/dos_services.h"
#include "platform/host_testing.h"
#include "settings/config_record.h"
#include "shell/config.h"
#include "tests/support/host_drive.h"
#include "tests/support/scripted_console.h"

namespace talliver {
namespace {

// CONFIG.TLV itself lives in the folder the program starts from (the
// end-to-end runs see it there); here the same file is kept on a drive C:
// of its own.
constexpr const char* CONFIG = "C:\\CONFIG.TLV";

// GoogleTest builds a new fixture object for each test, so no test sees the file of another.
// Blocks within one test do share the drive.
class ConfigFile : public ::testing::Test {
protected:
    // Reads the raw bytes from the folder behind drive C:, going round read_config_file.
    std::string stored() const { return drive_.tree().read("CONFIG.TLV"); }

    test::HostDrive drive_{'C'};
};

Settings sample() {
    Settings s;
    s.display_mode = 'C';
    s.label_option = 'N';
    s.inventory_drive = 'A';
    std::string("B:\\").copy(s.inventory_path, 3);
    s.info_screens = 'N';
    return s;
}

// Lays out the 71 bytes by position: display, label and drive at 0 to 2, the path from 3, the
// information screens at 68 and the subdirectory names at 70. Byte 69 and the unused path bytes
// stay zero. The replacement swaps equal lengths, so the record keeps its size; the path must end
// before byte 68.
std::string record_text(char display, char label, char drive, std::string path, char info,
                        char subdir) {
    std::string r(71, '\0');
    r[0] = display;
    r[1] = label;
    r[2] = drive;
    r.replace(3, path.size(), path);
    r[68] = info;
    r[70] = subdir;
    return r;
}

TEST_F(ConfigFile, MissingFileReadsAsFirstRunAndLeavesTheSettings) {
    Settings s = sample();
    // False tells the caller that no file was found, and the values already in the settings must
    // survive.
    EXPECT_FALSE(read_config_file(CONFIG, s));
    EXPECT_EQ(s.display_mode, 'C');
    EXPECT_STREQ(s.inventory_path, "B:\\");
}

TEST_F(ConfigFile, WrittenByteForByteAndReadBack) {
    // No keys are queued, so a write that stopped to ask something would run out of script.
    test::ScriptedConsole console;
    write_config_file(CONFIG, sample());
    EXPECT_EQ(stored(), record_text('C', 'N', 'A', "B:\\", 'N', 0));

    Settings read;
    ASSERT_TRUE(read_config_file(CONFIG, read));
    EXPECT_EQ(read.display_mode, 'C');
    EXPECT_EQ(read.inventory_drive, 'A');
    EXPECT_STREQ(read.inventory_path, "B:\\");
    EXPECT_EQ(read.info_screens, 'N');
    EXPECT_EQ(read.subdir_names, 0);

    // A longer file from elsewhere is replaced by exactly 71 bytes.
    drive_.tree().write("CONFIG.TLV", std::string(200, 'Z'));
    Settings changed = sample();
    changed.subdir_names = 'D';
    write_config_file(CONFIG, changed);
    EXPECT_EQ(stored(), record_text('C', 'N', 'A', "B:\\", 'N', 'D'));
}

TEST_F(ConfigFile, ShortFileReadsWithZerosForTheMissingBytes) {
    // Seven bytes: one each for display, label and drive, then the four of the path. Everything
    // from byte 7 on counts as zero, which also ends the path string.
    drive_.tree().write("CONFIG.TLV", std::string("BYC") + "D:\\X");
    Settings s;
    ASSERT_TRUE(read_config_file(CONFIG, s));
    EXPECT_EQ(s.display_mode, 'B');
    EXPECT_EQ(s.label_option, 'Y');
    EXPECT_STREQ(s.inventory_path, "D:\\X");
    EXPECT_EQ(s.info_screens, 0);
}

TEST_F(ConfigFile, AFailedOpenIsRetriedOrGivenUp) {
    {
        test::ScriptedConsole console;
        console.type("x");  // try again: the second open succeeds
        // The fault hits only the first open for writing, so a repeated attempt goes through.
        dos::inject_fault(dos::FaultOp::open_write, 1, dos::ERR_ACCESS_DENIED);
        write_config_file(CONFIG, sample());
        EXPECT_EQ(console.keys_left(), 0u);
        EXPECT_EQ(stored(), record_text('C', 'N', 'A', "B:\\", 'N', 0));
    }
    {
        test::ScriptedConsole console;
        console.type("q");
        dos::inject_fault(dos::FaultOp::open_write, 1, dos::ERR_ACCESS_DENIED);
        Settings changed = sample();
        // Changed only so that a write that happened after all would show in byte 0. The
        // comparison below relies on the file left by the block above.
        changed.display_mode = 'B';
        write_config_file(CONFIG, changed);
        EXPECT_EQ(console.keys_left(), 0u);
        // Given up: the settings of the earlier run stay as they were.
        EXPECT_EQ(stored(), record_text('C', 'N', 'A', "B:\\", 'N', 0));
    }
}

// Written beside and renamed over: a full disk or a failed close leaves the
// settings of the earlier run whole, and nothing beside them.
TEST_F(ConfigFile, AWriteThatFailsLeavesTheEarlierFile) {
    {
        test::ScriptedConsole console;
        write_config_file(CONFIG, sample());
    }
    for (dos::FaultOp op : {dos::FaultOp::write, dos::FaultOp::close}) {
        test::ScriptedConsole console;
        dos::inject_fault(op, 1, dos::ERR_NO_SPACE);
        Settings changed = sample();
        changed.display_mode = 'B';
        write_config_file(CONFIG, changed);
        dos::clear_faults();
        EXPECT_EQ(stored(), record_text('C', 'N', 'A', "B:\\", 'N', 0));
        EXPECT_FALSE(std::filesystem::exists(drive_.tree().at("CONFIG.$$$")));
    }
}

}  // namespace
}  // namespace talliver
