#pragma once
// Where an archive's bytes come from: a file of a volume read through the
// DOS services (an archive on a FAT image, a block device or a CD is read
// through its volume, never mounted or copied out), or memory (a nested
// archive, a test, a fuzzer). Reads at an offset, so a reader can go
// straight to a central directory at the end.

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string_view>
#include <unordered_map>

#include "console/dos_services.h"

namespace talliver::archives {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Bytes read into out from offset: all of out but at the end, 0 past the
    // end, -1 when the medium failed.
    virtual long read_at(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
    virtual std::uint64_t size() const = 0;
    // Every byte read from the medium so far, for the benchmarks.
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

// A file opened by DOS path, read in whole sectors past the file's own
// 64 KB buffer, and each sector once: a reader asks for what it needs, goes
// back to what it read (libarchive finds a ZIP's end, then its directory,
// then each member's header), and a floppy is slow.
class DosFileSource final : public ByteSource {
public:
    // error: 0, or why the file could not be opened.
    DosFileSource(std::string_view dos_path, int& error);
    long read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;
    std::uint64_t size() const override { return size_; }

private:
    static constexpr std::size_t SECTOR = 512;
    // Sectors kept, at most; beyond, the oldest half goes.
    static constexpr std::size_t SECTORS_KEPT = 2048;
    // Reads the sectors first to first + count - 1 that are not held yet.
    bool fill(std::uint64_t first, std::uint64_t count);

    dos::File file_;
    std::uint64_t size_ = 0;
    std::unordered_map<std::uint64_t, std::array<std::uint8_t, SECTOR>> sectors_;
    std::deque<std::uint64_t> order_;  // sectors in the order they were read
};

// Reads exactly out.size() bytes at offset; false at the end or on failure.
bool read_exact(ByteSource& source, std::uint64_t offset, std::span<std::uint8_t> out);

}  // namespace talliver::archives
