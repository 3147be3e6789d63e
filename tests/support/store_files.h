#pragma once
// A fresh host directory mapped as drive C: for tests of the stored files,
// with the critical-error handler installed and no faults or memory limits.

#include <filesystem>
#include <string>
#include <vector>

namespace talliver::test {

class MappedDrive {
public:
    MappedDrive();
    ~MappedDrive();
    MappedDrive(const MappedDrive&) = delete;
    MappedDrive& operator=(const MappedDrive&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // Bytes of a host file below the root ("INV/FILE-INV.TLV"); empty when missing.
    std::vector<unsigned char> bytes(const std::string& relative) const;
    void write(const std::string& relative, const std::vector<unsigned char>& data) const;
    bool exists(const std::string& relative) const;
    // The names in a directory below the root, sorted.
    std::vector<std::string> names(const std::string& relative) const;

private:
    std::filesystem::path root_;
};

}  // namespace talliver::test
