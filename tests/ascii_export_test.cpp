#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "export/ascii_export.h"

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
    struct Case { std::uint16_t attribute; std::int32_t size; const char* want; };
    for (Case c : {Case{0x20, 5, "     5, "}, Case{0x00, 999999, "999999, "},
                   Case{0x27, 1000000, "1000000,'"}}) {
        FileEntry f = file_entry(c.attribute, c.size);
        EXPECT_EQ(export_line(sub, &f, "NNNNNNYNNYNN"), c.want) << c.attribute;
    }
    // An empty description is left out of file lines, comma and all.
    sub.description[0] = '\0';
    FileEntry f = file_entry(0x20, 1);
    EXPECT_EQ(export_line(sub, &f, "YNNNYNNNNNNN"), "WORK       ");
    EXPECT_EQ(export_line(sub, nullptr, "YNNNYNNNNNNN"), "WORK       ,                              ");
}

}  // namespace
}  // namespace talliver
