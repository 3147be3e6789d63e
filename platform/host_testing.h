#pragma once
// Test controls of the host side of the DOS services. Tests only: the
// program never calls these.

#include <cstdint>
#include <string>

namespace talliver::dos {

// Drive mapping at run time, ahead of the environment and the drives folder.
void map_drive(char letter, const std::string& host_path);
void unmap_drive(char letter);  // the drive is not ready, whatever the environment says
void clear_drive_maps();        // back to the environment, the drives folder and C:
// The folder "CONFIG.TLV" and other names without a drive are found in, in
// place of the process's working directory (clear_drive_maps undoes it).
void set_working_folder(const std::string& host_path);
// Every drive's current directory back to its root.
void reset_current_directories();

// The free-memory budget in bytes (what the catalogue holds is still taken off).
void set_memory_budget(std::uint64_t bytes);

// How long a printer may refuse data before it counts as off line.
void set_printer_stall_timeout(int milliseconds);

// Fault injection: the nth call of op from now (1 = the next one) fails with
// error, a DOS error number; ERR_CRITICAL makes it a critical "Write fault"
// on the drive of the call. Faults for different calls may be pending at once.
enum class FaultOp { open_write, write, sync, close, rename, remove, mkdir };
void inject_fault(FaultOp op, int nth, int error);
void clear_faults();

}  // namespace talliver::dos
