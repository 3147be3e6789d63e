#pragma once
// --add: each MEDIUM (a directory, a disk image, a device: anything a drive
// may be mapped to) is mapped in turn to the scan drive and taken as
// Add/Update takes a disk: the same walk into the catalogue, replacing what
// it held under the disk's name. The name is the volume label, or without
// one the medium's file name as the disk changer offers it; the description
// is --description or blank; labels are never written. One line per medium
// on standard error, a live count while it is read when standard error is a
// terminal, and one save at the end.

#include "commands/command_line.h"

namespace talliver {

// Returns the exit status.
int run_add(const CommandLine& line, const char* date_text);

}  // namespace talliver
