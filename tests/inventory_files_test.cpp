#include <gtest/gtest.h>

#include <cstring>

#include "console/dos_services.h"
#include "console/keys.h"
#include "platform/host_testing.h"
#include "store/inventory_files.h"
#include "store/inventory_records.h"
#include "tests/support/scripted_console.h"
#include "tests/support/store_catalogue.h"
#include "tests/support/store_files.h"

namespace talliver {
namespace {

using Bytes = std::vector<unsigned char>;
using Lines = std::vector<std::string>;
using dos::FaultOp;

constexpr const char* FILE_INV = "C:\\INV\\FILE-INV.TLV";
constexpr const char* DISK_INV = "C:\\INV\\DISK-INV.TLV";
constexpr int ESC = KEY_ESC_CODE;

// The pair as the writer lays it out: one reused buffer of each kind.
std::pair<Bytes, Bytes> expected_pair(const Inventory& inventory) {
    Bytes disks, files;
    DiskInvRecord disk{};
    FileInvRecord file{};
    for (const DiskEntry* d = inventory.first_disk; d; d = d->next) {
        encode_disk_record(*d, disk);
        const auto* b = reinterpret_cast<const unsigned char*>(&disk);
        disks.insert(disks.end(), b, b + sizeof disk);
        for (const FileEntry* f = d->files; f; f = f->next) {
            encode_file_record(*f, file);
            const auto* fb = reinterpret_cast<const unsigned char*>(&file);
            files.insert(files.end(), fb, fb + sizeof file);
        }
    }
    return {files, disks};
}

class InventoryFiles : public ::testing::Test {
protected:
    void SetUp() override {
        test::add_directories(old_catalogue, {{"ALPHA", " ", {"A1      .TXT", "A2      .TXT"}},
                                              {"BETA", " ", {}},
                                              {"BETA", "SUB\\DEEPER", {"B1      .DOC"}}});
        renumber(old_catalogue);
        test::add_directories(new_catalogue, {{"ALPHA", " ", {"A1      .TXT"}},
                                              {"GAMMA", " ", {"G1      .EXE", "G2      .EXE"}}});
        renumber(new_catalogue);
    }

    // Saves with Y and the drive already confirmed, then any extra keys.
    Flow save(Inventory& inventory, std::initializer_list<int> extra = {}) {
        test::ScriptedConsole console;
        console.key('Y').keys(extra);
        Flow flow = save_inventory(inventory, FILE_INV, 1, DISK_INV);
        EXPECT_EQ(console.keys_left(), 0u);
        return flow;
    }
    Lines load(Flow want = Flow::go_on) {
        test::ScriptedConsole console;
        Inventory inventory;
        int menu_choice = 0;
        EXPECT_EQ(load_inventory(inventory, FILE_INV, DISK_INV, menu_choice), want);
        EXPECT_EQ(menu_choice, 0);
        return test::describe(inventory);
    }
    void store_old() {
        ASSERT_EQ(save(old_catalogue), Flow::go_on);
        ASSERT_EQ(load(), test::describe(old_catalogue));
    }
    Lines leftovers() const {
        Lines names = drive.names("INV");
        Lines extra;
        for (const std::string& n : names)
            if (n != "FILE-INV.TLV" && n != "DISK-INV.TLV") extra.push_back(n);
        return extra;
    }

