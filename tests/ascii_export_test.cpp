#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "console/keys.h"
#include "console/layout.h"
#include "console/messages.h"
#include "console/screen.h"
#include "export/ascii_export.h"
#include "platform/host_testing.h"
#include "reports/name_order.h"
#include "shell/critical_error.h"
#include "tests/support/catalogue_builder.h"
#include "tests/support/host_drive.h"
#include "tests/support/processors.h"
#include "tests/support/report_files.h"
#include "tests/support/scripted_console.h"

namespace talliver {
namespace {

DiskEntry dir_entry(const char* subdir) {
    DiskEntry d{};
    std::memcpy(d.disk_name, "WORK       ", 12);
    std::strcpy(d.subdir, subdir);
    std::memcpy(d.date_taken, "03/07/89", 9);
    d.free_space = 362496;
    d.file_count = 3;
    std::memcpy(d.description, "Letters and notes             ", 31);
    d.number = 2;
    return d;
}

FileEntry file_entry(std::uint16_t attribute, std::int32_t size) {
    FileEntry f{};
    std::memcpy(f.file_name, "LETTER  .DOC", 13);
    f.size = size;
    std::memcpy(f.date, " 3/05/89", 9);
    std::memcpy(f.time, " 1:05p", 7);
    f.attribute = attribute;
    f.number = 2;
    return f;
}

TEST(ExportLine, FieldsWidthsAndOmissions) {
    DiskEntry sub = dir_entry("LETTERS");
    DiskEntry root = dir_entry(" ");
    FileEntry f = file_entry(0x21, 1234);
    const char* all = "YYYYYYYYYYYY";
    EXPECT_EQ(export_line(sub, &f, all),
              "WORK       ,03/07/89,    362496,      3,Letters and notes             ,"
              "LETTER  .DOC,  1234, 3/05/89, 1:05p,!,   2,LETTERS");
    // The root's file lines carry eleven fields: no subdirectory name.
    EXPECT_EQ(export_line(root, &f, all),
              "WORK       ,03/07/89,    362496,      3,Letters and notes             ,"
              "LETTER  .DOC,  1234, 3/05/89, 1:05p,!,   2");
    // Directory lines: no file fields; the root's line ends with its blank.
    EXPECT_EQ(export_line(root, nullptr, "YYNNNNNNNNNY"), "WORK       ,03/07/89, ");
    EXPECT_EQ(export_line(sub, nullptr, "YYNNNNNNNNNN"), "WORK       ,03/07/89");
    EXPECT_EQ(export_line(sub, nullptr, "NNNNNNNNNNNN"), "");
}

TEST(ExportLine, SizesWidenAndAttributesStayPrintable) {
    DiskEntry sub = dir_entry("A");
    struct Case {
        std::uint16_t attribute;
        std::int32_t size;
        const char* want;
    };
    for (Case c : {Case{0x20, 5, "     5, "}, Case{0x00, 999999, "999999, "},
                   Case{0x27, 1000000, "1000000,'"}}) {
        FileEntry f = file_entry(c.attribute, c.size);
        EXPECT_EQ(export_line(sub, &f, "NNNNNNYNNYNN"), c.want) << c.attribute;
    }
    // An empty description is left out of file lines, comma and all.
    sub.description[0] = '\0';
    FileEntry f = file_entry(0x20, 1);
    EXPECT_EQ(export_line(sub, &f, "YNNNYNNNNNNN"), "WORK       ");
    EXPECT_EQ(export_line(sub, nullptr, "YNNNYNNNNNNN"),
              "WORK       ,                              ");
}

// A name from a disk image may hold any byte; the catalogue keeps it. In a
// text field of the export a comma (it would shift every later field) and a
// control byte (it would act on the reader's screen or printer) go out as
// "_"; code page 437 letters above 7Fh stay.
TEST(ExportLine, CommasAndControlBytesInTextFieldsGoOutAsUnderscores) {
    struct Case {
        const char* title;
        const char* disk_name;
        const char* file_name;
        const char* subdir;
        const char* want;  // fields 1, 6 and 12
    };
    const Case cases[] = {
        {"commas", "A,B        ", "A,B     .TXT", "DIR,X", "A_B        ,A_B     .TXT,DIR_X"},
        {"an escape sequence", "\033[2J       ", "\033[31m   .TXT", "\033]0;X\007",
         "_[2J       ,_[31m   .TXT,_]0;X_"},
        {"the ends of the control range", "\001DISK\037     ", "\177A\tB    .\r\n\f", "SUB\\\016",
         "_DISK_     ,_A_B    .___,SUB\\_"},
        {"letters above 7Fh", "\216BERALL    ", "CAF\202    .TXT", "R\224SSER\\\341",
         "\216BERALL    ,CAF\202    .TXT,R\224SSER\\\341"},
    };
    for (const Case& c : cases) {
        DiskEntry dir = dir_entry(c.subdir);
        std::strcpy(dir.disk_name, c.disk_name);
        FileEntry f = file_entry(0x20, 1);
        std::strcpy(f.file_name, c.file_name);
        EXPECT_EQ(export_line(dir, &f, "YNNNNYNNNNNY"), c.want) << c.title;
        EXPECT_STREQ(dir.disk_name, c.disk_name) << c.title;
        EXPECT_STREQ(f.file_name, c.file_name) << c.title;
    }
    // A description is typed without either, but a catalogue file may hold them.
    DiskEntry dir = dir_entry(" ");
    std::strcpy(dir.description, "Mail, \033[5mold\033[0m             ");
    EXPECT_EQ(export_line(dir, nullptr, "NNNNYNNNNNNN"), "Mail_ _[5mold_[0m             ");
}

// ---- The offer on leaving ------------------------------------------------------

class OfferExport : public ::testing::Test {
protected:
    void SetUp() override {
        dos::install_critical_error_hook(critical_error_handler);
        critical_error_text.clear();
        open_error_text.clear();
        DiskEntry* root = test::add_dir(inventory, "WORK", " ", 0, "Letters");
        test::add_file(inventory, root, "NOTES   .TXT");
        test::add_file(inventory, root, "LETTER  .DOC");
    }
    // The save question follows on the same screen, so every way out of the
    // offer must leave it blank; a written export leaves where it went on
    // the notice row (written_row).
    void expect_blank_screen(const std::string& written_row = "") {
        for (int row = 0; row < SCREEN_ROWS; ++row) {
            std::string want(80, ' ');
            if (row == WRITTEN_ROW) want.replace(0, written_row.size(), written_row);
            EXPECT_EQ(console.row(row), want) << row;
        }
    }
    test::ScriptedConsole console;
    test::HostDrive drive{'R'};
    Inventory inventory;
    int export_written = 0;
    int name_order_valid = 0;
};

TEST_F(OfferExport, WritesOneLinePerFileInNameOrder) {
    // Y, ESC at the field selection, S at the sort, a key at the drive notice.
    console.keys({'y', KEY_ESC_CODE, 's', 'x'});
    offer_export(inventory, "R:", export_written, name_order_valid);
    EXPECT_EQ(console.keys_left(), 0u);
    EXPECT_EQ(export_written, 1);
    EXPECT_EQ(name_order_valid, 1);
    const auto lines = test::read_crlf_lines(drive.host() / "ASCIIFIL.TLV");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 47), "WORK       ,01/02/03,         0,      2,Letters");
    EXPECT_NE(lines[0].find(",LETTER  .DOC,   100, 3/05/89,12:00a, ,   0"), std::string::npos);
    EXPECT_NE(lines[1].find(",NOTES   .TXT,"), std::string::npos);
    expect_blank_screen("  Written to " + (drive.host() / "ASCIIFIL.TLV").string());
}

