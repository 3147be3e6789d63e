#pragma once
// The device layer: the bytes of a FAT medium as the host holds them, an
// image file or a block device (a whole disk, a partition, a floppy drive, a
// loop device), read with pread and never written. Every FAT drive reads its
// medium through a source opened here, so that what a scan reads can be
// counted in one place (bench/).

#include <memory>
#include <string>

#include "platform/drives/fat_image.h"

namespace talliver::dos::host {

// Opens the image file or block device read-only; its size is the file's, or
// the device's (BLKGETSIZE64). Null with error set to the errno of the
// failure: ENOMEDIUM for a device that holds no medium (a size of 0),
// EINVAL for a location that is neither a regular file nor a block device.
std::unique_ptr<fat::ImageSource> open_disk_source(const std::string& host_path, int& error);

// True when fd is a block device set read-only (BLKROGET): the kernel lets
// root open it for writing all the same, and then refuses the writes.
bool read_only_device(int fd);

// True when path is a CD/DVD drive (CDROM_GET_CAPABILITY), with a disc in
// it or not.
bool cd_drive(const std::string& path);

// Benchmarks and tests that count reads: every source opened from now on is handed to wrap, and
// the drive reads through what it returns (nullptr: sources as they are).
using SourceWrap = std::unique_ptr<fat::ImageSource> (*)(std::unique_ptr<fat::ImageSource>);
void wrap_disk_sources(SourceWrap wrap);

}  // namespace talliver::dos::host
