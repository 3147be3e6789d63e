// The manual page: groff finds nothing to warn about, man renders it with
// its sections, and it names every command and option --help names.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "tests/support/host_tools.h"

namespace talliver::test {
namespace {

TEST(ManualPage, RendersWithoutWarningsAndNamesEveryOption) {
    if (!have_tool("groff") || !have_tool("man")) GTEST_SKIP() << "groff-base, man-db";
    const std::string page = shell_quoted(TALLIVER_MANUAL_PAGE);
    // Warnings go to standard error, which is all this keeps.
    EXPECT_EQ(run_output("groff -ww -z -man " + page + " 2>&1"), "");
    EXPECT_EQ(run_quiet("groff -ww -z -man " + page), 0);

    const std::string shown = run_output("MANWIDTH=80 man -l " + page + " 2>&1");
    for (const char* text : {"NAME",
                             "SYNOPSIS",
                             "THE FULL-SCREEN PROGRAM",
                             "COMMANDS",
                             "DRIVES",
                             "PRINTER",
                             "ENVIRONMENT",
                             "FILES",
                             "EXIT STATUS",
                             "EXAMPLES",
                             "--add",
                             "--description",
                             "--archives",
                             "TALLIVER_ARCHIVES",
                             "FILE_ID.DIZ",
                             "--report",
                             "--output",
                             "--dos",
                             "--subdirs",
                             "--no-subdirs",
                             "--export",
                             "--fields",
                             "--delete",
                             "--inventory",
                             "TALLIVER_DRIVE_A",
                             "TALLIVER_PRINTER",
                             "TALLIVER_MEMORY",
                             "XDG_CONFIG_HOME",
                             "NO_COLOR",
                             "TALLIVER_HOME"})
        EXPECT_NE(shown.find(text), std::string::npos) << text;

    // Every option --help names has its place in the page.
    const std::string help = run_output(shell_quoted(TALLIVER_BINARY) + " --help");
    for (std::size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
        std::size_t end = at + 2;
        while (end < help.size() &&
               (std::isalnum(static_cast<unsigned char>(help[end])) || help[end] == '-'))
            ++end;
        const std::string option = help.substr(at, end - at);
        if (option.size() > 2) {
            EXPECT_NE(shown.find(option), std::string::npos) << option;
        }
    }
}

}  // namespace
}  // namespace talliver::test
