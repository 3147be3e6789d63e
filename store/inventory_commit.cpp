#include "store/inventory_commit.h"

#include <cstring>

#include "console/dos_services.h"

namespace talliver {

namespace {

constexpr char MARKER_MAGIC[8] = {'T', 'L', 'V', 'S', 'A', 'V', 'E', '1'};
constexpr std::size_t MARKER_SIZE = 24;
constexpr const char* MARKER_NAME = "SAVE-INV.TLV";

SaveStepHook g_step_hook = nullptr;

std::string beside(std::string_view dos_path, std::string_view name) {
    std::string path(directory_of(dos_path));
    if (!path.empty() && path.back() != '\\' && path.back() != ':') path += '\\';
    path += name;
    return path;
}

// "FILE-INV.TLV" -> "FILE-INV.NEW": the base name of the target with .NEW.
std::string temporary_for(std::string_view dos_path) {
    std::string_view name = dos_path.substr(directory_of(dos_path).size());
    if (!name.empty() && name.front() == '\\') name.remove_prefix(1);
    std::string_view base = name.substr(0, name.find('.'));
    return beside(dos_path, std::string(base) + ".NEW");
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
    if (length != static_cast<long>(MARKER_SIZE) || got != static_cast<long>(MARKER_SIZE) ||
        std::memcmp(bytes, MARKER_MAGIC, sizeof MARKER_MAGIC) != 0)
        return MarkerState::invalid;
    marker.file_length = get64(bytes + 8);
    marker.disk_length = get64(bytes + 16);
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
    paths.file_new = temporary_for(file_inv_path);
    paths.disk_new = temporary_for(disk_inv_path);
    paths.marker = beside(file_inv_path, MARKER_NAME);
    paths.marker_new = temporary_for(paths.marker);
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
    LoadSources sources{paths.file_inv, paths.disk_inv, {}};
    remove_if_present(paths.marker_new);
    Marker marker;
    const MarkerState state = read_marker(paths.marker, marker);
    // Whether the save was committed cannot be told yet: nothing is touched,
    // and the load meets the same failure on its own files.
    if (state == MarkerState::unreadable) return sources;
    if (state == MarkerState::valid) {
        // A temporary that does not have the length the marker promised is
        // not the one that was committed; nothing of it is used.
        long file_length = length_of(paths.file_new);
        long disk_length = length_of(paths.disk_new);
        bool intact =
            (file_length < 0 || static_cast<std::uint64_t>(file_length) == marker.file_length) &&
            (disk_length < 0 || static_cast<std::uint64_t>(disk_length) == marker.disk_length);
        if (intact) {
            if (file_length >= 0) {
                if (int error = dos::rename_file(paths.file_new, paths.file_inv)) {
                    sources.file_inv = paths.file_new;
                    sources.failure = {"FILE-INV.TLV", error};
                }
            }
            if (disk_length >= 0) {
                if (int error = dos::rename_file(paths.disk_new, paths.disk_inv)) {
                    sources.disk_inv = paths.disk_new;
                    if (!sources.pending()) sources.failure = {"DISK-INV.TLV", error};
                }
            }
            if (!sources.pending()) {
                if (int error = dos::remove_file(paths.marker))
                    sources.failure = {MARKER_NAME, error};
            }
            return sources;
        }
    }
    remove_if_present(paths.file_new);
    remove_if_present(paths.disk_new);
    if (state != MarkerState::absent) {
        if (int error = dos::remove_file(paths.marker)) sources.failure = {MARKER_NAME, error};
    }
    return sources;
}

StoreFailure commit_save(const InventoryPaths& paths, std::uint64_t file_length,
                         std::uint64_t disk_length, bool& committed) {
    committed = false;
    if (int error = write_marker(paths.marker_new, Marker{file_length, disk_length}))
        return {MARKER_NAME, error};
    save_step(SaveStep::marker_written);
    if (int error = dos::rename_file(paths.marker_new, paths.marker)) return {MARKER_NAME, error};
    committed = true;
    save_step(SaveStep::committed);
    if (int error = dos::rename_file(paths.file_new, paths.file_inv))
        return {"FILE-INV.TLV", error};
    save_step(SaveStep::file_moved);
    if (int error = dos::rename_file(paths.disk_new, paths.disk_inv))
        return {"DISK-INV.TLV", error};
    save_step(SaveStep::disk_moved);
    if (int error = dos::remove_file(paths.marker)) return {MARKER_NAME, error};
    save_step(SaveStep::done);
    return {};
}

void discard_save(const InventoryPaths& paths) {
    remove_if_present(paths.file_new);
    remove_if_present(paths.disk_new);
    remove_if_present(paths.marker_new);
}

bool undo_commit(const InventoryPaths& paths) {
    if (!dos::file_exists(paths.file_new) || !dos::file_exists(paths.disk_new)) return false;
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
