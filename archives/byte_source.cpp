// Implements archives/byte_source.h.
#include "archives/byte_source.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace talliver::archives {

long MemorySource::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset >= bytes_.size()) return 0;
    const std::size_t n =
        std::min<std::size_t>(out.size(), bytes_.size() - static_cast<std::size_t>(offset));
    if (n == 0) return 0;  // an empty out may have no storage at all
    std::memcpy(out.data(), bytes_.data() + offset, n);
    bytes_read_ += n;
    return static_cast<long>(n);
}

DosFileSource::DosFileSource(std::string_view dos_path, int& error)
    : file_(dos::open_file(dos_path, dos::OpenMode::read_binary, error)) {
    if (error != dos::ERR_NONE) return;
    const long n = file_.length();
    if (n < 0) {
        error = file_.error();
        return;
    }
    size_ = static_cast<std::uint64_t>(n);
}

long DosFileSource::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset >= size_) return 0;
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size_ - offset));
    if (n == 0) return 0;
    const std::uint64_t first = offset / SECTOR;
    const std::uint64_t last = (offset + n - 1) / SECTOR;
    // Runs of sectors not held are read in one piece each.
    for (std::uint64_t s = first; s <= last;) {
        if (sectors_.count(s)) {
            ++s;
            continue;
        }
        std::uint64_t end = s;
        while (end + 1 <= last && !sectors_.count(end + 1)) ++end;
        if (!fill(s, end - s + 1)) return -1;
        s = end + 1;
    }
    std::size_t done = 0;
    for (std::uint64_t s = first; s <= last; ++s) {
        const auto held = sectors_.find(s);
        if (held == sectors_.end()) return -1;  // never: a read is far smaller than the cache
        const std::array<std::uint8_t, SECTOR>& sector = held->second;
        const std::size_t from = s == first ? static_cast<std::size_t>(offset % SECTOR) : 0;
        const std::size_t take = std::min(SECTOR - from, n - done);
        std::memcpy(out.data() + done, sector.data() + from, take);
        done += take;
    }
    return static_cast<long>(done);
}

bool DosFileSource::fill(std::uint64_t first, std::uint64_t count) {
    if (first * SECTOR > static_cast<std::uint64_t>(std::numeric_limits<long>::max())) return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count * SECTOR), 0);
    const long got = file_.read_at(static_cast<long>(first * SECTOR), bytes.data(), bytes.size());
    if (got < 0) return false;
    bytes_read_ += static_cast<std::uint64_t>(got);
    // Only what the file holds is kept; past its end a sector is zeros, and
    // read_at never hands those out.
    if (static_cast<std::uint64_t>(got) <
        std::min<std::uint64_t>(count * SECTOR, size_ - first * SECTOR))
        return false;
    if (sectors_.size() + count > SECTORS_KEPT) {
        for (std::size_t i = order_.size() / 2; i > 0; --i) {
            sectors_.erase(order_.front());
            order_.pop_front();
        }
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        std::array<std::uint8_t, SECTOR>& sector = sectors_[first + i];
        std::memcpy(sector.data(), bytes.data() + i * SECTOR, SECTOR);
        order_.push_back(first + i);
    }
    return true;
}

bool read_exact(ByteSource& source, std::uint64_t offset, std::span<std::uint8_t> out) {
    return source.read_at(offset, out) == static_cast<long>(out.size());
}

}  // namespace talliver::archives
