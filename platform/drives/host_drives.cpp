// Implements platform/drives/host_drives.h.
#include "platform/drives/host_drives.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/dos/host_errors.h"
#include "platform/drives/disk_source.h"
#include "platform/drives/iso_volume.h"
#include "platform/drives/media_list.h"

namespace talliver::dos::host {

namespace {

// Turns a drive number into a host location, and that into the volume that serves it.
// drive_location picks the location; mapped_volume stats it and reuses the drive's cached volume
// while path, device and inode agree, and otherwise has make_volume choose one by the kind of host
// file. Lists of media skip the stat and go to changer_volume. Overrides, cached volumes and the
// working directory's override share one table under one mutex, and setting or clearing drive
// overrides drops the cached volumes concerned.
struct Override {
    bool active = false;
    std::optional<std::string> location;
};

struct CachedVolume {
    std::string location;
    dev_t dev = 0;
    ino_t ino = 0;
    std::shared_ptr<Volume> volume;
    bool changer = false;
};

struct DriveTable {
    std::mutex mutex;
    std::array<Override, DRIVE_COUNT> overrides;
    std::array<CachedVolume, DRIVE_COUNT> cache;
    std::shared_ptr<Volume> working;  // a test's working directory
};

DriveTable& table() {
    static DriveTable t;
    return t;
}

// The first call fixes the directory for the whole run, so a later chdir has no effect on it. If
// getcwd fails, "." stands in.
const std::string& startup_directory() {
    static const std::string dir = [] {
        char buffer[4096];
        return std::string(getcwd(buffer, sizeof buffer) ? buffer : ".");
    }();
    return dir;
}

std::string config_home() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return xdg;
    const std::string home = expand_home("~");
    // "~" coming back unchanged means no home is known; the empty result makes drive_location skip
    // the drives folder.
    return home == "~" ? std::string() : home + "/.config";
}

// A changer keeps its place in its list for the whole run: it is made once
// for its location, not found anew by the identity of a host file.
std::shared_ptr<Volume> changer_volume(int drive, const std::string& location) {
    DriveTable& t = table();
    // Held while the changer is made, so two threads cannot each make one. make_changer_volume
    // must therefore not call anything here that locks the table, as std::mutex is not recursive.
    std::lock_guard lock(t.mutex);
    CachedVolume& c = t.cache[static_cast<std::size_t>(drive)];
    if (!c.volume || c.location != location || !c.changer)
        c = {location, 0, 0, make_changer_volume(location, drive), true};
    return c.volume;
}

}  // namespace

std::string drive_location(int drive) {
    if (drive < 0 || drive >= DRIVE_COUNT) return {};
    // The start-up directory is taken before the first lookup can be told apart from it.
    const std::string& start = startup_directory();
    {
        DriveTable& t = table();
        std::lock_guard lock(t.mutex);
        const Override& o = t.overrides[static_cast<std::size_t>(drive)];
        // An active override ends the search even when it holds std::nullopt: the drive is then
        // unmapped, whatever the environment or the drives folder says.
        if (o.active) return o.location.value_or(std::string{});
    }
    const char letter = static_cast<char>('A' + drive);
    // Drive 3 gives TALLIVER_DRIVE_D here and the entry "d:" below.
    const std::string var = std::string("TALLIVER_DRIVE_") + letter;
    if (const char* value = std::getenv(var.c_str()); value && *value) return value;
    const std::string home = config_home();
    if (!home.empty()) {
        std::string entry = home + "/talliver/drives/" + static_cast<char>('a' + drive) + ":";
        struct stat st;
        // lstat also accepts a dangling link. The drive stays mapped to it and the stat in
        // mapped_volume fails, so C: does not slip back to the start-up directory.
        if (lstat(entry.c_str(), &st) == 0) return entry;
    }
    if (drive == DRIVE_C) return start;
    return {};
}

std::shared_ptr<Volume> make_volume(const std::string& location, const struct stat& st, int drive) {
    if (S_ISDIR(st.st_mode)) return make_directory_volume(location, drive);
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) return nullptr;
    // A CD image, or the disc in a CD/DVD drive.
    if (is_iso_image(location)) return make_iso_volume(location, drive);
    if (S_ISREG(st.st_mode)) return make_image_volume(location, drive);
    // A CD/DVD drive without a disc is not ready, and is looked at again
    // at its next use, when a disc may have come.
    if (cd_drive(location)) return nullptr;
    return make_block_volume(location, drive);
}

std::shared_ptr<Volume> mapped_volume(int drive) {
    const std::string location = drive_location(drive);
    if (names_media_list(location)) return changer_volume(drive, location);
    struct stat st;
    if (location.empty() || stat(location.c_str(), &st) != 0) return nullptr;

    DriveTable& t = table();
    std::shared_ptr<Volume> cached;
    {
        std::lock_guard lock(t.mutex);
        CachedVolume& c = t.cache[static_cast<std::size_t>(drive)];
        if (c.volume && c.location == location && c.dev == st.st_dev && c.ino == st.st_ino)
            cached = c.volume;
    }
    if (cached) {
        cached->host_seen(st);
        return cached;
    }
    std::shared_ptr<Volume> fresh = make_volume(location, st, drive);
    if (!fresh) return nullptr;
    fresh->host_seen(st);
    std::lock_guard lock(t.mutex);
    t.cache[static_cast<std::size_t>(drive)] = {location, st.st_dev, st.st_ino, fresh};
    return fresh;
}

int open_volume(int drive, std::shared_ptr<Volume>& volume) {
    volume = mapped_volume(drive);
    if (volume) return ERR_NONE;
    // A mapping to a place that is not there names the place, so that the
    // user mends the path rather than the mapping.
    const std::string location = drive_location(drive);
    struct stat st;
    if (!location.empty() && !names_media_list(location) && stat(location.c_str(), &st) != 0)
        return raise_critical_error(CRIT_NOT_READY, true, drive,
                                    host_reason(location, std::strerror(errno)));
    return raise_not_ready(drive);
}

std::shared_ptr<Volume> working_volume() {
    {
        DriveTable& t = table();
        std::lock_guard lock(t.mutex);
        if (t.working) return t.working;
    }
    // Made once and kept apart from the table, so clearing an override comes back to this same
    // volume.
    static const std::shared_ptr<Volume> volume =
        make_directory_volume(startup_directory(), DRIVE_C);
    return volume;
}

void set_working_override(const std::string& location) {
    std::shared_ptr<Volume> volume =
        location.empty() ? nullptr : make_directory_volume(location, DRIVE_C);
    DriveTable& t = table();
    std::lock_guard lock(t.mutex);
    t.working = std::move(volume);
}

void set_drive_override(int drive, std::optional<std::string> location) {
    if (drive < 0 || drive >= DRIVE_COUNT) return;
    DriveTable& t = table();
    std::lock_guard lock(t.mutex);
    t.overrides[static_cast<std::size_t>(drive)] = {true, std::move(location)};
    // Dropped even when the location is the same, so a changer is made anew and loses its place in
    // the list.
    t.cache[static_cast<std::size_t>(drive)] = {};
}

void clear_drive_overrides() {
    DriveTable& t = table();
    std::lock_guard lock(t.mutex);
    t.overrides = {};
    t.cache = {};
    t.working = nullptr;
}

}  // namespace talliver::dos::host
