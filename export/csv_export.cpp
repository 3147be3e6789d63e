#include "export/csv_export.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "console/printable.h"
#include "export/ascii_export.h"
#include "store/beyond_records.h"

namespace talliver {

namespace {

constexpr const char* FIELD_NAMES[EXPORT_FIELDS + EXPORT_FURTHER_FIELDS] = {
    "disk",      "date_taken", "free_space", "files",      "description", "file_name",
    "size",      "date",       "time",       "attributes", "number",      "subdirectory",
    "long_name", "whole_size", "whole_path", "long_path",  "whole_files", "whole_free_space",
};

std::string_view trimmed(const char* text) {
    std::string_view view(text);
    while (!view.empty() && view.back() == ' ') view.remove_suffix(1);
    while (!view.empty() && view.front() == ' ') view.remove_prefix(1);
    return view;
}

// "MM/DD/YY" (the month may be blank-padded) as "YYYY-MM-DD": two-digit
// years from 80 are 1980 to 1999, below it 2000 to 2079, as the DOS dates
// that the catalogue holds begin in 1980.
std::string iso_date(const char* date) {
    const std::string_view text(date);
    if (text.size() != 8) return std::string(trimmed(date));
    auto number = [&](std::size_t at) {
        int value = 0;
        for (std::size_t i = at; i < at + 2; ++i)
            if (text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i] - '0');
        return value;
    };
    const int year = number(6);
    // Room for any int the format could write, which the Debug build checks.
    char out[40];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", year >= 80 ? 1900 + year : 2000 + year,
                  number(0), number(3));
    return out;
}

// " 1:05p" as "13:05". "12:00a" stands for noon and for midnight alike in
// the catalogue, and is written as 12:00.
std::string iso_time(const char* time) {
    const std::string_view text(time);
    if (text.size() != 6 || (text[5] != 'a' && text[5] != 'p')) return std::string(trimmed(time));
    int hours = (text[0] == ' ' ? 0 : text[0] - '0') * 10 + (text[1] - '0');
    if (text[5] == 'p') hours += 12;
    std::string out(2, '0');
    out[0] = static_cast<char>('0' + hours / 10 % 10);
    out[1] = static_cast<char>('0' + hours % 10);
    out += ':';
    out += text.substr(3, 2);
    return out;
}

// The DOS attribute bits that matter to a reader, as letters.
std::string attribute_letters(std::uint16_t attribute) {
    std::string letters;
    if (attribute & 0x01) letters += 'R';
    if (attribute & 0x02) letters += 'H';
    if (attribute & 0x04) letters += 'S';
    if (attribute & 0x20) letters += 'A';
    return letters;
}

class CsvWriter {
public:
    explicit CsvWriter(dos::File& out) : out_(out) {}

    void text(std::string_view value) {
        separate();
        if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
            buffer_ += value;
            return;
        }
        buffer_ += '"';
        for (const char c : value) {
            if (c == '"') buffer_ += '"';
            buffer_ += c;
        }
        buffer_ += '"';
    }
    void name(std::string_view cp437) { text(cp437_text(cp437)); }
    void number(long long value) {
        separate();
        buffer_ += std::to_string(value);
    }
    void end_row() {
        buffer_ += "\r\n";
        first_ = true;
        if (buffer_.size() >= SLICE) flush();
    }
    void flush() {
        if (!buffer_.empty() && !out_.write(buffer_.data(), buffer_.size())) failed_ = true;
        buffer_.clear();
    }
    bool failed() const { return failed_; }

private:
    static constexpr std::size_t SLICE = 1 << 16;
    void separate() {
        if (!first_) buffer_ += ',';
        first_ = false;
    }

    dos::File& out_;
    std::string buffer_;
    bool first_ = true;
    bool failed_ = false;
};

bool on(const char* fields, int field) {
    return fields[field - 1] == 'Y';
}

}  // namespace

int write_csv_export(const Inventory& inventory, const char* selection, const char* further,
                     dos::File& out) {
    // Fields 1 to 18 in one row of choices.
    char fields[EXPORT_FIELDS + EXPORT_FURTHER_FIELDS + 1];
    for (int i = 0; i < EXPORT_FIELDS; ++i) fields[i] = selection[i];
    for (int i = 0; i < EXPORT_FURTHER_FIELDS; ++i)
        fields[EXPORT_FIELDS + i] = further ? further[i] : 'N';
    fields[EXPORT_FIELDS + EXPORT_FURTHER_FIELDS] = '\0';
    bool file_lines = on(fields, 13) || on(fields, 14);
    for (int field = 6; field <= 10; ++field) file_lines = file_lines || on(fields, field);
    if (!file_lines) fields[12] = fields[13] = 'N';  // a directory line has no file's fields

    CsvWriter csv(out);
    for (int field = 1; field <= EXPORT_FIELDS + EXPORT_FURTHER_FIELDS; ++field)
        if (on(fields, field)) csv.text(FIELD_NAMES[field - 1]);
    csv.end_row();

    auto row = [&](const DiskEntry& dir, const FileEntry* file) {
        if (on(fields, 1)) csv.name(trimmed(dir.disk_name));
        if (on(fields, 2)) csv.text(iso_date(dir.date_taken));
        if (on(fields, 3)) csv.number(dir.free_space);
        if (on(fields, 4)) csv.number(dir.file_count);
        if (on(fields, 5)) csv.name(trimmed(dir.description));
        if (file) {
            if (on(fields, 6)) csv.name(dotted_name(file->file_name));
            if (on(fields, 7)) csv.number(file->size);
            if (on(fields, 8)) csv.text(iso_date(file->date));
            if (on(fields, 9)) csv.text(iso_time(file->time));
            if (on(fields, 10)) csv.text(attribute_letters(file->attribute));
            if (on(fields, 11)) csv.number(file->number);
        } else if (on(fields, 11)) {
            csv.number(dir.number);
        }
        // The root is a single blank in the catalogue: no path at all here.
        if (on(fields, 12)) csv.name(trimmed(dir.subdir));
        if (file && on(fields, 13)) {
            const std::string_view name = long_name(inventory, *file);
            csv.text(name.empty() ? cp437_text(dotted_name(file->file_name)) : escaped_name(name));
        }
        if (file && on(fields, 14)) csv.number(whole_size(inventory, *file));
        if (on(fields, 15)) csv.text(escaped_name(whole_path(inventory, dir)));
        if (on(fields, 16)) {
            const std::string_view names = long_path(inventory, dir);
            csv.text(escaped_name(names.empty() ? whole_path(inventory, dir) : names));
        }
        if (on(fields, 17)) csv.number(whole_file_count(inventory, dir));
        if (on(fields, 18)) csv.number(static_cast<long long>(whole_free_space(inventory, dir)));
        csv.end_row();
    };
    if (file_lines) {
        for (const FileEntry* f : inventory.files_by_name) row(*f->disk, f);
    } else {
        for (const DiskEntry* d = inventory.first_disk; d; d = d->next)
            if (d->files) row(*d, nullptr);
    }
    csv.flush();
    const int write_error = csv.failed() ? (out.error() ? out.error() : dos::ERR_INVALID) : 0;
    const int close_error = out.close();
    return write_error != 0 ? write_error : close_error;
}

}  // namespace talliver
