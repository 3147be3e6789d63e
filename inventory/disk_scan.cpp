#include "inventory/disk_scan.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <string_view>

#include "console/dos_services.h"
#include "console/prompts.h"
#include "console/screen.h"
#include "dialogs/inventory_files.h"
#include "dialogs/memory_guard.h"
#include "inventory/disk_naming.h"
#include "inventory/entry_forms.h"

namespace talliver {

namespace {

constexpr unsigned SEARCH_MASK = 0x37;  // everything but volume labels
constexpr std::size_t MAX_PATH_SHOWN = 63;

constexpr int WINDOW_COL = 50;
constexpr int WINDOW_TOP = 10;
constexpr int WINDOW_BOTTOM = 14;

// What one scan carries from directory to directory.
struct Scan {
    Inventory& inventory;
    FileEntry& work;
    const char* file_inv_path;
    const char* disk_inv_path;
    std::string prefix;  // "A:\"
    // Relative paths in full. The stored names are cut to 63 characters, but
    // a search by a cut path would read another directory (or the directory
    // itself, over and over), so the search always uses the whole path.
    std::deque<std::string> pending;
};

void copy_cut(char* field, std::size_t width, std::string_view text) {
    std::size_t n = text.size() < width ? text.size() : width;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

std::uint32_t free_space_of(char drive) {
    dos::DiskSpace space;
    if (dos::get_disk_space(drive - 'A' + 1, space) != dos::ERR_NONE) {
        // The root was just read, so this is a passing fault: record no free
        // space rather than stop, and keep its text from turning up later.
        critical_error_text.clear();
        return 0;
    }
    // Saturated rather than wrapped: a large disk shows as nearly 4 GB free,
    // never as a few bytes.
    std::uint64_t bytes = std::uint64_t{space.available_clusters} * space.sectors_per_cluster *
                          space.bytes_per_sector;
    constexpr std::uint64_t most = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(bytes > most ? most : bytes);
}

// The notice for a failed search, answered by a key.
void report_search_failure(int error) {
    if (error == dos::ERR_CRITICAL && !critical_error_text.empty()) {
        open_error_text = critical_error_text;
        critical_error_text.clear();
    } else {
        open_error_text = dos::error_text(error);
    }
    show_error_notice(open_error_text);
    open_error_text.clear();
}

// A record could not be had although the guard let the scan go on: the same
// orderly stop as the guard's, so what was taken so far can still be saved.
Flow stop_out_of_memory(Scan& scan) {
    if (check_memory(scan.inventory, scan.file_inv_path, scan.disk_inv_path, 0) ==
        Flow::end_program)
        return Flow::end_program;
    show_out_of_memory();
    renumber(scan.inventory);
    save_inventory(scan.inventory, scan.file_inv_path, 0, scan.disk_inv_path);
    return Flow::end_program;
}

// The count is stored in 16 signed bits: a directory of more files (a host
// directory may hold any number) shows the most the field can hold rather
// than a negative count.
std::int16_t stored_count(int count) {
    constexpr int most = std::numeric_limits<std::int16_t>::max();
    return static_cast<std::int16_t>(count > most ? most : count);
}

// Records every file the search yields into directory and queues every plain
// directory below it. found holds the search's first entry.
Flow take_entries(Scan& scan, dos::FindData& found, DiskEntry* directory,
                  std::string_view relative) {
    int count = 0;
    int row = WINDOW_TOP;
    FileEntry& work = scan.work;
    do {
        if (found.name[0] == '.') continue;  // ".", ".." and nothing else on DOS
        if (found.attribute == dos::ATTR_DIRECTORY) {
            if (relative.empty())
                scan.pending.emplace_back(found.name);
            else
                scan.pending.emplace_back(std::string(relative) + '\\' + found.name);
            continue;
        }
        format_file_name(found.name, work.file_name);
        work.size = static_cast<std::int32_t>(found.size);
        format_file_date(found.date, work.date);
        format_file_time(found.time, work.time);
        work.attribute = found.attribute;
        work.disk = directory;
        write_blanks(row, WINDOW_COL, 12);
        write_text(work.file_name, row, WINDOW_COL, scheme.accent);
        row = row == WINDOW_BOTTOM ? WINDOW_TOP : row + 1;
        if (!insert_file(scan.inventory, work, /*first=*/count == 0, directory)) {
            directory->file_count = stored_count(count);
            return stop_out_of_memory(scan);
        }
        ++count;
    } while (dos::find_next(found) == dos::ERR_NONE);
    directory->file_count = stored_count(count);
    return Flow::go_on;
}

DiskEntry* make_directory_entry(Scan& scan, const DiskEntry& root, std::string_view relative) {
    DiskEntry* entry = scan.inventory.make_disk_entry();
    if (!entry) return nullptr;
    std::memcpy(entry->disk_name, root.disk_name, sizeof entry->disk_name);
    copy_cut(entry->subdir, MAX_PATH_SHOWN, relative);
    std::memcpy(entry->date_taken, root.date_taken, sizeof entry->date_taken);
    entry->free_space = root.free_space;
    std::memcpy(entry->description, root.description, sizeof entry->description);
    place_disk_entry(scan.inventory, entry);
    return entry;
}

Flow scan_subdirectories(Scan& scan, const DiskEntry& root) {
    while (!scan.pending.empty()) {
        std::string relative = std::move(scan.pending.front());
        scan.pending.pop_front();
        if (check_memory(scan.inventory, scan.file_inv_path, scan.disk_inv_path, 0) ==
            Flow::end_program)
            return Flow::end_program;

        std::string pattern = scan.prefix + relative + "\\*.*";
        show_path_box(std::string_view(pattern).substr(0, MAX_PATH_SHOWN));
        dos::FindData found;
        int error = dos::find_first(pattern, SEARCH_MASK, found);
        if (error != dos::ERR_NONE) report_search_failure(error);

        DiskEntry* entry = make_directory_entry(scan, root, relative);
        if (!entry) return stop_out_of_memory(scan);
        if (error == dos::ERR_NONE &&
            take_entries(scan, found, entry, relative) == Flow::end_program)
            return Flow::end_program;
        for (int row = 6; row <= 8; ++row) write_blanks(row, 47, 24);
        screen_pulse();
    }
    return Flow::go_on;
}

Flow scan_disk_body(Scan& scan, char* scan_spec, char label_option, const char* date_text) {
    char disk_name[12] = {};
    if (!settle_disk_name(disk_name, scan_spec, label_option)) return Flow::go_on;

    show_path_box(scan_spec);
    if (check_memory(scan.inventory, scan.file_inv_path, scan.disk_inv_path, 0) ==
        Flow::end_program)
        return Flow::end_program;
    dos::FindData found;
    int error = dos::find_first(scan_spec, SEARCH_MASK, found);
    if (error != dos::ERR_NONE) {
        // Nothing readable: whatever the catalogue holds for this disk stays.
        report_search_failure(error);
        return Flow::go_on;
    }

    remove_disk(scan.inventory, disk_name);
    // The removed records may have been threaded into the name order, which
    // the caller rebuilds before following it again.
    scan.inventory.first_by_name = nullptr;
    DiskEntry* root = scan.inventory.make_disk_entry();
    if (!root) return stop_out_of_memory(scan);
    std::memcpy(root->disk_name, disk_name, sizeof root->disk_name);
    // A single blank sorts the root in front of every subdirectory of its disk.
    std::strcpy(root->subdir, " ");
    copy_cut(root->date_taken, 8, date_text);
    root->free_space = free_space_of(scan_spec[0]);
    ask_disk_description(root->description);
    place_disk_entry(scan.inventory, root);

    if (take_entries(scan, found, root, {}) == Flow::end_program) return Flow::end_program;
    if (check_memory(scan.inventory, scan.file_inv_path, scan.disk_inv_path, 0) ==
        Flow::end_program)
        return Flow::end_program;
    return scan_subdirectories(scan, *root);
}

}  // namespace

Flow scan_disk(Inventory& inventory, char scan_spec[64], FileEntry& work, const char* file_inv_path,
               const char* disk_inv_path, char label_option, const char* date_text) {
    char saved_spec[64];
    std::memcpy(saved_spec, scan_spec, sizeof saved_spec);
    std::string_view drive_spec(scan_spec);
    Scan scan{inventory,
              work,
              file_inv_path,
              disk_inv_path,
              std::string(drive_spec.substr(0, drive_spec.find('*'))),
              {}};
    Flow flow = scan_disk_body(scan, scan_spec, label_option, date_text);
    std::memcpy(scan_spec, saved_spec, sizeof saved_spec);
    return flow;
}

}  // namespace talliver
