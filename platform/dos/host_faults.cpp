// Implements platform/dos/host_faults.h, and the drive maps and fault
// injection of platform/host_testing.h.
#include "platform/dos/host_faults.h"

#include <algorithm>
#include <vector>

#include "console/ascii_case.h"
#include "console/dos_services.h"
#include "platform/dos/dos_paths.h"
#include "platform/drives/host_drives.h"

namespace talliver::dos {

namespace {

// Keeps a list of planned failures for file operations to run into, and passes drive and folder
// overrides on to the host layer. inject_fault adds an entry; injected_fault counts it down on
// each matching call until it fires and is dropped. The list lives as long as the process, so a
// fault that has not fired stays armed until clear_faults.
struct PendingFault {
    FaultOp op;
    int remaining;
    int error;
};

std::vector<PendingFault>& pending() {
    static std::vector<PendingFault> faults;
    return faults;
}

}  // namespace

void inject_fault(FaultOp op, int nth, int error) {
    // An nth of 0 would count down to -1 and be erased without firing.
    if (nth < 1) nth = 1;
    pending().push_back({op, nth, error});
}

void clear_faults() {
    pending().clear();
}

void map_drive(char letter, const std::string& host_path) {
    host::set_drive_override(ascii_upper(letter) - 'A', host_path);
}

void unmap_drive(char letter) {
    host::set_drive_override(ascii_upper(letter) - 'A', std::nullopt);
}

void clear_drive_maps() {
    host::clear_drive_overrides();
}

void set_working_folder(const std::string& host_path) {
    host::set_working_override(host_path);
}

void reset_current_directories() {
    host::reset_current_directories();
}

namespace host {

int injected_fault(FaultOp op, int drive) {
    std::vector<PendingFault>& faults = pending();
    if (faults.empty()) return ERR_NONE;
    int error = ERR_NONE;
    // Entries for the same op count down together. If two reach zero on one call, the earlier one
    // gives the error and both are dropped.
    for (PendingFault& f : faults)
        if (f.op == op && --f.remaining == 0 && error == ERR_NONE) error = f.error;
    std::erase_if(faults, [](const PendingFault& f) { return f.remaining <= 0; });
    if (error == ERR_CRITICAL) return raise_critical_error(CRIT_WRITE_FAULT, true, drive);
    return error;
}

}  // namespace host
}  // namespace talliver::dos
