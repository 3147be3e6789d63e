// The name a medium without a label is offered under.
#include "inventory/medium_name.h"

#include <gtest/gtest.h>

namespace talliver {
namespace {

TEST(MediumName, FileNameWithoutExtensionUpperCasedRefusedAsUnderscoreCutTo11) {
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"/home/ann/floppies/games2.img", "GAMES2"},
        {"GAMES3.IMG", "GAMES3"},
        {"/media/floppy/", "FLOPPY"},
        {"/dev/sdb1", "SDB1"},
        {"disk.tar.img", "DISK_TAR"},         // only the last extension goes; "." is refused
        {"my disk (1).img", "MY DISK (1)"},   // blanks and brackets stand in a name
        {"a,b;c=d+e[f].img", "A_B_C_D_E_F"},  // refused characters
        {"verylongfilename.img", "VERYLONGFIL"},
        {".hidden", "_HIDDEN"},        // a leading dot is no extension
        {"caf\xc3\xa9.iso", "CAF__"},  // bytes outside the field's set
        {"/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(disk_name_from_medium(c.path), c.name);
    }
}

TEST(MediumName, TheChangerLineNamesTheMediumAndItsPlaceWithinItsRoom) {
    struct Case {
        const char* name;
        int place, count;
        std::size_t width;
        const char* line;
    };
    const Case cases[] = {
        {"GAMES3.IMG", 12, 300, 39, "GAMES3.IMG, 12 of 300"},
        {"Flight Simulator 4 (disk 12 of 30).img", 12, 30, 39,
         "Flight Simula...12 of 30).img, 12 of 30"},
        {"caf\xc3\xa9\t.img", 1, 2, 39, "caf__.img, 1 of 2"},  // printable only
        {"", 0, 300, 39, "Drive empty: all 300 taken"},
        {"GAMES3.IMG", 1, 3, 8, "1 of 3"},  // no room for the name: the place alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = medium_line(c.name, c.place, c.count, c.width);
        EXPECT_EQ(line, c.line);
        EXPECT_LE(line.size(), c.width);
    }
}

}  // namespace
}  // namespace talliver
