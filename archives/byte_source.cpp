// Implements archives/byte_source.h.
#include "archives/byte_source.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace talliver::archives {

long MemorySource::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset >= bytes_.size()) return 0;
    const std::size_t n =
        std::min<std::size_t>(out.size(), bytes_.size() - static_cast<std::size_t>(offset));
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
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<long>::max())) return -1;
    const long n = file_.read_at(static_cast<long>(offset), out.data(), out.size());
    if (n > 0) bytes_read_ += static_cast<std::uint64_t>(n);
    return n;
}

bool read_exact(ByteSource& source, std::uint64_t offset, std::span<std::uint8_t> out) {
    return source.read_at(offset, out) == static_cast<long>(out.size());
}

}  // namespace talliver::archives
