#pragma once
// A loop device over an image file for one test (losetup), detached when the
// test ends, whatever way it ends. Loop devices need root and
// /dev/loop-control; where the machine cannot make them, unavailable() says
// why, for GTEST_SKIP.

#include <string>

namespace talliver::test {

class LoopDevice {
public:
    // Attaches a free loop device to image (read_only: losetup -r; offset:
    // the device starts that many bytes into the image, as a partition).
    explicit LoopDevice(const std::string& image, bool read_only = false, long long offset = 0);
    ~LoopDevice();
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    // "/dev/loopN", empty when the attach failed.
    const std::string& path() const { return path_; }
    // The medium changed: the same device detached and attached to another
    // image. False when that failed, as it does while the device is held
    // open by anyone.
    bool swap(const std::string& image);

    // Empty when loop devices can be made here, else the reason.
    static std::string unavailable();

private:
    std::string path_;
};

}  // namespace talliver::test
