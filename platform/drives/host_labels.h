#pragma once
// Volume labels of directory drives: a directory has a label only when it is
// the root of a mounted filesystem that carries one, as the udev links under
// /dev/disk/by-label tell.

#include <sys/types.h>

#include <string>
#include <string_view>

namespace talliver::dos::host {

// The label of the filesystem mounted at host_dir, empty when it is not a
// mount root or its filesystem has no label.
std::string mount_label(const std::string& host_dir,
                        const char* by_label_dir = "/dev/disk/by-label");

// The label of the block device dev as named in by_label_dir ("\x20" escapes
// decoded), empty when none names it.
std::string device_label(dev_t dev, const char* by_label_dir);

// At most 11 characters, each non-ASCII or unprintable character as "_",
// blank-padded to 11 bytes.
std::string label_bytes(std::string_view label);

}  // namespace talliver::dos::host
