// Implements platform/drives/fat_drive.h.
#include "platform/drives/fat_drive.h"

#include <algorithm>
#include <cstring>

#include "platform/dos/short_names.h"

namespace talliver::dos::host {

namespace {

// A file of the volume, read cluster by cluster as it is asked for: an
// archive's reader wants its central directory at the end, not the data
// before it. The chain is taken from the FAT at the open, so a damaged one
// fails there, as a whole read did. The drive outlives its streams, which
// live within one operation.
class ClusterStream final : public ReadOnlyStream {
public:
    ClusterStream(FatDrive& drive, std::vector<std::uint32_t> chain, std::uint32_t size,
                  std::uint32_t cluster_bytes)
        : drive_(drive), chain_(std::move(chain)), size_(size), cluster_bytes_(cluster_bytes) {}
    long read(void* buffer, std::size_t count, int& error) override {
        auto* out = static_cast<std::uint8_t*>(buffer);
        std::size_t done = 0;
        while (done < count && at_ < size_) {
            const std::size_t index = static_cast<std::size_t>(at_ / cluster_bytes_);
            const auto within = static_cast<std::uint32_t>(at_ % cluster_bytes_);
            const std::size_t n = static_cast<std::size_t>(
                std::min<std::uint64_t>({count - done, cluster_bytes_ - within, size_ - at_}));
            const int e = drive_.read_cluster(chain_[index], within, {out + done, n});
            if (e != ERR_NONE) {
                error = e;
                return done ? static_cast<long>(done) : -1;
            }
            done += n;
            at_ += n;
        }
        return static_cast<long>(done);
    }
    long length(int&) override { return static_cast<long>(size_); }

private:
    FatDrive& drive_;
    std::vector<std::uint32_t> chain_;
    std::uint32_t size_;
    std::uint32_t cluster_bytes_;
};

}  // namespace

int FatDrive::list(const DosDir& dir, std::vector<DirEntry>& entries) {
    entries.clear();
    return use([&](fat::FatVolume& v) -> int {
        std::vector<fat::FatDirEntry> found;
        if (const int e = status_error(v.list(dir, found))) return e;
        for (const fat::FatDirEntry& f : found) {
            DirEntry d;
            std::string name = f.name();
            name.copy(d.name, 12);
            d.attribute = f.attribute;
            d.time = f.time;
            d.date = f.date;
            d.size = std::min(f.size, DOS_SIZE_MAX);
            d.long_name = f.long_name;
            entries.push_back(std::move(d));
        }
        return ERR_NONE;
    });
}

// Listing is the check: a missing component comes back as path not found, and a damaged chain
// raises the critical error. The entries themselves are dropped.
int FatDrive::check_directory(const DosDir& dir) {
    return use([&](fat::FatVolume& v) -> int {
        std::vector<fat::FatDirEntry> found;
        return status_error(v.list(dir, found));
    });
}

int FatDrive::find_entry(const DosDir& dir, std::string_view name, std::uint8_t& attribute) {
    return use([&](fat::FatVolume& v) -> int {
        fat::FatDirEntry entry{};
        if (const int e = find(v, dir, name, entry)) return e;
        attribute = entry.attribute;
        return ERR_NONE;
    });
}

int FatDrive::open(const DosDir& dir, std::string_view name, OpenMode mode,
                   std::unique_ptr<FileStream>& stream) {
    if (mode != OpenMode::read_binary)
        return raise_critical_error(CRIT_WRITE_PROTECT, true, drive_);
    return use([&](fat::FatVolume& v) -> int {
        fat::FatDirEntry entry{};
        if (const int e = find(v, dir, name, entry)) return e;
        if (entry.attribute & ATTR_DIRECTORY) return ERR_ACCESS_DENIED;
        std::vector<std::uint32_t> chain;
        if (const int e = status_error(v.file_clusters(entry, chain))) return e;
        stream =
            std::make_unique<ClusterStream>(*this, std::move(chain), entry.size, v.cluster_bytes());
        return ERR_NONE;
    });
}

int FatDrive::read_cluster(std::uint32_t cluster, std::uint32_t offset,
                           std::span<std::uint8_t> out) {
    return use([&](fat::FatVolume& v) -> int {
        return status_error(v.read_cluster(cluster, offset, out));
    });
}

// The volume is never changed but for its label.
int FatDrive::rename(const DosDir&, std::string_view, const DosDir&, std::string_view) {
    return raise_critical_error(CRIT_WRITE_PROTECT, true, drive_);
}
int FatDrive::remove(const DosDir&, std::string_view) {
    return raise_critical_error(CRIT_WRITE_PROTECT, true, drive_);
}
int FatDrive::make_directory(const DosDir&, std::string_view) {
    return raise_critical_error(CRIT_WRITE_PROTECT, true, drive_);
}

int FatDrive::read_label(char raw_name[11]) {
    return use([&](fat::FatVolume& v) -> int {
        fat::Status s = v.read_label(raw_name);
        // status_error would make this "file not found"; a volume without a label ends the search
        // instead.
        if (s == fat::Status::not_found) return ERR_NO_MORE_FILES;
        return status_error(s);
    });
}

int FatDrive::write_label(std::string_view name11, bool create) {
    return use([&](fat::FatVolume& v) -> int {
        // The volume's flag is the reverse of create: true looks for the existing label, false for
        // a free slot.
        fat::Status s = v.write_label(name11, /*rename=*/!create);
        if (s == fat::Status::no_room || s == fat::Status::not_found) return ERR_ACCESS_DENIED;
        return status_error(s);
    });
}

int FatDrive::free_space(DiskSpace& space) {
    return use([&](fat::FatVolume& v) -> int {
        space.bytes_per_sector = v.bytes_per_sector();
        space.sectors_per_cluster = v.sectors_per_cluster();
        // Keep the product within 32 bits, as DOS reports a large disk.
        std::uint64_t cluster_bytes =
            std::uint64_t{space.bytes_per_sector} * space.sectors_per_cluster;
        // With clusters of 32768 bytes the limit is 131071, so 262144 free clusters (8 GiB) are
        // reported as 131071, just under 4 GiB. The test for 0 guards the division.
        std::uint64_t most = cluster_bytes ? 4294967295u / cluster_bytes : 0;
        space.available_clusters =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(v.free_clusters(), most));
        return ERR_NONE;
    });
}