TEST_F(OfferExport, ACancelledSortWritesNothingAndLeavesABlankScreen) {
    console.keys({'y', KEY_ESC_CODE, 'c'});
    console.then([&] {
        EXPECT_EQ(console.text(5, 4, 52), "A sort is required for ASCII output files which need");
    });
    console.key('x');
    offer_export(inventory, "R:", export_written, name_order_valid);
    EXPECT_EQ(console.keys_left(), 0u);
    EXPECT_EQ(export_written, 1);
    EXPECT_TRUE(std::filesystem::is_empty(drive.host()));
    expect_blank_screen();
}

TEST_F(OfferExport, QAtADriveNotReadyWritesNothingAndLeavesABlankScreen) {
    dos::unmap_drive('Q');
    console.keys({'y', KEY_ESC_CODE, 's', 'x'});
    console.then([&] {
        EXPECT_EQ(console.text(12, 10, 34), "Disk Q: error Disk drive not ready");
        EXPECT_EQ(console.text(13, 10, 48), "Enter Q to quit trying, another key to try again");
    });
    console.key('q');
    offer_export(inventory, "Q:", export_written, name_order_valid);
    EXPECT_EQ(console.keys_left(), 0u);
    EXPECT_TRUE(critical_error_text.empty());
    expect_blank_screen();
}

