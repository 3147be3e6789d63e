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

}  // namespace
}  // namespace talliver