// Plain outcomes are only translated, while the others raise the critical error on the spot. Call
// it once for each failure, or the error is raised twice.
int FatDrive::status_error(fat::Status s) const {
    switch (s) {
    case fat::Status::ok:
        return ERR_NONE;
    case fat::Status::not_found:
        return ERR_FILE_NOT_FOUND;
    case fat::Status::path_not_found:
        return ERR_PATH_NOT_FOUND;
    case fat::Status::no_room:
        return ERR_ACCESS_DENIED;
    case fat::Status::write_protected:
        return raise_critical_error(CRIT_WRITE_PROTECT, true, drive_);
    case fat::Status::sector_not_found:
        return raise_critical_error(CRIT_SECTOR_NOT_FOUND, true, drive_);
    case fat::Status::data_error:
        return raise_critical_error(CRIT_DATA_ERROR, true, drive_);
    case fat::Status::general_failure:
        break;
    }
    return raise_critical_error(CRIT_GENERAL_FAILURE, true, drive_);
}

// Takes the first match in on-disk order, files and directories alike. entry is left alone unless
// the name is found.
int FatDrive::find(fat::FatVolume& v, const DosDir& dir, std::string_view name,
                   fat::FatDirEntry& entry) const {
    std::vector<fat::FatDirEntry> found;
    if (const int e = status_error(v.list(dir, found))) return e;
    for (const fat::FatDirEntry& f : found)
        if (same_dos_name(f.name(), name)) {
            entry = f;
            return ERR_NONE;
        }
    return ERR_FILE_NOT_FOUND;
}

}  // namespace talliver::dos::host
