#include "store/inventory_commit.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <thread>

#include "console/ascii_case.h"
#include "console/dos_services.h"
#include "store/further_files.h"
#include "store/stored_integers.h"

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
// The old pair goes to the damaged names whose index stands in bits 8 to 15.
constexpr std::uint64_t OLD_DAMAGED = 4;
constexpr int DAMAGED_INDEX_SHIFT = 8;
constexpr int DAMAGED_NAMES = 9;
constexpr const char* FILE_DAMAGED[DAMAGED_NAMES] = {
    "FILE-INV.DMG", "FILE-INV.DM2", "FILE-INV.DM3", "FILE-INV.DM4", "FILE-INV.DM5",
    "FILE-INV.DM6", "FILE-INV.DM7", "FILE-INV.DM8", "FILE-INV.DM9"};
constexpr const char* DISK_DAMAGED[DAMAGED_NAMES] = {
    "DISK-INV.DMG", "DISK-INV.DM2", "DISK-INV.DM3", "DISK-INV.DM4", "DISK-INV.DM5",
    "DISK-INV.DM6", "DISK-INV.DM7", "DISK-INV.DM8", "DISK-INV.DM9"};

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

std::string damaged_ext(int index) {
    return index == 1 ? std::string(".DMG") : ".DM" + std::to_string(index);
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
    if (marker.old_files & slot.old_bit) {
        std::string kept = slot.backup;
        const char* kept_name = slot.backup_name;
        const int index = static_cast<int>(marker.old_files >> DAMAGED_INDEX_SHIFT & 0xFF);
        if ((marker.old_files & OLD_DAMAGED) && index >= 1 && index <= DAMAGED_NAMES) {
            kept = sibling_of(slot.target, damaged_ext(index));
            kept_name =
                slot.old_bit == OLD_FILE_INV ? FILE_DAMAGED[index - 1] : DISK_DAMAGED[index - 1];
        }
        if (dos::file_exists(slot.target))
            if (int error = dos::rename_file(slot.target, kept)) return {kept_name, error};
    }
    save_step(slot.kept);
    if (int error = dos::rename_file(slot.temporary, slot.target)) return {slot.name, error};
    save_step(slot.moved);
    return {};
}

// Step 3 for a file beside the pair whose temporary stands. Run again after
// an interruption, it takes up where it stopped: a temporary still there has
// not been moved, and a target beside it is the old file.
// Where the old file beside the pair goes: with the old pair. A damaged pair
// kept as .DMG takes it along as FULL-INV.DMG (and so on), so that the .BAK
// that belongs to the .BAK pair, which the save leaves as it was, stays too.
std::string further_kept_as(const InventoryPaths::Further& further, const Marker& marker) {
    const int index = static_cast<int>(marker.old_files >> DAMAGED_INDEX_SHIFT & 0xFF);
    if ((marker.old_files & OLD_DAMAGED) && index >= 1 && index <= DAMAGED_NAMES)
        return sibling_of(further.target, damaged_ext(index));
    return further.backup;
}

