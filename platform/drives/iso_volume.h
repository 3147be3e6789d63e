#pragma once
// Drives mapped to an ISO 9660 medium: a CD image file or a CD/DVD drive's
// device. Such a drive is read-only, as DOS's CD-ROM extension showed a disc:
// the label is the volume identifier; names are the ISO names without their
// version, with aliases by the directory drives' rule where they are not 8.3;
// directories are 10h, files 01h, either with 02h when flagged hidden; times
// as recorded; no free space; every write fails as on a write-protected disk.

#include <memory>
#include <string>

#include "platform/drives/volume.h"

namespace talliver::dos::host {

// Whether the host file or device at path holds an ISO 9660 volume (sector
// 16 is its primary volume descriptor). Reads one sector.
bool is_iso_image(const std::string& path);

// The drive (0 = A) over the medium at path. The medium is opened anew when
// the host file changes, or when a disc in a drive is changed for another.
std::shared_ptr<Volume> make_iso_volume(const std::string& path, int drive);

}  // namespace talliver::dos::host
