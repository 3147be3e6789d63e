#pragma once
// A drive letter mapped to a fresh temporary host directory for one test,
// removed with everything in it afterwards. TZ is UTC so DOS times are
// fixed; faults and current directories are cleared, the memory budget is
// ample and the memory guards start afresh. The critical errors the drive
// raises are either recorded for the test to read (criticals()) or taken
// by the program's own handler, so that critical_error_text reads as the
// user sees it.

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_tree.h"

namespace talliver::test {

struct CriticalCall {
    int code;
    bool disk_error;
    int drive;
    std::string reason;  // empty unless the host said more than the code
};

enum class Criticals { recorded, shown };

class HostDrive {
public:
    explicit HostDrive(char letter = 'X', Criticals criticals = Criticals::recorded);
    ~HostDrive();
    HostDrive(const HostDrive&) = delete;
    HostDrive& operator=(const HostDrive&) = delete;

    const TempTree& tree() const { return tree_; }
    std::filesystem::path host() const { return tree_.path(); }
    char letter() const { return letter_; }
    // "X:\" followed by the DOS path.
    std::string dos(std::string_view path) const;
    // "X:", as an inventory path.
    std::string dos_root() const { return std::string(1, letter_) + ":"; }

    // Paths below the root with "/" between components; missing parents are made.
    void make_dir(std::string_view relative) const;
    void make_file(std::string_view relative, long long size = 0, std::time_t mtime = -1) const;
    void make_symlink(std::string_view relative, std::string_view target) const;
    void remove(std::string_view relative) const;  // a file or a whole directory

    // Bytes of a host file below the root ("INV/FILE-INV.TLV"); empty when missing.
    std::vector<unsigned char> bytes(const std::string& relative) const;
    void write(const std::string& relative, const std::vector<unsigned char>& data) const;
    bool exists(const std::string& relative) const;
    // The names in a directory below the root, sorted.
    std::vector<std::string> names(const std::string& relative) const;

    // Every critical error recorded since the drive was made (or last cleared).
    static std::vector<CriticalCall>& criticals();

private:
    TempTree tree_;
    char letter_;
};

// The aliases a search gives, in order.
std::vector<std::string> search_names(const std::string& pattern, unsigned mask);

}  // namespace talliver::test
