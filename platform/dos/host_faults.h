#pragma once
// The host side's view of injected faults (see platform/host_testing.h).

#include "platform/host_testing.h"

namespace talliver::dos::host {

// Counts one call of op. 0 when it goes ahead; otherwise the error it fails
// with, a critical one already raised for drive (0 = A).
int injected_fault(FaultOp op, int drive);

}  // namespace talliver::dos::host
