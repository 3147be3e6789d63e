#include "tests/support/loop_device.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "tests/support/host_tools.h"

namespace talliver::test {

LoopDevice::LoopDevice(const std::string& image, bool read_only, long long offset) {
    std::string command = "losetup -f --show";
    if (read_only) command += " -r";
    if (offset) command += " -o " + std::to_string(offset);
    path_ = run_output(command + " " + shell_quoted(image));
    while (!path_.empty() && (path_.back() == '\n' || path_.back() == ' ')) path_.pop_back();
}

LoopDevice::~LoopDevice() {
    if (!path_.empty()) run_quiet("losetup -d " + shell_quoted(path_));
}

bool LoopDevice::swap(const std::string& image) {
    if (path_.empty()) return false;
    // Detached and attached again at once, as losetup does each, so that no
    // other losetup -f takes the device in between. The detach waits for the
    // last close (and the attach is refused) while anyone else holds the
    // device open.
    int device = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (device < 0 || ::ioctl(device, LOOP_CLR_FD) != 0) {
        if (device >= 0) ::close(device);
        return false;
    }
    ::close(device);
    device = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    const int backing = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    const bool swapped = device >= 0 && backing >= 0 && ::ioctl(device, LOOP_SET_FD, backing) == 0;
    if (backing >= 0) ::close(backing);
    if (device >= 0) ::close(device);
    return swapped;
}

std::string LoopDevice::unavailable() {
    if (geteuid() != 0) return "loop devices need root";
    if (access("/dev/loop-control", R_OK | W_OK) != 0) return "no /dev/loop-control";
    if (!have_tool("losetup")) return "losetup is missing (mount)";
    if (!have_tool("mkfs.fat") || !have_tool("mcopy")) return "mkfs.fat and mcopy are needed";
    return {};
}

}  // namespace talliver::test
