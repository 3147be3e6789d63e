#pragma once
// DOS paths as the program writes them ("C:\DATA\FILE-INV.TLV", "A:*.*",
// "CONFIG.TLV") turned into a drive and the components below its root, and
// the current directory each drive keeps.
//
// A path with a drive letter is taken on that drive, relative to the drive's
// current directory unless it starts with "\". A path without a drive letter
// that starts with "\" is on the current drive (always C:). One without
// either names a place in the process's working directory, whatever C: is
// mapped to, so that CONFIG.TLV stays where the program was started. "." and
// ".." are resolved as DOS resolves them, by name, and never lead above the
// root. Both "\" and "/" separate components.

#include <memory>
#include <string>
#include <string_view>

#include "platform/drives/volume.h"

namespace talliver::dos::host {

struct DosPath {
    int drive = 2;             // 0 = A; C: for paths in the working directory
    bool working_dir = false;  // no drive letter, relative
    DosDir parts;              // upper case, normalised; the last may be a pattern
};

// ERR_INVALID_DRIVE for a drive that is not a letter.
int parse_dos_path(std::string_view path, DosPath& out);

// parts without its last component, and that component ("" for none).
DosDir parent_of(const DosPath& path);
std::string leaf_of(const DosPath& path);
// The whole path as a directory (an empty leaf dropped).
DosDir directory_of(const DosPath& path);

// The volume that serves the path (raises "not ready" for the drive as
// open_volume does).
int volume_for(const DosPath& path, std::shared_ptr<Volume>& volume);

// Forgets every drive's current directory (back to the roots).
void reset_current_directories();

}  // namespace talliver::dos::host
