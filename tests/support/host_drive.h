#pragma once
// A drive letter mapped to a fresh temporary directory for one test, with
// the critical errors it raises recorded. TZ is UTC so DOS times are fixed.

#include <string>
#include <vector>

#include "console/dos_services.h"
#include "tests/support/temp_tree.h"

namespace talliver::test {

struct CriticalCall {
    int code;
    bool disk_error;
    int drive;
    std::string reason;  // empty unless the host said more than the code
};

class HostDrive {
public:
    explicit HostDrive(char letter = 'X');
    ~HostDrive();
    HostDrive(const HostDrive&) = delete;
    HostDrive& operator=(const HostDrive&) = delete;

    const TempTree& tree() const { return tree_; }
    char letter() const { return letter_; }
    // "X:\" followed by the DOS path.
    std::string dos(std::string_view path) const;

    // Every critical error raised since the drive was made (or last cleared).
    static std::vector<CriticalCall>& criticals();

private:
    TempTree tree_;
    char letter_;
};

// The aliases a search gives, in order.
std::vector<std::string> search_names(const std::string& pattern, unsigned mask);

}  // namespace talliver::test
