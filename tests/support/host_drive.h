#pragma once
// A fresh temporary host directory mapped as a drive for one test, with
// helpers that build a fixture tree in it. The critical-error handler is
// installed and local time is UTC, so names, times and messages come out as
// the program sees them. The directory is removed afterwards.

#include <ctime>
#include <string>
#include <string_view>

namespace talliver::test {

class HostDrive {
public:
    explicit HostDrive(char letter);
    ~HostDrive();
    HostDrive(const HostDrive&) = delete;
    HostDrive& operator=(const HostDrive&) = delete;

    const std::string& root() const { return root_; }
    char letter() const { return letter_; }
    // Paths below the root, with "/" between components.
    void make_dir(std::string_view relative, std::time_t mtime = 0);
    void make_file(std::string_view relative, long size = 0, std::time_t mtime = 0);
    void make_symlink(std::string_view relative, std::string_view target);
    void remove(std::string_view relative);  // a file or a whole directory

private:
    std::string host_path(std::string_view relative) const;
    char letter_;
    std::string root_;
};

// Seconds since the epoch for a UTC date and time.
std::time_t utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

}  // namespace talliver::test
