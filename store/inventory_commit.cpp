#include "store/inventory_commit.h"

#include <array>
#include <cstring>

#include "console/dos_services.h"
#include "store/further_files.h"

namespace talliver {

namespace {

// The marker of this program, and the one of earlier versions (lengths
// only, no .BAK pair), which a save they cut off may have left.
constexpr char MARKER_MAGIC[8] = {'T', 'L', 'V', 'S', 'A', 'V', 'E', '2'};
constexpr char MARKER_MAGIC_V1[8] = {'T', 'L', 'V', 'S', 'A', 'V', 'E', '1'};
constexpr std::size_t MARKER_SIZE = 32;
constexpr std::size_t MARKER_SIZE_V1 = 24;
constexpr const char* MARKER_NAME = "SAVE-INV.TLV";
constexpr std::uint64_t OLD_FILE_INV = 1;  // bits of the marker's last field
constexpr std::uint64_t OLD_DISK_INV = 2;

SaveStepHook g_step_hook = nullptr;

std::string beside(std::string_view dos_path, std::string_view name) {
    std::string path(directory_of(dos_path));
    if (!path.empty() && path.back() != '\\' && path.back() != ':') path += '\\';
    path += name;
    return path;
}

// "FILE-INV.TLV" -> "FILE-INV.NEW": the base name of the target with ext.
std::string sibling_of(std::string_view dos_path, std::string_view ext) {
    std::string_view name = dos_path.substr(directory_of(dos_path).size());
    if (!name.empty() && name.front() == '\\') name.remove_prefix(1);
    std::string_view base = name.substr(0, name.find('.'));
    return beside(dos_path, std::string(base) + std::string(ext));
}

void put64(unsigned char* out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t get64(const unsigned char* in) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | in[i];
    return value;
}

struct Marker {
    std::uint64_t file_length = 0;
    std::uint64_t disk_length = 0;
    std::uint64_t old_files = 0;  // OLD_FILE_INV | OLD_DISK_INV: the old files there were
};

enum class MarkerState { absent, valid, invalid, unreadable };

MarkerState read_marker(const std::string& path, Marker& marker) {
    int error = 0;
    dos::File file = dos::open_file(path, dos::OpenMode::read_binary, error);
    if (!file.is_open()) {
        return error == dos::ERR_FILE_NOT_FOUND || error == dos::ERR_PATH_NOT_FOUND
                   ? MarkerState::absent
                   : MarkerState::unreadable;
    }
    unsigned char bytes[MARKER_SIZE + 1];
    long length = file.length();
    long got = file.read(bytes, sizeof bytes);
    if (got < 0) return MarkerState::unreadable;
    const bool current = length == static_cast<long>(MARKER_SIZE) && got == length &&
                         std::memcmp(bytes, MARKER_MAGIC, sizeof MARKER_MAGIC) == 0;
    const bool earlier = length == static_cast<long>(MARKER_SIZE_V1) && got == length &&
                         std::memcmp(bytes, MARKER_MAGIC_V1, sizeof MARKER_MAGIC_V1) == 0;
    if (!current && !earlier) return MarkerState::invalid;
    marker.file_length = get64(bytes + 8);
    marker.disk_length = get64(bytes + 16);
    marker.old_files = current ? get64(bytes + 24) : 0;
    return MarkerState::valid;
}

int write_marker(const std::string& path, const Marker& marker) {
    int error = 0;
    dos::File file = dos::open_file(path, dos::OpenMode::write_binary, error);
    if (!file.is_open()) return error;
    unsigned char bytes[MARKER_SIZE];
    std::memcpy(bytes, MARKER_MAGIC, sizeof MARKER_MAGIC);
    put64(bytes + 8, marker.file_length);
    put64(bytes + 16, marker.disk_length);
    put64(bytes + 24, marker.old_files);
    if (!file.write(bytes, sizeof bytes) || !file.sync()) {
        error = file.error();
        file.close();
        return error ? error : dos::ERR_INVALID;
    }
    return file.close();
}

// -1 when the file cannot be opened.
long length_of(const std::string& path) {
    int error = 0;
    dos::File file = dos::open_file(path, dos::OpenMode::read_binary, error);
    return file.is_open() ? file.length() : -1;
}

void remove_if_present(const std::string& path) {
    if (dos::file_exists(path)) dos::remove_file(path);
}

// One stored file with its temporary and its backup, as step 3 moves them.
struct Slot {
    const std::string& target;
    const std::string& temporary;
    const std::string& backup;
    std::string LoadSources::*source;
    const char* name;
    const char* backup_name;
    std::uint64_t old_bit;
    std::uint64_t Marker::*length;
    SaveStep kept;
    SaveStep moved;
};

std::array<Slot, 2> slots_of(const InventoryPaths& paths) {
    return {{{paths.file_inv, paths.file_new, paths.file_bak, &LoadSources::file_inv,
              "FILE-INV.TLV", "FILE-INV.BAK", OLD_FILE_INV, &Marker::file_length,
              SaveStep::file_kept, SaveStep::file_moved},
             {paths.disk_inv, paths.disk_new, paths.disk_bak, &LoadSources::disk_inv,
              "DISK-INV.TLV", "DISK-INV.BAK", OLD_DISK_INV, &Marker::disk_length,
              SaveStep::disk_kept, SaveStep::disk_moved}}};
}

// Step 3 for one file whose temporary stands: the old file to its backup,
// then the temporary into its place. Run again after an interruption, it
// takes up where it stopped: an old file still there has not been kept yet.
StoreFailure move_into_place(const Slot& slot, const Marker& marker) {
    if (marker.old_files != 0) {
        if (marker.old_files & slot.old_bit) {
            if (dos::file_exists(slot.target))
                if (int error = dos::rename_file(slot.target, slot.backup))
                    return {slot.backup_name, error};
        } else if (dos::file_exists(slot.backup)) {
            // The other old file is kept: this backup, from an earlier save,
            // must not stand beside it as if they were one pair.
            if (int error = dos::remove_file(slot.backup)) return {slot.backup_name, error};
        }
    }
    save_step(slot.kept);
    if (int error = dos::rename_file(slot.temporary, slot.target)) return {slot.name, error};
    save_step(slot.moved);
    return {};
}

// Step 3 for a file beside the pair whose temporary stands. Run again after
// an interruption, it takes up where it stopped: a temporary still there has
// not been moved, and a target beside it is the old file.
StoreFailure move_further_into_place(const InventoryPaths::Further& further) {
    if (dos::file_exists(further.target))
        if (int error = dos::rename_file(further.target, further.backup))
            return {further.name, error};
    if (int error = dos::rename_file(further.temporary, further.target))
        return {further.name, error};
    return {};
}

LoadSources sources_of(const InventoryPaths& paths) {
    LoadSources sources;
    sources.file_inv = paths.file_inv;
    sources.disk_inv = paths.disk_inv;
    for (const InventoryPaths::Further& further : paths.further)
        sources.further.push_back(further.target);
    return sources;
}

// A temporary that does not have the length the marker promised is not the
// one that was committed; nothing of it is used.
bool temporaries_intact(const InventoryPaths& paths, const Marker& marker) {
    for (const Slot& slot : slots_of(paths)) {
        const long length = length_of(slot.temporary);
        if (length >= 0 && static_cast<std::uint64_t>(length) != marker.*slot.length) return false;
    }
    return true;
}

}  // namespace

std::string_view directory_of(std::string_view dos_path) {
    std::size_t slash = dos_path.rfind('\\');
    if (slash != std::string_view::npos) return dos_path.substr(0, slash == 2 ? 3 : slash);
    if (dos_path.size() >= 2 && dos_path[1] == ':') return dos_path.substr(0, 2);
    return {};
}

InventoryPaths inventory_paths(std::string_view file_inv_path, std::string_view disk_inv_path) {
    InventoryPaths paths;
    paths.file_inv = file_inv_path;
    paths.disk_inv = disk_inv_path;
    paths.file_new = sibling_of(file_inv_path, ".NEW");
    paths.disk_new = sibling_of(disk_inv_path, ".NEW");
    paths.file_bak = sibling_of(file_inv_path, ".BAK");
    paths.disk_bak = sibling_of(disk_inv_path, ".BAK");
    paths.marker = beside(file_inv_path, MARKER_NAME);
    paths.marker_new = sibling_of(paths.marker, ".NEW");
    for (const FurtherFile& file : further_files()) {
        const std::string target = beside(file_inv_path, file.name);
        paths.further.push_back(
            {file.name, target, sibling_of(target, ".NEW"), sibling_of(target, ".BAK")});
    }
    return paths;
}

int open_temporary(dos::File& file, const std::string& path) {
    int error = 0;
    file = dos::open_file(path, dos::OpenMode::write_binary, error);
    if (!file.is_open() && error == dos::ERR_PATH_NOT_FOUND) {
        const int made = make_directories(directory_of(path));
        file = dos::open_file(path, dos::OpenMode::write_binary, error);
        if (!file.is_open() && made != 0) error = made;
    }
    return file.is_open() ? dos::ERR_NONE : error;
}

int make_directories(std::string_view dos_dir) {
    // The drive and its root always exist; each level below is made in turn.
    std::size_t start = dos_dir.size() >= 2 && dos_dir[1] == ':' ? 2 : 0;
    if (start < dos_dir.size() && dos_dir[start] == '\\') ++start;
    int last_error = 0;
    while (start < dos_dir.size()) {
        std::size_t end = dos_dir.find('\\', start);
        if (end == std::string_view::npos) end = dos_dir.size();
        if (end > start) {
            int error = dos::make_directory(dos_dir.substr(0, end));
            // A level that exists already is fine; the outcome of the
            // deepest level is what the caller reports if its file still
            // cannot be made there.
            last_error = error == dos::ERR_FILE_EXISTS ? 0 : error;
        }
        start = end + 1;
    }
    return last_error;
}

LoadSources recover_interrupted_save(const InventoryPaths& paths) {
    LoadSources sources = sources_of(paths);
    remove_if_present(paths.marker_new);
    Marker marker;
    const MarkerState state = read_marker(paths.marker, marker);
    // Whether the save was committed cannot be told yet: nothing is touched,
    // and the load meets the same failure on its own files.
    if (state == MarkerState::unreadable) return sources;
    if (state == MarkerState::valid && temporaries_intact(paths, marker)) {
        for (const Slot& slot : slots_of(paths)) {
            if (!dos::file_exists(slot.temporary)) continue;  // in place already
            // After a failure the rest waits too, so that the .BAK pair is
            // not split between two saves; the temporaries are read meanwhile.
            if (!sources.pending()) sources.failure = move_into_place(slot, marker);
            if (sources.pending() && dos::file_exists(slot.temporary))
                sources.*slot.source = slot.temporary;
        }
        for (std::size_t i = 0; i < paths.further.size(); ++i) {
            const InventoryPaths::Further& further = paths.further[i];
            if (!dos::file_exists(further.temporary)) continue;
            if (!sources.pending()) sources.failure = move_further_into_place(further);
            if (sources.pending() && dos::file_exists(further.temporary))
                sources.further[i] = further.temporary;
        }
        if (!sources.pending()) {
            if (int error = dos::remove_file(paths.marker)) sources.failure = {MARKER_NAME, error};
        }
        sources.completed = !sources.pending();
        return sources;
    }
    remove_if_present(paths.file_new);
    remove_if_present(paths.disk_new);
    for (const InventoryPaths::Further& further : paths.further)
        remove_if_present(further.temporary);
    if (state != MarkerState::absent) {
        if (int error = dos::remove_file(paths.marker)) sources.failure = {MARKER_NAME, error};
    }
    return sources;
}

LoadSources stored_pair_sources(const InventoryPaths& paths) {
    LoadSources sources = sources_of(paths);
    Marker marker;
    if (read_marker(paths.marker, marker) != MarkerState::valid ||
        !temporaries_intact(paths, marker))
        return sources;
    for (const Slot& slot : slots_of(paths))
        if (dos::file_exists(slot.temporary)) sources.*slot.source = slot.temporary;
    for (std::size_t i = 0; i < paths.further.size(); ++i)
        if (dos::file_exists(paths.further[i].temporary))
            sources.further[i] = paths.further[i].temporary;
    return sources;
}

StoreFailure commit_save(const InventoryPaths& paths, std::uint64_t file_length,
                         std::uint64_t disk_length, bool& committed) {
    committed = false;
    Marker marker{file_length, disk_length, 0};
    if (dos::file_exists(paths.file_inv)) marker.old_files |= OLD_FILE_INV;
    if (dos::file_exists(paths.disk_inv)) marker.old_files |= OLD_DISK_INV;
    if (int error = write_marker(paths.marker_new, marker)) return {MARKER_NAME, error};
    save_step(SaveStep::marker_written);
    if (int error = dos::rename_file(paths.marker_new, paths.marker)) return {MARKER_NAME, error};
    committed = true;
    save_step(SaveStep::committed);
    for (const Slot& slot : slots_of(paths))
        if (StoreFailure failure = move_into_place(slot, marker); failure.file) return failure;
    for (const InventoryPaths::Further& further : paths.further) {
        if (dos::file_exists(further.temporary)) {
            if (StoreFailure failure = move_further_into_place(further); failure.file)
                return failure;
        } else if (dos::file_exists(further.target)) {
            // This save keeps nothing there: the old file goes with the
            // old pair, so that it never stands beside a pair not its own.
            if (int error = dos::rename_file(further.target, further.backup))
                return {further.name, error};
        }
    }
    if (int error = dos::remove_file(paths.marker)) return {MARKER_NAME, error};
    save_step(SaveStep::done);
    return {};
}

void discard_save(const InventoryPaths& paths) {
    remove_if_present(paths.file_new);
    remove_if_present(paths.disk_new);
    for (const InventoryPaths::Further& further : paths.further)
        remove_if_present(further.temporary);
    remove_if_present(paths.marker_new);
}

bool undo_commit(const InventoryPaths& paths) {
    Marker marker;
    if (read_marker(paths.marker, marker) != MarkerState::valid) return false;
    for (const Slot& slot : slots_of(paths)) {
        if (!dos::file_exists(slot.temporary)) return false;
        if ((marker.old_files & slot.old_bit) && !dos::file_exists(slot.target)) return false;
    }
    if (dos::remove_file(paths.marker) != 0) return false;
    discard_save(paths);
    return true;
}

void set_save_step_hook(SaveStepHook hook) {
    g_step_hook = hook;
}
void save_step(SaveStep step) {
    if (g_step_hook) g_step_hook(step);
}

}  // namespace talliver
