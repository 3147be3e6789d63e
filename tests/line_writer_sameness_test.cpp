// The hand-written line writers against the printf formats they replaced,
// transcribed here as they stood, on generated records: every field at every
// width it can have, control bytes, commas, negative and huge numbers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "console/control_bytes.h"
#include "export/ascii_export.h"
#include "format/line_format.h"

namespace talliver {
namespace {

// ---- the old steps ----------------------------------------------------------

// The export's snprintf per field, text fields shown with commas and
// control bytes as "_".
void old_append(std::string& line, const char* format, auto... values) {
    char field[96];
    int n = std::snprintf(field, sizeof field, format, values...);
    if (n > 0) line.append(field, static_cast<std::size_t>(std::min<int>(n, sizeof field - 1)));
}

void old_append_text(std::string& line, const char* format, const char* text) {
    char shown[80];
    std::size_t n = 0;
    for (; text[n] != '\0' && n < sizeof shown - 1; ++n)
        shown[n] = text[n] == ',' || text[n] == '"' ? '_' : control_byte_marked(text[n]);
    shown[n] = '\0';
    old_append(line, format, shown);
}

std::string old_export_line(const DiskEntry& dir, const FileEntry* file, const char* selection) {
    std::string line;
    auto on = [&](int field) { return selection[field - 1] == 'Y'; };
    if (on(1)) old_append_text(line, "%11s,", dir.disk_name);
    if (on(2)) old_append_text(line, "%8s,", dir.date_taken);
    if (on(3)) old_append(line, "%10lu,", static_cast<unsigned long>(dir.free_space));
    if (on(4)) old_append(line, "%7d,", static_cast<int>(dir.file_count));
    if (on(5) && !(file && dir.description[0] == '\0'))
        old_append_text(line, "%30s,", dir.description);
    if (file) {
        if (on(6)) old_append_text(line, "%12s,", file->file_name);
        if (on(7)) old_append(line, "%6ld,", static_cast<long>(file->size));
        if (on(8)) old_append_text(line, "%8s,", file->date);
        if (on(9)) old_append_text(line, "%6s,", file->time);
        if (on(10)) {
            int attribute = file->attribute & 0xFF;
            const char marked = attribute == ',' || attribute == '"'
                                    ? '_'
                                    : control_byte_marked(static_cast<char>(attribute));
            old_append(line, "%c,", attribute == 0 ? ' ' : marked);
        }
    }
    if (on(11)) old_append(line, "%4u,", static_cast<unsigned>(file ? file->number : dir.number));
    if (on(12)) {
        bool leave_out = file ? std::strcmp(dir.subdir, " ") == 0 : dir.subdir[0] == '\0';
        if (!leave_out) old_append_text(line, "%s,", dir.subdir);
    }
    if (!line.empty()) line.pop_back();
    return line;
}

// The One Disk report's putf lines, whose %s fields reach the file with
// their control bytes as "_".
std::string marked(const char* text) {
    std::string s(text);
    for (char& c : s) c = control_byte_marked(c);
    return s;
}

std::string old_disk_file_line(const char* disk, const char* column, const FileEntry& f) {
    char line[512];
    if (column)
        std::snprintf(line, sizeof line, "%s %s %s %s %s %s %2d\n", marked(disk).c_str(),
                      marked(column).c_str(), marked(f.file_name).c_str(),
                      size_text(f.size, 7, DISK_LINE_WITH_SUBDIRS).text, marked(f.date).c_str(),
                      marked(f.time).c_str(), static_cast<int>(f.attribute));
    else
        // Every 32-bit size fits this line as printf writes it.
        std::snprintf(line, sizeof line, "            %s  %s %7ld  %s  %s  %2d\n",
                      marked(disk).c_str(), marked(f.file_name).c_str(), static_cast<long>(f.size),
                      marked(f.date).c_str(), marked(f.time).c_str(),
                      static_cast<int>(f.attribute));
    return line;
}

// ---- generated records ------------------------------------------------------

class Records {
public:
    explicit Records(unsigned seed) : random_(seed) {}

    // Any length up to the field's, any byte but NUL, often a plain letter.
    template <std::size_t N> void text(char (&field)[N]) {
        std::memset(field, 0, N);
        const std::size_t length = pick(N);
        for (std::size_t i = 0; i < length; ++i) {
            const unsigned kind = pick(8);
            field[i] = kind == 0   ? static_cast<char>(1 + pick(31))  // control
                       : kind == 1 ? ','
                       : kind == 2 ? static_cast<char>(0x7F + pick(0x81))
                       : kind == 3 ? ' '
                                   : static_cast<char>('A' + pick(26));
        }
    }
    unsigned pick(std::size_t n) { return static_cast<unsigned>(random_() % n); }
    std::uint32_t any32() {
        switch (pick(4)) {
        case 0:
            return 0;
        case 1:
            return 0xFFFFFFFFu - pick(3);
        case 2:
            return 0x7FFFFFFFu + pick(3);
        default:
            return static_cast<std::uint32_t>(random_()) >> pick(32);
        }
    }

    void disk(DiskEntry& d) {
        d = DiskEntry{};
        text(d.disk_name);
        text(d.subdir);
        if (pick(4) == 0) std::strcpy(d.subdir, " ");
        text(d.date_taken);
        text(d.description);
        d.free_space = any32();
        d.file_count = static_cast<std::int16_t>(any32());
        d.number = static_cast<std::uint16_t>(any32());
    }
    void file(FileEntry& f) {
        f = FileEntry{};
        text(f.file_name);
        text(f.date);
        text(f.time);
        f.size = static_cast<std::int32_t>(any32());
        f.attribute = static_cast<std::uint16_t>(pick(3) == 0 ? any32() : pick(0x40));
        f.number = static_cast<std::uint16_t>(any32());
    }

private:
    std::mt19937 random_;
};

TEST(LineWriters, TheExportLineIsThePrintfLine) {
    Records records(29);
    DiskEntry dir;
    FileEntry file;
    char selection[EXPORT_FIELDS + 1] = {};
    for (int i = 0; i < 200000; ++i) {
        records.disk(dir);
        records.file(file);
        for (int n = 0; n < EXPORT_FIELDS; ++n)
            selection[n] = (i % 3 == 0 || records.pick(2)) ? 'Y' : 'N';
        const FileEntry* f = records.pick(4) == 0 ? nullptr : &file;
        ASSERT_EQ(export_line(dir, f, selection), old_export_line(dir, f, selection))
            << "record " << i << " selection " << selection;
    }
}

TEST(LineWriters, TheDiskFileLineIsThePrintfLine) {
    Records records(24);
    DiskEntry dir;
    FileEntry file;
    char column[28];
    for (int i = 0; i < 200000; ++i) {
        records.disk(dir);
        records.file(file);
        records.text(column);
        char line[512];
        const char* with = i % 2 ? column : nullptr;
        const std::string got(line, put_file_line(line, dir.disk_name, with, file));
        ASSERT_EQ(got, old_disk_file_line(dir.disk_name, with, file)) << "record " << i;
    }
}

}  // namespace
}  // namespace talliver
