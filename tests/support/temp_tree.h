#pragma once
// A fresh host directory for a test, removed with everything in it at the
// end. Helpers make files (sparse, with a given size, mode and time),
// directories and links below it.

#include <ctime>
#include <string>
#include <string_view>

namespace talliver::test {

class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& path() const { return root_; }
    std::string at(std::string_view relative) const;

    // size by truncate (no data written); mtime in seconds since the epoch, -1 to leave it.
    void file(std::string_view relative, long long size = 0, std::time_t mtime = -1,
              int mode = 0644) const;
    void write(std::string_view relative, std::string_view content) const;
    std::string read(std::string_view relative) const;
    void dir(std::string_view relative, int mode = 0755) const;
    void link(std::string_view relative, std::string_view target) const;

private:
    std::string root_;
};

// Sets a file's (or a directory's) access and modification times to when,
// seconds since the epoch; false when it cannot.
bool set_mtime(const std::string& host_path, std::time_t when);

// The calendar fields of a date and time as they stand (no zone, nothing
// normalised: a month of 13 stays 13).
std::tm calendar_fields(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// Seconds since the epoch for a UTC date and time, for a file's mtime.
std::time_t utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

}  // namespace talliver::test
