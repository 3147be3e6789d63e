#pragma once
// File streams over host file descriptors, and the console sink.

#include <memory>

#include "platform/drives/volume.h"
#include "platform/unique_fd.h"

namespace talliver::dos::host {

// Failures are mapped for drive (0 = A): EIO while reading is a read fault,
// while writing a write fault.
std::unique_ptr<FileStream> make_fd_stream(UniqueFd fd, int drive);

// "CON": takes what is written and shows nothing (reports to the screen are
// drawn through the screen layer); reads give the end at once.
std::unique_ptr<FileStream> make_console_sink();

}  // namespace talliver::dos::host
