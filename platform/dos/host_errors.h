#pragma once
// How host failures become DOS error numbers. The critical ones (a read-only
// filesystem, EIO) run the critical-error hook for the drive they met, so the
// caller finds critical_error_text filled and ERR_CRITICAL returned.

#include "console/dos_services.h"

namespace talliver::dos::host {

enum class Access { read, write };

// drive: 0 = A. Access tells a read fault from a write fault for EIO.
int error_from_errno(int err, int drive, Access access);

// The drive has no mapping, or its host location is missing.
int raise_not_ready(int drive);

}  // namespace talliver::dos::host