StoreFailure move_further_into_place(const InventoryPaths::Further& further, const Marker& marker) {
    if (dos::file_exists(further.target))
        if (int error = dos::rename_file(further.target, further_kept_as(further, marker)))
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

std::string_view name_of(std::string_view dos_path) {
    const std::size_t cut = dos_path.find_last_of("\\:");
    return cut == std::string_view::npos ? dos_path : dos_path.substr(cut + 1);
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
            if (!sources.pending()) sources.failure = move_further_into_place(further, marker);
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

PairSnapshot snapshot_pair(const InventoryPaths& paths) {
    PairSnapshot snapshot;
    // The marker first: every move of a stored file happens while it stands.
    snapshot.marker_error = dos::identify_file(paths.marker, snapshot.marker);
    snapshot.file_error = dos::identify_file(paths.file_inv, snapshot.file_inv);
    snapshot.disk_error = dos::identify_file(paths.disk_inv, snapshot.disk_inv);
    return snapshot;
}

bool save_underway(const InventoryPaths& paths) {
    return dos::file_exists(paths.marker) || dos::file_exists(paths.marker_new) ||
           dos::file_exists(paths.file_new) || dos::file_exists(paths.disk_new);
}

void open_stored_pair(const InventoryPaths& paths, bool recover, StoredPair& pair) {
    // A save moves its files in a few renames; a reader that keeps seeing
    // them move for this long takes what it has.
    constexpr auto PATIENCE = std::chrono::seconds(5);
    constexpr auto STEP = std::chrono::milliseconds(5);
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    for (;;) {
        pair = StoredPair{};
        const PairSnapshot before = snapshot_pair(paths);
        pair.sources = recover ? recover_interrupted_save(paths) : stored_pair_sources(paths);
        pair.file_inv =
            dos::open_file(pair.sources.file_inv, dos::OpenMode::read_binary, pair.file_error);
        if (pair.file_inv.is_open())
            pair.disk_inv =
                dos::open_file(pair.sources.disk_inv, dos::OpenMode::read_binary, pair.disk_error);
        pair.seen = snapshot_pair(paths);
        // A recovery moves files itself; what it left is what was opened.
        const bool settled = recover ? true : before == pair.seen;
        if (settled || std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(STEP);
    }
}

DamagedNames damaged_names(const InventoryPaths& paths) {
    for (int index = 1; index <= DAMAGED_NAMES; ++index) {
        DamagedNames names{sibling_of(paths.file_inv, damaged_ext(index)),
                           sibling_of(paths.disk_inv, damaged_ext(index)), index};
        bool free = !dos::file_exists(names.file_inv) && !dos::file_exists(names.disk_inv);
        // A file beside an earlier damaged pair that was left when the pair
        // was removed is a backup too, and no save removes one.
        for (const InventoryPaths::Further& further : paths.further)
            free = free && !dos::file_exists(sibling_of(further.target, damaged_ext(index)));
        if (free) return names;
    }
    return {};
}

KeptNames damaged_pair_kept_as(const InventoryPaths& paths) {
    const DamagedNames names = damaged_names(paths);
    if (names.index == 0) return {"FILE-INV.BAK", "DISK-INV.BAK"};
    return {std::string(name_of(names.file_inv)), std::string(name_of(names.disk_inv))};
}

bool pair_still_loaded(const InventoryPaths& paths, const LoadedPair& loaded) {
    if (!loaded.known) return true;
    const PairSnapshot now = snapshot_pair(paths);
    if (!ascii_same(paths.file_inv, loaded.file_inv))
        return !now.file_present() && !now.disk_present();
    return now.same_pair(loaded.stood);
}

bool InventoryLock::on_parent() const {
    return lock.held() && held != wanted;
}

int lock_inventory(std::string_view dir, int wait_ms, InventoryLock& lock) {
    lock.wanted = dir;
    std::string at(dir);
    for (;;) {
        lock.held = at;
        const int error = dos::lock_directory(at, wait_ms, lock.lock);
        if (error != dos::ERR_PATH_NOT_FOUND) return error;
        const std::string above(directory_of(at));
        if (above.empty() || above == at) return error;
        at = above;
    }
}

int make_locked_directory(int wait_ms, InventoryLock& lock) {
    if (const int error = make_directories(lock.wanted)) return error;
    // The directory above stays held until this one is: no one else can
    // have made it meanwhile, nor hold it.
    InventoryLock made;
    made.wanted = lock.wanted;
    made.held = lock.wanted;
    if (const int error = dos::lock_directory(lock.wanted, wait_ms, made.lock)) return error;
    lock = std::move(made);
    return dos::ERR_NONE;
}

StoreFailure commit_save(const InventoryPaths& paths, std::uint64_t file_length,
                         std::uint64_t disk_length, bool damaged, bool& committed) {
    committed = false;
    Marker marker{file_length, disk_length, 0};
    if (dos::file_exists(paths.file_inv)) marker.old_files |= OLD_FILE_INV;
    if (dos::file_exists(paths.disk_inv)) marker.old_files |= OLD_DISK_INV;
    // Half a pair is no backup of the pair in .BAK either: it is kept apart,
    // and the .BAK pair stays whole.
    const bool half = marker.old_files == OLD_FILE_INV || marker.old_files == OLD_DISK_INV;
    if ((damaged && marker.old_files != 0) || half) {
        const DamagedNames names = damaged_names(paths);
        if (names.index != 0)
            marker.old_files |= OLD_DAMAGED | static_cast<std::uint64_t>(names.index)
                                                  << DAMAGED_INDEX_SHIFT;
    }
    if (int error = write_marker(paths.marker_new, marker)) return {MARKER_NAME, error};
    save_step(SaveStep::marker_written);
    if (int error = dos::rename_file(paths.marker_new, paths.marker)) return {MARKER_NAME, error};
    committed = true;
    save_step(SaveStep::committed);
    for (const Slot& slot : slots_of(paths))
        if (StoreFailure failure = move_into_place(slot, marker); failure.file) return failure;
    for (const InventoryPaths::Further& further : paths.further) {
        if (dos::file_exists(further.temporary)) {
            if (StoreFailure failure = move_further_into_place(further, marker); failure.file)
                return failure;
        } else if (dos::file_exists(further.target)) {
            // This save keeps nothing there: the old file goes with the
            // old pair, so that it never stands beside a pair not its own.
            if (int error = dos::rename_file(further.target, further_kept_as(further, marker)))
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
