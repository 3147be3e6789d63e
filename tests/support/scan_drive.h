#pragma once
// A fresh temporary directory mapped as a drive for one scan test, with the
// program's own critical-error handler installed (so critical_error_text reads
// as the user sees it) and local time in UTC. The tree is built through
// tree(); everything is removed and unmapped afterwards.

#include <ctime>
#include <string_view>

#include "tests/support/temp_tree.h"

namespace talliver::test {

class ScanDrive {
public:
    explicit ScanDrive(char letter = 'A');
    ~ScanDrive();
    ScanDrive(const ScanDrive&) = delete;
    ScanDrive& operator=(const ScanDrive&) = delete;

    const TempTree& tree() const { return tree_; }
    char letter() const { return letter_; }
    // Paths below the root with "/" between components; missing parents are made.
    void make_dir(std::string_view relative) const;
    void make_file(std::string_view relative, long long size = 0, std::time_t mtime = -1) const;
    void make_symlink(std::string_view relative, std::string_view target) const;
    void remove(std::string_view relative) const;  // a file or a whole directory

private:
    TempTree tree_;
    char letter_;
};

// Seconds since the epoch for a UTC date and time.
std::time_t utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

}  // namespace talliver::test
