// The size column of the file reports: an exact count where it fits, else
// K, M, G ... with the unit, so that no report line grows past 80 columns on
// the screen or in its file, whatever the size.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/prompts.h"
#include "format/line_format.h"
#include "reports/by_disk_reports.h"
#include "reports/by_name_report.h"
#include "reports/duplicates_report.h"
#include "reports/name_order.h"
#include "reports/one_disk_file_reports.h"
#include "tests/support/catalogue_builder.h"
#include "tests/support/host_drive.h"
#include "tests/support/report_files.h"
#include "tests/support/scripted_console.h"

namespace talliver {
namespace {

using test::ScriptedConsole;

TEST(SizeColumn, ExactWhereItFitsElseTheSmallestUnitThatDoes) {
    struct Case {
        std::int64_t size;
        int width;
        const char* want;
    };
    const Case cases[] = {
        {0, 7, "      0"},
        {9'999'999, 7, "9999999"},
        {10'000'000, 7, "  9766K"},  // 9765.6K, rounded up
        {1'023'998'976, 7, "999999K"},
        {1'023'998'977, 7, "   977M"},
        {1'024'000'000, 7, "   977M"},
        {2'147'483'647, 7, "  2048M"},
        {999'999, 6, "999999"},
        {1'000'000, 6, "  977K"},
        {102'400'000, 6, "   98M"},
        {2'147'483'647, 6, " 2048M"},
        {4'294'967'296, 7, "  4096M"},
        {1'099'511'627'776, 7, "  1024G"},
        {INT64_MAX, 6, " 8192P"},
        {INT64_MAX, 4, "  8E"},
        {-1, 7, "     -1"},
        {-10'000'000, 7, " -9766K"},
        {INT64_MIN, 7, " -8192P"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " in " << c.width);
        EXPECT_STREQ(size_text(c.size, c.width).text, c.want);
    }
}

// ---- Every report with sizes of ten digits ---------------------------------

constexpr const char* DATE = "01/02/27";
constexpr std::int32_t LARGEST = 2'147'483'647;

// Two disks of one large file each, the same name on both (so the
// duplicates report lists them), in the root and in a subdirectory whose
// name fills its column.
void fill_large_files(Inventory& inventory) {
    DiskEntry* a = test::add_dir(inventory, "CDROM1", " ", 4'294'967'295U, "a full CD");
    test::add_file(inventory, a, "DVD     .ISO", LARGEST, "12/31/99", "11:59p", 33);
    DiskEntry* b =
        test::add_dir(inventory, "CDROM2", "\\A-SUBDIRECTORY-OF-27-CHARS", 0, "another CD");
    test::add_file(inventory, b, "DVD     .ISO", 10'000'000, "12/31/99", "11:59p", 32);
    build_name_order(inventory);
}

struct Report {
    const char* file_name;
    std::function<void(const Inventory&, int code, char report_dir[64], char subdirs)> run;
};

const std::vector<Report>& reports() {
    static const std::vector<Report> all = {
        {"DISKRPT.TLV",
         [](const Inventory& inv, int code, char dir[64], char subdirs) {
             run_by_disk_report(inv, code, dir, REPORT_ALL_BY_DISK, DATE, subdirs);
         }},
        {"SUBRPT.TLV",
         [](const Inventory& inv, int code, char dir[64], char subdirs) {
             run_by_disk_report(inv, code, dir, REPORT_BY_SUBDIR, DATE, subdirs);
         }},
        {"SUMRPT.TLV",
         [](const Inventory& inv, int code, char dir[64], char subdirs) {
             run_by_disk_report(inv, code, dir, REPORT_SUMMARY, DATE, subdirs);
         }},
        {"DUPRPT.TLV", [](const Inventory& inv, int code, char dir[64],
                          char subdirs) { duplicate_files_report(inv, code, dir, DATE, subdirs); }},
        {"FILERPT.TLV", [](const Inventory& inv, int code, char dir[64],
                           char subdirs) { report_files_by_name(inv, code, dir, DATE, subdirs); }},
        {"ONEDISK.TLV",
         [](const Inventory& inv, int code, char dir[64], char subdirs) {
             report_one_disk(inv, code, "CDROM?     ", dir, DATE, subdirs);
         }},
        {"ONEFILE.TLV",
         [](const Inventory& inv, int code, char dir[64], char subdirs) {
             report_one_file(inv, code, "DVD     .ISO", dir, DATE, subdirs);
         }},
    };
    return all;
}

// The by-disk reports pick their output themselves: 'a' takes the file,
// 's' the screen; the other reports are handed the code.
bool picks_its_output(const Report& r) {
    const std::string name = r.file_name;
    return name == "DISKRPT.TLV" || name == "SUBRPT.TLV" || name == "SUMRPT.TLV";
}

TEST(SizeColumn, EveryReportLineFitsIn80ColumnsInTheFileAndOnTheScreen) {
    Inventory inventory;
    fill_large_files(inventory);
    for (const Report& r : reports()) {
        for (const char subdirs : {'D', 'N'}) {
            SCOPED_TRACE(testing::Message() << r.file_name << " " << subdirs);
            {
                ScriptedConsole console;
                test::HostDrive drive{'R'};
                char dir[64] = "R:";
                if (picks_its_output(r)) console.key('a');
                console.key('x');  // the disk-ready prompt
                r.run(inventory, picks_its_output(r) ? 0 : OUTPUT_FILE, dir, subdirs);
                const auto lines = test::read_crlf_lines(drive.host() / r.file_name);
                ASSERT_FALSE(lines.empty());
                bool large_shown = false;
                for (const std::string& line : lines) {
                    EXPECT_LE(line.size(), 80u) << line;
                    if (line.find("11:59p") != std::string::npos) {
                        // The attribute column ends the line, whole.
                        EXPECT_TRUE(line.ends_with("33") || line.ends_with("32")) << line;
                        large_shown |= line.find(" 2048M ") != std::string::npos ||
                                       line.find(" 9766K ") != std::string::npos;
                    }
                }
                if (std::string(r.file_name) != "SUMRPT.TLV") {
                    EXPECT_TRUE(large_shown);
                }
            }
            ScriptedConsole console;
            char dir[64] = "R:";
            if (picks_its_output(r)) console.key('s');
            console.keys({'x', 'x'});  // the end of the report (and a spare)
            r.run(inventory, picks_its_output(r) ? 0 : OUTPUT_SCREEN, dir, subdirs);
            for (int row = 4; row < 22; ++row) {
                const std::string text = console.row(row);
                const auto at = text.find("11:59p");
                if (at == std::string::npos) continue;
                const auto end = text.find_last_not_of(' ');
                EXPECT_TRUE(text.substr(end - 1, 2) == "33" || text.substr(end - 1, 2) == "32")
                    << text;
            }
        }
    }
}

}  // namespace
}  // namespace talliver
