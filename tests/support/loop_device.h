#pragma once
// A loop device over an image file for one test (losetup), detached when the
// test ends, whatever way it ends. Loop devices need root and
// /dev/loop-control; where the machine cannot make them, unavailable() says
// why, for GTEST_SKIP.
//
// Tests run side by side and share the machine's loop devices: a device one
// test lets go of may at once be another's, and another test's losetup may
// hold a device open for a moment, which puts a detach off. So the tests
// that use loop devices take turns (hold_loop_devices, which the first
// LoopDevice of a test takes); a swap waits for the detach to be done; and
// the device is detached at the end only while it still holds this test's
// image.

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

    // "/dev/loopN", empty when the attach failed (or the device was lost).
    const std::string& path() const { return path_; }
    // The medium changed: the same device detached and attached to another
    // image. False when that failed, as it does while the device is held
    // open: then the device is let go of for good.
    bool swap(const std::string& image);
    // True while this process has the device open.
    bool open_here() const;

    // Empty when loop devices can be made here, else the reason.
    static std::string unavailable();
    // Waits for this test's turn at the machine's loop devices and keeps it
    // until the test process ends (tests run one to a process under ctest).
    static void hold_loop_devices();
    // Waits until the device holds no image (a detach put off while someone
    // held it open is done); false when it still holds one after a while.
    static bool wait_detached(const std::string& device);

private:
    bool holds(const std::string& image) const;

    std::string path_;
    std::string image_;
};

}  // namespace talliver::test
