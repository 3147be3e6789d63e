// An image file without any write permission is a write-protected disk, also
// for a user whom the system would let write it (root): its label is not
// changed, the critical error says so, and not a byte of the image moves.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "console/dos_services.h"
#include "console/messages.h"
#include "platform/host_testing.h"
#include "shell/critical_error.h"
#include "tests/support/host_tools.h"
#include "tests/support/temp_tree.h"

namespace talliver {
namespace {

namespace fs = std::filesystem;

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ImageWriteProtect, AReadOnlyImageKeepsItsLabel) {
    if (!test::have_tool("mkfs.fat")) GTEST_SKIP() << "mkfs.fat is needed (dosfstools)";
    test::TempTree tree;
    dos::install_critical_error_hook(critical_error_handler);
    for (bool labelled : {true, false}) {
        const std::string image = tree.at(labelled ? "labelled.img" : "plain.img");
        ASSERT_EQ(test::run_quiet(std::string("mkfs.fat -C ") + (labelled ? "-n OLDNAME " : "") +
                                  test::shell_quoted(image) + " 1440"),
                  0);
        fs::permissions(image,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        const std::string before = bytes_of(image);
        dos::map_drive('A', image);
        critical_error_text.clear();
        const int result = labelled ? dos::rename_volume_label('A', "NEWNAME    ")
                                    : dos::create_volume_label('A', "NEWNAME    ");
        EXPECT_EQ(result, dos::ERR_CRITICAL) << labelled;
        EXPECT_EQ(critical_error_text, "Disk A: error Write protected disk error") << labelled;
        EXPECT_TRUE(bytes_of(image) == before) << labelled;
        critical_error_text.clear();
        dos::unmap_drive('A');
    }
    dos::install_critical_error_hook(nullptr);
}

}  // namespace
}  // namespace talliver
