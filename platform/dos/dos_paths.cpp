// Implements platform/dos/dos_paths.h, and the current drive and directory
// services of console/dos_services.h.
#include "platform/dos/dos_paths.h"

#include <array>

#include "console/ascii_case.h"

#include "platform/dos/short_names.h"
#include "platform/drives/host_drives.h"

namespace talliver::dos {

namespace host {

namespace {

// A full path such as "C:\DATA" is at most this long.
constexpr std::size_t CURRENT_DIRECTORY_MAX = 64;

std::array<DosDir, DRIVE_COUNT>& current_directories() {
    static std::array<DosDir, DRIVE_COUNT> dirs;
    return dirs;
}

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

void append_components(std::string_view text, DosDir& parts) {
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = at;
        while (end < text.size() && !is_separator(text[end])) ++end;
        const std::string_view part = text.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            // DOS cuts every component to 8.3 ("INVENTORY" is INVENTOR), as
            // a directory made under such a name is cut; a component that
            // is no name (a wildcard pattern) stays as typed.
            std::string cut;
            parts.push_back(creation_name(part, cut) ? cut : dos_upper(part));
        }
        at = end + 1;
    }
}

std::string full_directory(int drive) {
    std::string text = std::string(1, static_cast<char>('A' + drive)) + ":\\";
    const DosDir& dir = current_directories()[static_cast<std::size_t>(drive)];
    for (std::size_t i = 0; i < dir.size(); ++i) {
        if (i) text.push_back('\\');
        text += dir[i];
    }
    return text;
}

}  // namespace

int parse_dos_path(std::string_view path, DosPath& out) {
    out = DosPath{};
    bool has_drive = false;
    if (path.size() >= 2 && path[1] == ':') {
        const char letter = ascii_upper(path[0]);
        if (letter < 'A' || letter > 'Z') return ERR_INVALID_DRIVE;
        out.drive = letter - 'A';
        has_drive = true;
        path.remove_prefix(2);
    }
    const bool absolute = !path.empty() && is_separator(path[0]);
    if (!has_drive && !absolute) {
        out.working_dir = true;
    } else if (!absolute) {
        out.parts = current_directories()[static_cast<std::size_t>(out.drive)];
    }
    append_components(path, out.parts);
    // A path that ends in a separator, ".", or ".." names a directory, not a leaf.
    if (!path.empty()) {
        const std::size_t last = path.find_last_of("\\/");
        const std::string_view tail = last == std::string_view::npos ? path : path.substr(last + 1);
        if (tail.empty() || tail == "." || tail == "..") out.parts.emplace_back();
    } else {
        out.parts.emplace_back();
    }
    return ERR_NONE;
}

DosDir parent_of(const DosPath& path) {
    if (path.parts.empty()) return {};
    return DosDir(path.parts.begin(), path.parts.end() - 1);
}

std::string leaf_of(const DosPath& path) {
    return path.parts.empty() ? std::string{} : path.parts.back();
}

DosDir directory_of(const DosPath& path) {
    if (!path.parts.empty() && path.parts.back().empty()) return parent_of(path);
    return path.parts;
}

int volume_for(const DosPath& path, std::shared_ptr<Volume>& volume) {
    if (path.working_dir) {
        volume = working_volume();
        return ERR_NONE;
    }
    return open_volume(path.drive, volume);
}

void reset_current_directories() {
    current_directories() = {};
}

}  // namespace host

char current_drive() {
    return static_cast<char>('A' + host::DRIVE_C);
}

int get_current_directory(std::string& full) {
    full = host::full_directory(host::DRIVE_C);
    if (full.size() > host::CURRENT_DIRECTORY_MAX) full.resize(host::CURRENT_DIRECTORY_MAX);
    return ERR_NONE;
}

int change_directory(std::string_view path) {
    host::DosPath p;
    // A directory change always speaks of a drive: without a letter, the current one.
    const bool names_drive = path.size() >= 2 && path[1] == ':';
    const std::string text =
        names_drive ? std::string(path) : std::string("C:") + std::string(path);
    if (const int e = host::parse_dos_path(text, p)) return e;
    host::DosDir dir = host::directory_of(p);
    std::shared_ptr<host::Volume> volume;
    if (const int e = host::volume_for(p, volume)) return e;
    if (const int e = volume->check_directory(dir)) return e;
    host::current_directories()[static_cast<std::size_t>(p.drive)] = std::move(dir);
    return ERR_NONE;
}

}  // namespace talliver::dos
