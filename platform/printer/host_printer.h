#pragma once
// "PRN": the report goes where TALLIVER_PRINTER says. A value beginning
// with "|" is a command run by /bin/sh that gets the report on its standard
// input (its own output goes to /dev/null so it cannot disturb the screen);
// any other value is a file or device path that is appended to. Unset: "|lp"
// when lp is on the PATH, else there is no printer.
//
// Nothing here blocks the program: a command that fails, ends early or stops
// reading (for longer than the stall timeout) is a printer gone off line.
// What follows is dropped and the next write fails with the device error
// "Write fault", as DOS reports such a printer; the report itself runs on.

#include <memory>

#include "platform/drives/volume.h"

namespace talliver::dos::host {

// ERR_CRITICAL ("Device error Disk drive not ready") when there is no printer.
int open_printer(std::unique_ptr<FileStream>& stream);

void set_printer_stall_ms(int milliseconds);

}  // namespace talliver::dos::host
