#include "site/site_pages.h"

#include <xxhash.h>

#include <cstring>

#include "format/line_format.h"
#include "site/site_text.h"
#include "store/beyond_records.h"

namespace talliver {

namespace {

// A part closes after a disk whose name hashes to a multiple of this (about
// one disk in PART_DISKS), or once it holds PART_FILES files: a search loads
// a few dozen parts at a million files, and a disk added or changed touches
// its own part alone.
constexpr std::uint64_t PART_DISKS = 16;
constexpr std::size_t PART_FILES = 64 * 1024;

void append_number(std::string& out, std::int64_t value) {
    char digits[24];
    char* end = put_signed(digits, static_cast<long>(value), 1);
    out.append(digits, end);
}

void append_file_line(std::string& out, const Inventory& inventory, const FileEntry& file) {
    append_site_field(out, file.file_name);
    out += '\t';
    append_number(out, whole_size(inventory, file));
    out += '\t';
    append_site_field(out, file.date);
    out += '\t';
    append_site_field(out, file.time);
    out += '\t';
    append_number(out, file.attribute);
    out += '\n';
}

// A directory's whole path below the root (" " for the root), past the 63
// characters its record holds where the catalogue keeps more.
void append_directory(std::string& out, const Inventory& inventory, const DiskEntry& dir) {
    const std::string_view whole = whole_path(inventory, dir);
    append_site_text(out, whole.empty() ? std::string_view(dir.subdir) : whole);
}

}  // namespace

std::vector<SiteDisk> site_disks(const Inventory& inventory) {
    std::vector<SiteDisk> disks;
    for (const DiskEntry* dir = inventory.first_disk; dir != nullptr; dir = dir->next) {
        if (disks.empty() || compare_nocase(disks.back().first->disk_name, dir->disk_name) != 0) {
            if (!disks.empty()) disks.back().end = dir;
            disks.push_back(SiteDisk{dir, nullptr, 0, 0, 0, 0});
        }
        SiteDisk& disk = disks.back();
        ++disk.directories;
        for (const FileEntry* file = dir->files; file != nullptr; file = file->next) {
            ++disk.files;
            disk.bytes += whole_size(inventory, *file);
            if (!long_name(inventory, *file).empty()) ++disk.long_names;
        }
    }
    return disks;
}

std::string disk_body(const Inventory& inventory, const SiteDisk& disk) {
    std::string out;
    out.reserve(64 + disk.directories * 16 + disk.files * 40);
    for (const DiskEntry* dir = disk.first; dir != disk.end; dir = dir->next) {
        out += '\t';
        append_directory(out, inventory, *dir);
        out += '\n';
        for (const FileEntry* file = dir->files; file != nullptr; file = file->next)
            append_file_line(out, inventory, *file);
    }
    return out;
}

std::vector<SitePart> cut_search_parts(std::span<const SiteDisk> disks) {
    std::vector<SitePart> parts;
    std::size_t files = 0;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < disks.size(); ++i) {
        files += disks[i].files;
        const char* name = disks[i].first->disk_name;
        const bool cut = XXH3_64bits(name, std::strlen(name)) % PART_DISKS == 0;
        if (cut || files >= PART_FILES || i + 1 == disks.size()) {
            parts.push_back(SitePart{begin, i + 1});
            begin = i + 1;
            files = 0;
        }
    }
    return parts;
}

std::string part_body(const Inventory& inventory, std::span<const SiteDisk> disks,
                      std::span<const std::string> disk_keys) {
    std::size_t files = 0;
    for (const SiteDisk& disk : disks) files += disk.files;
    std::string out;
    out.reserve(files * 14 + disks.size() * 24);
    for (std::size_t i = 0; i < disks.size(); ++i) {
        out += '\t';
        out += disk_keys[i];
        out += '\n';
        for (const DiskEntry* dir = disks[i].first; dir != disks[i].end; dir = dir->next) {
            out += "\t\t";
            append_directory(out, inventory, *dir);
            if (const std::string_view names = long_path(inventory, *dir); !names.empty()) {
                out += '\t';
                append_site_utf8(out, names);
            }
            out += '\n';
            for (const FileEntry* file = dir->files; file != nullptr; file = file->next) {
                append_site_field(out, file->file_name);
                if (const std::string_view name = long_name(inventory, *file); !name.empty()) {
                    out += '\t';
                    append_site_utf8(out, name);
                }
                out += '\n';
            }
        }
    }
    return out;
}

std::string manifest_body(std::span<const SiteDisk> disks, std::span<const std::string> disk_keys,
                          std::span<const SitePart> parts, std::span<const std::string> part_keys) {
    std::string out = "S\t" + std::to_string(SITE_FORMAT) + "\n";
    for (std::size_t p = 0; p < parts.size(); ++p) {
        for (std::size_t i = parts[p].begin; i < parts[p].end; ++i) {
            const DiskEntry& root = *disks[i].first;
            out += "D\t";
            append_site_field(out, root.disk_name);
            out += '\t';
            append_site_field(out, root.date_taken);
            out += '\t';
            append_site_field(out, root.description);
            out += '\t';
            append_number(out, static_cast<std::int64_t>(disks[i].files));
            out += '\t';
            append_number(out, disks[i].bytes);
            out += '\t';
            append_number(out, root.free_space);
            out += '\t';
            append_number(out, static_cast<std::int64_t>(disks[i].directories));
            out += '\t';
            out += disk_keys[i];
            out += '\t';
            append_number(out, static_cast<std::int64_t>(p));
            out += '\t';
            append_number(out, static_cast<std::int64_t>(disks[i].long_names));
            out += '\n';
        }
    }
    for (const std::string& key : part_keys) out += "P\t" + key + "\n";
    return out;
}

std::string content_key(char kind, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::uint64_t hash = XXH3_64bits(text.data(), text.size());
    std::string key = {kind, '-'};
    for (int shift = 60; shift >= 0; shift -= 4) key += HEX[(hash >> shift) & 15];
    return key;
}

}  // namespace talliver