// ---- The whole file -------------------------------------------------------------

// The lines of a catalogue too large for one slice, as they go out on one
// processor (written in turn) and on several (written by a second thread):
// each line exactly its export_line, in name order, nothing lost or doubled
// at the slices' edges; with a further field as well, whose lines the
// writer puts together differently.
TEST(ExportLines, ManySlicesGoOutWholeAndInOrderOnOneProcessorAndOnSeveral) {
    Inventory inventory;
    for (int d = 0; d < 60; ++d) {
        const std::string subdir = "\\DIR" + std::to_string(d) + std::string(d % 50, 'X');
        DiskEntry* dir =
            test::add_dir(inventory, d % 2 ? "EVEN" : "ODD", subdir.c_str(), 4096, "Some notes");
        test::add_files(inventory, dir, 300, d);
    }
    ASSERT_TRUE(build_name_order(inventory));
    const char* const selection = "YYYYYYYYYYYY";
    const char* const further = "NNYNNN";
    std::string want_plain, want_further;
    for (const FileEntry* f : inventory.files_by_name) {
        const std::string line = export_line(*f->disk, f, selection);
        want_plain += line + "\n";
        want_further += line + further_fields(inventory, *f->disk, f, further) + "\n";
    }
    ASSERT_GT(want_plain.size(), std::size_t{2} << 20);

    const std::optional<test::ProcessorSets> sets = test::processor_sets();
    ASSERT_TRUE(sets);
    const cpu_set_t& all = sets->all;
    const cpu_set_t& one = sets->one;
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("talliver-export-lines-" + std::to_string(::getpid()) + ".txt");
    for (const bool single : {true, false}) {
        ASSERT_EQ(sched_setaffinity(0, sizeof(single ? one : all), single ? &one : &all), 0);
        for (const char* f : {static_cast<const char*>(nullptr), further}) {
            int error = 0;
            dos::File out =
                dos::create_host_file(path.string(), dos::OpenMode::write_binary, error);
            ASSERT_EQ(error, 0);
            EXPECT_EQ(write_export_lines(inventory, selection, f, out), 0);
            EXPECT_EQ(test::read_bytes(path), f ? want_further : want_plain)
                << (single ? "one processor" : "several") << (f ? ", further field" : "");
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    std::filesystem::remove(path);

    // A full disk is told, however the slices were written.
    for (const bool single : {true, false}) {
        ASSERT_EQ(sched_setaffinity(0, sizeof(single ? one : all), single ? &one : &all), 0);
        int error = 0;
        dos::File out = dos::create_host_file("/dev/full", dos::OpenMode::write_binary, error);
        ASSERT_EQ(error, 0);
        EXPECT_NE(write_export_lines(inventory, selection, out), 0)
            << (single ? "one processor" : "several");
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    critical_error_text.clear();
}

}  // namespace
}  // namespace talliver
