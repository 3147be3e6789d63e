/*
 * Settles the name a disk is catalogued under, and its description, with scripted keys and a drive
 * A that is a host directory or a floppy image. A label found on the disk gives the name; without
 * one, or after the answer N to the label's name, a name is typed. The third argument of
 * settle_disk_name sets how far it goes: N takes a label without a question and writes none, Y
 * asks about it and tries to write a typed name to the disk. A false return, with ESC in name[0],
 * means that the disk was abandoned.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/dos_services.h"
#include "console/keys.h"
#include "console/messages.h"
#include "console/screen.h"
#include "inventory/disk_naming.h"
#include "platform/host_testing.h"
#include "tests/support/fat_image.h"
#include "tests/support/host_drive.h"
#include "tests/support/scripted_console.h"

namespace talliver {
namespace {

constexpr int ESC = KEY_ESC_CODE;
constexpr int ENTER = KEY_ENTER_CODE;

// Takes exactly eleven characters, padding included, and does not depend on the terminator, which
// the tests check separately at index 11.
std::string name_of(const char name[12]) {
    return std::string(name, 11);
}

// Drive A starts as a host directory without a label, so a test is led to the typed name unless it
// maps an image first.
class DiskNaming : public ::testing::Test {
protected:
    test::HostDrive drive{'A', test::Criticals::shown};
    test::ScriptedConsole console;
    char drive_spec[64] = "A:\\*.*";
};

TEST_F(DiskNaming, UnlabelledDiskAsksForANameInUpperCase) {
    console.type("my disk").key(ENTER);
    char name[12];
    ASSERT_TRUE(settle_disk_name(name, drive_spec, 'N'));
    EXPECT_EQ(name_of(name), "MY DISK    ");
    EXPECT_EQ(name[11], '\0');
    EXPECT_EQ(console.text(4, 50, 11), "MY DISK    ");
    EXPECT_EQ(console.attr(4, 50), scheme.accent);
    for (int row = 16; row <= 18; ++row) EXPECT_EQ(console.text(row, 35, 38), std::string(38, ' '));
    EXPECT_EQ(console.text(13, 50, 11), std::string(11, ' '));
    // Option N never writes a label.
    char label[12];
    read_volume_label(drive_spec, label);
    // A missing label is reported as twelve zero bytes, not as blanks.
    EXPECT_EQ(std::string(label, 12), std::string(12, '\0'));
}

TEST_F(DiskNaming, TheNoLabelBoxStandsWhileTheNameIsTyped) {
    char name[12];
    EXPECT_THROW(settle_disk_name(name, drive_spec, 'N'), test::ScriptExhausted);
    EXPECT_EQ(console.text(16, 35, 38), "  No disk volume label (name) found   ");
    EXPECT_EQ(console.text(17, 35, 38), "Always use the same name for this disk");
    EXPECT_EQ(console.text(18, 35, 38), "     Enter disk name for inventory    ");
    EXPECT_EQ(console.text(13, 50, 11), "___________");
    EXPECT_EQ(console.cursor_row(), 13);
    EXPECT_EQ(console.cursor_col(), 50);
}

TEST_F(DiskNaming, EnterAloneGivesElevenBlanksAndRefusedCharactersOnlyRing) {
    // Fourteen characters ring fourteen times and leave the field empty.
    const std::string refused = ",./:?*+=;[\\]\"~";
    console.type(refused).key(ENTER);
    char name[12];
    // A name of blanks is accepted; ENTER alone does not abandon the disk.
    ASSERT_TRUE(settle_disk_name(name, drive_spec, 'N'));
    EXPECT_EQ(name_of(name), std::string(11, ' '));
    EXPECT_EQ(console.bells(), static_cast<int>(refused.size()));
}

TEST_F(DiskNaming, EscapeAbandonsTheUnlabelledDisk) {
    console.type("AB").key(ESC);
    char name[12];
    EXPECT_FALSE(settle_disk_name(name, drive_spec, 'Y'));
    EXPECT_EQ(name[0], ESC);
    EXPECT_EQ(console.text(4, 50, 11), std::string(11, ' '));
    EXPECT_TRUE(critical_error_text.empty());  // no label write was tried
}

TEST_F(DiskNaming, AFailedLabelCreateIsShownAndTheTypedNameStands) {
    // A directory drive cannot take a label.
    console.type("WORK").key(ENTER);
    char name[12];
    // Option Y tries to write WORK as the label. The failure brings up a notice, and the script
    // ends while that waits for a key.
    EXPECT_THROW(settle_disk_name(name, drive_spec, 'Y'), test::ScriptExhausted);
    EXPECT_EQ(console.text(17, 44, 29), "   Volume label not updated  ");
    EXPECT_EQ(console.text(18, 44, 29), "   Press a key to continue   ");
    EXPECT_EQ(console.attr(17, 44), scheme.error);
    std::string critical = critical_error_text;
    EXPECT_EQ(console.text(21, 2, static_cast<int>(critical.size())), critical);

    // The exception cut the first call short while the error text was still set, so the test
    // clears it; the second call has to clear its own.
    critical_error_text.clear();
    console.type("WORK").key(ENTER).key('x');
    ASSERT_TRUE(settle_disk_name(name, drive_spec, 'Y'));
    EXPECT_EQ(name_of(name), "WORK       ");
    EXPECT_EQ(console.text(17, 44, 29), std::string(29, ' '));
    EXPECT_EQ(console.text(18, 44, 29), std::string(29, ' '));
    EXPECT_EQ(console.text(21, 2, 40), std::string(40, ' '));
    EXPECT_TRUE(critical_error_text.empty());
    EXPECT_EQ(console.text(4, 50, 11), "WORK       ");
}

TEST_F(DiskNaming, ACriticalErrorInTheLabelSearchIsShownBeforeTheNameIsAsked) {
    dos::unmap_drive('A');
    char name[12];
    EXPECT_THROW(settle_disk_name(name, drive_spec, 'N'), test::ScriptExhausted);
    EXPECT_EQ(console.text(21, 2, 34), "Disk A: error Disk drive not ready");
    EXPECT_EQ(console.text(22, 2, 23), "Press a key to continue");
    EXPECT_EQ(console.attr(21, 2), scheme.error);
    EXPECT_EQ(console.text(18, 35, 38), std::string(38, ' '));  // not asked yet

    critical_error_text.clear();
    // The blank closes the error notice, then the disk is treated as unlabelled and its name is
    // asked for.
    console.key(' ').type("X").key(ENTER);
    ASSERT_TRUE(settle_disk_name(name, drive_spec, 'N'));
    EXPECT_EQ(name_of(name), "X          ");
    EXPECT_EQ(console.text(21, 2, 34), std::string(34, ' '));
    EXPECT_EQ(console.text(22, 2, 23), std::string(23, ' '));
    EXPECT_TRUE(critical_error_text.empty());
}

// Unlike in the name field, ESC here drops the text and keeps asking. The 12 characters left
// without the comma are padded to 30, which with the terminator fill the 31-byte buffer.
TEST_F(DiskNaming, DescriptionKeepsLowerCaseAndEscapeStartsItAgain) {
    console.type("old text").key(ESC).type("My disk, 1989").key(ENTER);
    char description[31];
    ask_disk_description(description);
    EXPECT_EQ(std::string(description), "My disk 1989" + std::string(18, ' '));
    EXPECT_EQ(console.bells(), 1);  // the comma
    EXPECT_EQ(console.text(17, 41, 32), std::string(32, ' '));
    EXPECT_EQ(console.text(18, 41, 32), std::string(32, ' '));
}

}  // namespace
}  // namespace talliver

namespace talliver {
namespace {

// A label is taken as it stands, lower case included; only the characters a
// disk-name field refuses (and that would make the disk impossible to name
// for Delete) are taken as "_". The label itself is not touched.
TEST_F(DiskNaming, ALabelKeepsItsCaseAndItsUntypeableCharactersBecomeUnderscores) {
    struct Case {
        const char* label;
        const char* name;
    };
    // Characters are replaced one for one, so the length holds: the ten of A,B"C?*+=; become
    // A_B_C_____ and one blank pads the field to eleven.
    const Case cases[] = {
        {"backup", "backup     "},      {"MY.DISK", "MY_DISK    "},
        {"A,B\"C?*+=;", "A_B_C_____ "}, {"x~y[1]/:\\", "x_y_1____  "},
        {"ok!#$%&'()", "ok!#$%&'() "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string image = drive.tree().at("label.img");
        test::write_floppy_image(image, c.label, {});
        dos::map_drive('A', image);
        char name[12];
        ASSERT_TRUE(settle_disk_name(name, drive_spec, 'N'));
        EXPECT_EQ(name_of(name), c.name);
        EXPECT_EQ(name[11], '\0');
        EXPECT_EQ(console.text(4, 50, 11), c.name);
        // There is no room for a terminator here, so the comparison covers just the label's own
        // length.
        char raw[11];
        ASSERT_EQ(dos::find_volume_label('A', raw), dos::ERR_NONE);
        EXPECT_EQ(std::string(raw, std::strlen(c.label)), c.label);
    }
}

// A disk that carries the label MyDisk: a floppy image as drive A.
class LabelledDisk : public DiskNaming {
protected:
    // The image takes the place of the directory as drive A before each test. The error text is a
    // global that outlives a test, so anything left in it is cleared here.
    void SetUp() override {
        std::string image = drive.tree().at("floppy.img");
        test::write_floppy_image(image, "MyDisk", {});
        dos::map_drive('A', image);
        critical_error_text.clear();
    }
};

TEST_F(LabelledDisk, OptionNTakesTheLabelWithoutAQuestion) {
    char name[12];
    // No key is scripted, so a question of any kind would throw.
    ASSERT_TRUE(settle_disk_name(name, drive_spec, 'N'));
    EXPECT_EQ(name_of(name), "MyDisk     ");
    EXPECT_EQ(console.text(4, 50, 11), "MyDisk     ");
    EXPECT_EQ(console.text(17, 41, 32), std::string(32, ' '));
    EXPECT_EQ(console.keys_left(), 0u);
}

TEST_F(LabelledDisk, YesKeepsTheLabelAfterTheQuestion) {
    // The x rings and the question goes on waiting; y then takes the label with its lower case
    // kept.
    console.keys({'x', 'y'});
    char name[12];
    ASSERT_TRUE(settle_disk_name(name, drive_spec, 'Y'));
    EXPECT_EQ(name_of(name), "MyDisk     ");
    EXPECT_EQ(console.bells(), 1);
    EXPECT_EQ(console.text(17, 41, 32), " Is DISK name above OK, Y or N? ");
    EXPECT_EQ(console.text(18, 41, 32), " (disk name is used in sorting) ");
    EXPECT_EQ(console.attr(17, 41), scheme.box_confirm);
}

TEST_F(LabelledDisk, NoAsksANewNameInRenameModeAndRenamesTheLabel) {
    console.key('n');
    char name[12];
    EXPECT_THROW(settle_disk_name(name, drive_spec, 'Y'), test::ScriptExhausted);
    EXPECT_EQ(console.text(16, 35, 38), std::string(38, ' '));  // rename mode: no top line
    EXPECT_EQ(console.text(17, 35, 38), "Always use the same name for this disk");

    // The first call stopped before a name was typed, so the old label still stands and n has to
    // be answered again. The typed name is put in upper case both in the result and on the disk.
    console.key('n').type("new").key(ENTER);
    ASSERT_TRUE(settle_disk_name(name, drive_spec, 'Y'));
    EXPECT_EQ(name_of(name), "NEW        ");
    EXPECT_EQ(console.text(4, 50, 11), "NEW        ");
    char label[12];
    read_volume_label(drive_spec, label);
    EXPECT_EQ(name_of(label), "NEW        ");
}

TEST_F(LabelledDisk, OptionNNeverWritesTheLabel) {
    char name[12];
    ASSERT_TRUE(settle_disk_name(name, drive_spec, 'N'));
    char label[12];
    read_volume_label(drive_spec, label);
    EXPECT_EQ(name_of(label), "MyDisk     ");
}

TEST_F(LabelledDisk, EscapeInTheNewNameAbandonsTheDisk) {
    console.key('N').type("NEW").key(ESC);
    char name[12];
    EXPECT_FALSE(settle_disk_name(name, drive_spec, 'Y'));
    EXPECT_EQ(name[0], ESC);
    // The label's name went to row 4 before the question and stays there after the escape, unlike
    // on an unlabelled disk, where the row is still blank.
    EXPECT_EQ(console.text(4, 50, 11), "MyDisk     ");
    char label[12];
    read_volume_label(drive_spec, label);
    EXPECT_EQ(name_of(label), "MyDisk     ");
}

}  // namespace
}  // namespace talliver