    test::MappedDrive drive;
    Inventory old_catalogue;
    Inventory new_catalogue;
};

TEST_F(InventoryFiles, SaveWritesBothFilesByteForByteAndLoadGivesThemBack) {
    // The directory does not exist yet: the save makes it.
    ASSERT_EQ(save(old_catalogue), Flow::go_on);
    auto [files, disks] = expected_pair(old_catalogue);
    EXPECT_EQ(drive.bytes("INV/FILE-INV.TLV"), files);
    EXPECT_EQ(drive.bytes("INV/DISK-INV.TLV"), disks);
    EXPECT_EQ(files.size(), 3 * 37u);
    EXPECT_EQ(disks.size(), 3 * 124u);
    EXPECT_EQ(leftovers(), Lines{});

    EXPECT_EQ(load(), test::describe(old_catalogue));
    // Saving the loaded pair again gives the same bytes.
    Inventory loaded;
    int menu_choice = 0;
    {
        test::ScriptedConsole console;
        ASSERT_EQ(load_inventory(loaded, FILE_INV, DISK_INV, menu_choice), Flow::go_on);
    }
    ASSERT_EQ(save(loaded), Flow::go_on);
    EXPECT_EQ(drive.bytes("INV/FILE-INV.TLV"), files);
    EXPECT_EQ(drive.bytes("INV/DISK-INV.TLV"), disks);
}

TEST_F(InventoryFiles, SaveQuestionTakesOnlyYNOrEscAndAsksForTheDriveWhenNotConfirmed) {
    for (int answer : {'n', 'N', ESC}) {
        test::ScriptedConsole console;
        console.keys({'x', 13, answer});
        EXPECT_EQ(save_inventory(old_catalogue, FILE_INV, 0, DISK_INV), Flow::go_on);
        EXPECT_EQ(console.text(4, 24, 40), "Save new or updated inventory files, Y/N");
        EXPECT_EQ(console.attr(4, 24), scheme.box_prompt);
        EXPECT_EQ(console.bells(), 0);
        EXPECT_FALSE(drive.exists("INV"));
    }
    test::ScriptedConsole console;
    console.key('y');
    EXPECT_THROW(save_inventory(old_catalogue, FILE_INV, 0, DISK_INV), test::ScriptExhausted);
    EXPECT_EQ(console.text(12, 24, 33), "Be sure the disk drive is ready  ");
    EXPECT_EQ(console.text(13, 24, 34), "(drive C:) for the inventory     ");
    EXPECT_EQ(console.text(14, 24, 33), "files and press a key to proceed.");
    EXPECT_FALSE(drive.exists("INV/FILE-INV.TLV"));

    test::ScriptedConsole second;
    second.keys({'Y', ESC});  // any key continues, ESC too
    EXPECT_EQ(save_inventory(old_catalogue, FILE_INV, 0, DISK_INV), Flow::go_on);
    EXPECT_EQ(load(), test::describe(old_catalogue));
}

TEST_F(InventoryFiles, NoFileInvOffersNewFilesOrQuit) {
    {
        test::ScriptedConsole console;
        console.key('x');
        Inventory inventory;
        int menu_choice = 0;
        EXPECT_EQ(load_inventory(inventory, FILE_INV, DISK_INV, menu_choice), Flow::go_on);
        EXPECT_EQ(menu_choice, 5);
        EXPECT_TRUE(inventory.empty());
    }
    test::ScriptedConsole console;
    console.key('q');
    Inventory inventory;
    int menu_choice = 0;
    EXPECT_EQ(load_inventory(inventory, FILE_INV, DISK_INV, menu_choice), Flow::end_program);
    EXPECT_EQ(console.text(13, 2, 55), "Enter Q to Quit or press another key to start new files");
    EXPECT_EQ(console.attr(13, 2), scheme.error);
    EXPECT_EQ(menu_choice, 0);
}

TEST_F(InventoryFiles, EmptyFilesLoadAsAnEmptyCatalogueWithoutAPrompt) {
    drive.write("INV/FILE-INV.TLV", {});
    drive.write("INV/DISK-INV.TLV", {});
    EXPECT_EQ(load(), Lines{});
}

TEST_F(InventoryFiles, MissingDiskInvStopsWithTheMissingFileScreen) {
    drive.write("INV/FILE-INV.TLV", Bytes(37, 0));
    test::ScriptedConsole console;
    console.key('k');
    Inventory inventory;
    int menu_choice = 0;
    EXPECT_EQ(load_inventory(inventory, FILE_INV, DISK_INV, menu_choice), Flow::end_program);
    EXPECT_EQ(console.keys_left(), 0u);
    // Seen before the last key: run it again without one.
    test::ScriptedConsole peek;
    EXPECT_THROW(load_inventory(inventory, FILE_INV, DISK_INV, menu_choice), test::ScriptExhausted);
    EXPECT_EQ(peek.text(1, 5, 45), "C:\\INV\\DISK-INV.TLV: No such file or directory");
    EXPECT_EQ(peek.attr(1, 5), scheme.error);
    EXPECT_EQ(peek.text(12, 2, 75),
              "There is a problem:  You have file talliver.inv but not file talliver.dsk.");
    EXPECT_EQ(peek.text(18, 2, 76),
              "If file talliver.inv is present, then file talliver.inv must also be present");
    EXPECT_EQ(peek.text(20, 2, 17), "on the same path.");
    EXPECT_EQ(peek.text(23, 30, 19), "PROGRAM TERMINATING");
    EXPECT_EQ(peek.attr(23, 30), scheme.error);
    EXPECT_EQ(drive.bytes("INV/FILE-INV.TLV"), Bytes(37, 0));
}

TEST_F(InventoryFiles, DriveNotReadyAtLoadAsksToRetryOrQuit) {
    dos::unmap_drive('C');
    test::ScriptedConsole console;
    console.keys({'x', 'Q'});
    Inventory inventory;
    int menu_choice = 0;
    EXPECT_EQ(load_inventory(inventory, FILE_INV, DISK_INV, menu_choice), Flow::end_program);
    EXPECT_EQ(console.text(2, 5, 28), "Disk C: error Disk drive not");
    EXPECT_EQ(console.text(3, 5, 49), "Enter Q to Quit or press another key to try again");
    EXPECT_EQ(console.attr(3, 5), scheme.error);
    EXPECT_TRUE(critical_error_text.empty());
    EXPECT_EQ(console.keys_left(), 0u);
}

}  // namespace
}  // namespace talliver
