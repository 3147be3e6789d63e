#pragma once
// How host failures become DOS error numbers. The critical ones (a read-only
// filesystem, EIO) run the critical-error hook for the drive they met, so the
// caller finds critical_error_text filled and ERR_CRITICAL returned.

#include <string>
#include <string_view>

#include "console/dos_services.h"

namespace talliver::dos::host {

enum class Access { read, write };

// drive: 0 = A. Access tells a read fault from a write fault for EIO.
int error_from_errno(int err, int drive, Access access);

// The drive has no mapping, or its host location is missing.
int raise_not_ready(int drive);

// A critical error's reason about a host path: "<path>: <why>", the path cut
// in its middle so that the whole stays within CRITICAL_REASON_MAX.
std::string host_reason(std::string_view host_path, std::string_view why);

}  // namespace talliver::dos::host
