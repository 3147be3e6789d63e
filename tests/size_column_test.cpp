// The size column of the file reports: the exact count wherever the line
// still fits in 80 columns, widening its field as printf does; else K, M,
// G ... with the unit, in the column and what the line has left, so that no
// report line grows past 80 columns on the screen or in its file, whatever
// the size.

#include <gtest/gtest.h>

#include <array>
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
        int line;  // the line's length with the size at its width
        const char* want;
    };
    constexpr int FULL = PAGE_COLUMNS;  // a line with no room left
    const Case cases[] = {
        {0, 7, FULL, "      0"},
        {9'999'999, 7, FULL, "9999999"},
        {10'000'000, 7, FULL, "  9766K"},  // 9765.6K, rounded up
        {1'023'998'976, 7, FULL, "999999K"},
        {1'023'998'977, 7, FULL, "   977M"},
        {1'024'000'000, 7, FULL, "   977M"},
        {2'147'483'647, 7, FULL, "  2048M"},
        {999'999, 6, FULL, "999999"},
        {1'000'000, 6, FULL, "  977K"},
        {102'400'000, 6, FULL, "   98M"},
        {2'147'483'647, 6, FULL, " 2048M"},
        {4'294'967'296, 7, FULL, "  4096M"},
        {1'099'511'627'776, 7, FULL, "  1024G"},
        {INT64_MAX, 6, FULL, " 8192P"},
        {INT64_MAX, 4, FULL, "  8E"},
        {-1, 7, FULL, "     -1"},
        {-10'000'000, 7, FULL, " -9766K"},
        {INT64_MIN, 7, FULL, " -8192P"},
        // A line with room left widens the field as printf does, up to the
        // 80th column; past it the unit form takes that room as well.
        {10'000'000, 7, 79, "10000000"},
        {99'999'999, 7, 79, "99999999"},
        {100'000'000, 7, 79, " 97657K"},
        {2'147'483'647, 7, 79, "2097152K"},
        {9'999'999'999, 7, 79, "9765625K"},
        {102'400'000'000, 7, 79, " 97657M"},
        {INT64_MAX, 7, 79, "8388608T"},
        {-10'000'000, 7, 79, " -9766K"},
        {1'000'000, 6, 78, "1000000"},
        {99'999'999, 6, 78, "99999999"},
        {2'147'483'647, 6, 78, "2097152K"},
        {1'000'000, 6, 66, "1000000"},
        {2'147'483'647, 7, 67, "2147483647"},
        {INT64_MAX, 7, 68, "9223372036854775807"},
        {INT64_MAX, 6, 67, "9223372036854775807"},
        {INT64_MIN, 7, 67, "-9223372036854775808"},
        {INT64_MIN, 6, 67, "-9007199254740992K"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " in " << c.width << " of " << c.line);
        EXPECT_STREQ(size_text(c.size, c.width, c.line).text, c.want);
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
    ASSERT_TRUE(build_name_order(inventory));
}

// What each report shows of LARGEST (attribute 33) and of 10,000,000
// (attribute 32), with subdirectory names and without: the exact count
// wherever the line then fits in 80 columns.
using Shown = std::array<const char*, 2>;
constexpr Shown EXACT = {"2147483647", "10000000"};
constexpr Shown IN_ROOM_LEFT = {"2097152K", "10000000"};  // lines of 78 and 79 columns
constexpr Shown NONE = {nullptr, nullptr};

struct Report {
    const char* file_name;
    std::function<void(const Inventory&, int code, char report_dir[64], char subdirs)> run;
    Shown with_subdirs;
    Shown without;
};

const std::vector<Report>& reports() {
    static const std::vector<Report> all = {
        {"DISKRPT.TLV",
         [](const Inventory& inv, int code, char dir[64], char subdirs) {
             run_by_disk_report(inv, code, dir, REPORT_ALL_BY_DISK, DATE, subdirs);
         },
         IN_ROOM_LEFT, EXACT},
        {"SUBRPT.TLV",
         [](const Inventory& inv, int code, char dir[64], char subdirs) {
             run_by_disk_report(inv, code, dir, REPORT_BY_SUBDIR, DATE, subdirs);
         },
         EXACT, EXACT},
        {"SUMRPT.TLV",
         [](const Inventory& inv, int code, char dir[64], char subdirs) {
             run_by_disk_report(inv, code, dir, REPORT_SUMMARY, DATE, subdirs);
         },
         NONE, NONE},
        {"DUPRPT.TLV",
         [](const Inventory& inv, int code, char dir[64], char subdirs) {
             duplicate_files_report(inv, code, dir, DATE, subdirs);
         },
         IN_ROOM_LEFT, EXACT},
        // Its line with subdirectory names is 80 columns with the size at 7.
        {"FILERPT.TLV",
         [](const Inventory& inv, int code, char dir[64], char subdirs) {
             report_files_by_name(inv, code, dir, DATE, subdirs);
         },
         Shown{"2048M", "9766K"}, EXACT},
        {"ONEDISK.TLV",
         [](const Inventory& inv, int code, char dir[64], char subdirs) {
             report_one_disk(inv, code, "CDROM?     ", dir, DATE, subdirs);
         },
         IN_ROOM_LEFT, EXACT},
        {"ONEFILE.TLV",
         [](const Inventory& inv, int code, char dir[64], char subdirs) {
             report_one_file(inv, code, "DVD     .ISO", dir, DATE, subdirs);
         },
         IN_ROOM_LEFT, EXACT},
    };
    return all;
}

// The by-disk reports pick their output themselves: 'a' takes the file,
// 's' the screen; the other reports are handed the code.
bool picks_its_output(const Report& r) {
    const std::string name = r.file_name;
    return name == "DISKRPT.TLV" || name == "SUBRPT.TLV" || name == "SUMRPT.TLV";
}

// A file line of the two large files, on the screen or in the file: the
// attribute column ends it, whole, and its size is shown as expected.
// Counts it in shown.
void check_file_line(const std::string& line, const Shown& want, int& shown) {
    const auto end = line.find_last_not_of(' ');
    ASSERT_NE(end, std::string::npos);
    ASSERT_GE(end, 1u);
    const std::string attribute = line.substr(end - 1, 2);
    ASSERT_TRUE(attribute == "33" || attribute == "32") << line;
    const char* size = want[attribute == "33" ? 0 : 1];
    ASSERT_NE(size, nullptr) << line;
    EXPECT_NE(line.find(std::string(" ") + size + " "), std::string::npos) << size << "\n" << line;
    ++shown;
}

TEST(SizeColumn, EveryReportLineFitsIn80ColumnsInTheFileAndOnTheScreen) {
    Inventory inventory;
    fill_large_files(inventory);
    for (const Report& r : reports()) {
        for (const char subdirs : {'D', 'N'}) {
            SCOPED_TRACE(testing::Message() << r.file_name << " " << subdirs);
            const Shown& want = subdirs == 'D' ? r.with_subdirs : r.without;
            const int large_lines = want[0] ? 2 : 0;
            {
                ScriptedConsole console;
                test::HostDrive drive{'R'};
                char dir[64] = "R:";
                if (picks_its_output(r)) console.key('a');
                console.key('x');  // the disk-ready prompt
                r.run(inventory, picks_its_output(r) ? 0 : OUTPUT_FILE, dir, subdirs);
                const auto lines = test::read_crlf_lines(drive.host() / r.file_name);
                ASSERT_FALSE(lines.empty());
                int shown = 0;
                for (const std::string& line : lines) {
                    EXPECT_LE(line.size(), 80u) << line;
                    if (line.find("11:59p") != std::string::npos)
                        check_file_line(line, want, shown);
                }
                EXPECT_EQ(shown, large_lines);
            }
            ScriptedConsole console;
            char dir[64] = "R:";
            if (picks_its_output(r)) console.key('s');
            console.keys({'x', 'x'});  // the end of the report (and a spare)
            r.run(inventory, picks_its_output(r) ? 0 : OUTPUT_SCREEN, dir, subdirs);
            int shown = 0;
            for (int row = 4; row < 22; ++row) {
                const std::string text = console.row(row);
                if (text.find("11:59p") != std::string::npos) check_file_line(text, want, shown);
            }
            EXPECT_EQ(shown, large_lines);
        }
    }
}

}  // namespace
}  // namespace talliver
