#pragma once
// The drive map: which host location a drive letter names, and the volume
// that serves it. A drive is found, in this order, in a test override, in
// TALLIVER_DRIVE_<LETTER>, as "<letter>:" in the drives folder
// ($XDG_CONFIG_HOME/talliver/drives, by default ~/.config/talliver/drives),
// and for C: alone as the working directory at start-up; any other drive is
// not ready.

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/drives/volume.h"

namespace talliver::dos::host {

inline constexpr int DRIVE_COUNT = 26;
inline constexpr int DRIVE_C = 2;

// The host location of drive (0 = A), empty when the drive has no mapping.
std::string drive_location(int drive);

// The volume of the drive. A drive without mapping, whose location is
// missing, or whose location make_volume has no volume for, raises "Disk
// drive not ready" for it and gives ERR_CRITICAL.
int open_volume(int drive, std::shared_ptr<Volume>& volume);
// The same without raising anything: null where open_volume fails.
std::shared_ptr<Volume> mapped_volume(int drive);

// The volume for one place on the host, by its kind (st: its stat): a
// directory, a CD image or a CD/DVD drive's disc, a FAT image file or a
// block device; null for any other kind, and for a CD/DVD drive without an
// ISO 9660 disc. A drive mapped to a list of media (a changer) makes one for
// each medium.
std::shared_ptr<Volume> make_volume(const std::string& location, const struct stat& st, int drive);

// The working directory as a volume, for paths that name no drive.
std::shared_ptr<Volume> working_volume();

// Overrides, ahead of everything else: a location, or std::nullopt for "not
// mapped" (the tests' maps, and the commands' substitute_drive).
void set_drive_override(int drive, std::optional<std::string> location);
void clear_drive_overrides();
// The working directory for paths that name no drive; empty for the real one.
void set_working_override(const std::string& location);

}  // namespace talliver::dos::host
