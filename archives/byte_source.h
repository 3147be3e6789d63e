#pragma once
// Where an archive's bytes come from: a file of a volume read through the
// DOS services (an archive on a FAT image, a block device or a CD is read
// through its volume, never mounted or copied out), or memory (a nested
// archive, a test, a fuzzer). Reads at an offset, so a reader can go
// straight to a central directory at the end.

#include <cstdint>
#include <span>
#include <string_view>

#include "console/dos_services.h"

namespace talliver::archives {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Bytes read into out from offset: all of out but at the end, 0 past the
    // end, -1 when the medium failed.
    virtual long read_at(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
    virtual std::uint64_t size() const = 0;
    // Every byte read so far, for the benchmarks.
    std::uint64_t bytes_read() const { return bytes_read_; }

protected:
    std::uint64_t bytes_read_ = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    long read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;
    std::uint64_t size() const override { return bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
};

// A file opened by DOS path. The file's own buffer is skipped: a reader asks
// for exactly what it needs, and a floppy is slow.
class DosFileSource final : public ByteSource {
public:
    // error: 0, or why the file could not be opened.
    DosFileSource(std::string_view dos_path, int& error);
    long read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;
    std::uint64_t size() const override { return size_; }

private:
    dos::File file_;
    std::uint64_t size_ = 0;
};

// Reads exactly out.size() bytes at offset; false at the end or on failure.
bool read_exact(ByteSource& source, std::uint64_t offset, std::span<std::uint8_t> out);

}  // namespace talliver::archives
