/*
 * Attaches an image file to a loop device with losetup, exchanges the image under the same device
 * path with the kernel's loop ioctls, and detaches on destruction. The constructor takes a lock
 * shared by the test processes before it attaches anything. From then on path_ is the state that
 * counts: while it is empty, swap and the destructor leave every device alone. What a device holds
 * is read from sysfs, both to wait for a detach and to check ownership before one.
 */
#include "tests/support/loop_device.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/host_tools.h"

namespace talliver::test {

namespace {

namespace fs = std::filesystem;

// The image a loop device is attached to, as the kernel names it; empty
// when it holds none.
std::string backing_file(const std::string& device) {
    // For /dev/loop3 this reads /sys/block/loop3/loop/backing_file; when that cannot be opened the
    // string stays empty, which callers take as no image.
    std::ifstream in("/sys/block/" + fs::path(device).filename().string() + "/loop/backing_file");
    std::string file;
    std::getline(in, file);
    return file;
}

}  // namespace

void LoopDevice::hold_loop_devices() {
    // Never closed: the turn ends with the process.
    static const int lock = [] {
        // O_CLOEXEC keeps programs started from here from inheriting the descriptor: flock belongs
        // to the open file, so such a child could hold the turn after this process has ended.
        const int fd =
            ::open("/tmp/talliver-loop-devices.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        while (fd >= 0 && ::flock(fd, LOCK_EX) != 0 && errno == EINTR) {}
        return fd;
    }();
    (void)lock;
}

LoopDevice::LoopDevice(const std::string& image, bool read_only, long long offset) {
    hold_loop_devices();
    std::string command = "losetup -f --show";
    if (read_only) command += " -r";
    if (offset) command += " -o " + std::to_string(offset);
    // --show prints the device path with a line end, which must go before the path is opened or
    // compared.
    path_ = run_output(command + " " + shell_quoted(image));
    while (!path_.empty() && (path_.back() == '\n' || path_.back() == ' ')) path_.pop_back();
    image_ = image;
}

LoopDevice::~LoopDevice() {
    if (!path_.empty() && holds(image_)) run_quiet("losetup -d " + shell_quoted(path_));
}

bool LoopDevice::holds(const std::string& image) const {
    std::error_code ignored;
    const std::string file = backing_file(path_);
    // Both paths are resolved first, since the test may have given a relative path or a symlink
    // where the kernel reports an absolute one.
    return !file.empty() &&
           fs::weakly_canonical(file, ignored) == fs::weakly_canonical(image, ignored);
}

bool LoopDevice::swap(const std::string& image) {
    if (path_.empty()) return false;
    // Detached and attached again at once, as losetup does each, so that no
    // other losetup -f takes the device in between.
    int device = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    const bool cleared = device >= 0 && ::ioctl(device, LOOP_CLR_FD) == 0;
    // Closed before the wait, because this descriptor would itself put the detach off. LOOP_CLR_FD
    // can succeed while the image is still attached, and LOOP_SET_FD refuses a device that has
    // one.
    if (device >= 0) ::close(device);
    bool swapped = false;
    if (cleared && wait_detached(path_)) {
        device = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
        const int backing = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
        swapped = device >= 0 && backing >= 0 && ::ioctl(device, LOOP_SET_FD, backing) == 0;
        if (backing >= 0) ::close(backing);
        if (device >= 0) ::close(device);
    }
    if (swapped)
        image_ = image;
    else
        path_.clear();  // detached when its holder lets go, and no longer ours
    return swapped;
}

bool LoopDevice::open_here() const {
    std::error_code ignored;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd", ignored))
        if (fs::read_symlink(fd.path(), ignored) == path_) return true;
    return false;
}

bool LoopDevice::wait_detached(const std::string& device) {
    for (int tries = 0; tries < 200; ++tries) {
        if (backing_file(device).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string LoopDevice::unavailable() {
    if (geteuid() != 0) return "loop devices need root";
    if (access("/dev/loop-control", R_OK | W_OK) != 0) return "no /dev/loop-control";
    if (!have_tool("losetup")) return "losetup is missing (mount)";
    if (!have_tool("mkfs.fat") || !have_tool("mcopy")) return "mkfs.fat and mcopy are needed";
    return {};
}

}  // namespace talliver::test
