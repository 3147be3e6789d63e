// Feeds arbitrary bytes to the CD image reader and to a drive mapped to them:
// damage must give a status or a failed search, never a crash, a read past
// the image, or a walk that does not end.
//
// The input is the image from sector 16 (its volume descriptors) on: the 16
// sectors before it are never read and are given as zeros, which keeps the
// corpus small. The corpus was made with xorriso and genisoimage from small
// trees (-no-pad), a 5 GiB sparse file's image cut after its directory, each
// with its first 32768 bytes taken off.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "console/dos_services.h"
#include "platform/drives/iso_image.h"
#include "platform/host_testing.h"
#include "platform/unique_fd.h"

using namespace talliver;

namespace {

constexpr std::size_t SYSTEM_AREA = 16 * iso::SECTOR_BYTES;

// The image in memory; a read past its end is the reader's fault.
class MemoryImage final : public iso::SectorSource {
public:
    explicit MemoryImage(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    bool read(std::uint32_t lsn, std::uint32_t count, std::uint8_t* out) override {
        const std::uint64_t end = (std::uint64_t{lsn} + count) * iso::SECTOR_BYTES;
        if (end > bytes_.size()) __builtin_trap();
        std::memcpy(out, bytes_.data() + std::size_t{lsn} * iso::SECTOR_BYTES,
                    std::size_t{count} * iso::SECTOR_BYTES);
        return true;
    }
    std::uint64_t sectors() const override { return bytes_.size() / iso::SECTOR_BYTES; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Every directory the reader reaches, each extent once, and a little of
// every file.
void walk_records(iso::IsoImage& image) {
    std::deque<iso::Extent> pending{image.root()};
    std::set<std::uint32_t> seen{image.root().lsn};
    std::vector<iso::IsoEntry> entries;
    std::uint8_t buffer[3000];
    while (!pending.empty()) {
        const iso::Extent dir = pending.front();
        pending.pop_front();
        if (image.read_directory(dir, entries) != iso::Status::ok) continue;
        for (const iso::IsoEntry& e : entries) {
            if (e.kind != iso::IsoEntry::Kind::named) continue;
            if (e.directory) {
                if (seen.insert(e.extents.front().lsn).second) pending.push_back(e.extents.front());
                continue;
            }
            std::size_t got = 0;
            image.read_data(e, 0, buffer, got);
            if (e.size > sizeof buffer) image.read_data(e, e.size - sizeof buffer, buffer, got);
        }
    }
}

// The drive's walk, as the disk scan makes it. Each directory it lists has
// data of its own, so it cannot list more directories than the image has
// sectors.
void walk_drive(std::uint64_t sectors) {
    char raw[11];
    dos::find_volume_label('A', raw);
    dos::DiskSpace space;
    dos::get_disk_space(1, space);
    std::deque<std::string> pending{"A:\\"};
    std::uint64_t listed = 0;
    while (!pending.empty()) {
        const std::string dir = std::move(pending.front());
        pending.pop_front();
        dos::FindData found;
        int rc = dos::find_first(dir + "*.*", 0x37, found);
        if (rc == dos::ERR_NONE && ++listed > sectors + 1) __builtin_trap();
        for (; rc == dos::ERR_NONE; rc = dos::find_next(found)) {
            if (found.name[0] == '.') continue;
            const std::string path = dir + found.name;
            if (found.attribute & dos::ATTR_DIRECTORY) {
                pending.push_back(path + "\\");
                continue;
            }
            int error = 0;
            dos::File file = dos::open_file(path, dos::OpenMode::read_binary, error);
            char buffer[512];
            if (file.is_open()) file.read(buffer, sizeof buffer);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(SYSTEM_AREA, 0);
    bytes.insert(bytes.end(), data, data + size);

    iso::Status status;
    auto image = iso::IsoImage::open_source(std::make_unique<MemoryImage>(bytes), status);
    if (image) walk_records(*image);

    // The drive reads a host file; a memory file stands in for it.
    UniqueFd fd(memfd_create("iso_image_fuzz", MFD_CLOEXEC));
    if (!fd || ::write(fd.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        return 0;
    dos::map_drive('A', "/proc/self/fd/" + std::to_string(fd.get()));
    walk_drive(bytes.size() / iso::SECTOR_BYTES);
    dos::unmap_drive('A');
    return 0;
}
