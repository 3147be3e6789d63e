// Implements platform/drives/fat_image.h.
#include "platform/drives/fat_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/dos/dos_clock.h"
#include "platform/dos/short_names.h"
#include "platform/drives/disk_source.h"
#include "platform/drives/fat_layout.h"
#include "platform/names/long_names.h"
#include "platform/unique_fd.h"

namespace talliver::fat {

namespace {

// The long-name mark includes the volume bit, so a test for a label must rule out long-name
// entries first.
constexpr std::uint8_t ATTR_LONG_NAME = 0x0F;
constexpr std::uint8_t ATTR_VOLUME = 0x08;
constexpr std::uint8_t ATTR_DIRECTORY = 0x10;
// Directories are walked in steps of this size, so DirRecord has to match the 32 bytes of an
// on-disk entry, without padding.
constexpr std::size_t ENTRY = sizeof(DirRecord);

// Judges the sector by its parameter fields and not by its signature, since a boot sector and an
// MBR can end in the same one. mount() relies on these tests for divisors that are not 0.
bool valid_boot_sector(std::span<const std::uint8_t> sector) {
    const auto bpb = record_at<BiosParameterBlock>(sector, 0);
    std::uint32_t bps = le16(bpb.bytes_per_sector);
    std::uint32_t spc = bpb.sectors_per_cluster;
    if (bps != 512 && bps != 1024 && bps != 2048 && bps != 4096) return false;
    // A power of two shares no bit with the number below it: 8 & 7 is 0 and passes, 6 & 5 is 4 and
    // fails.
    if (spc == 0 || (spc & (spc - 1)) != 0) return false;
    if (le16(bpb.reserved_sectors) == 0 || bpb.fat_count == 0) return false;
    if (le16(bpb.total_sectors_16) == 0 && le32(bpb.total_sectors_32) == 0) return false;
    // The 32-bit count is looked at only when the 16-bit one is 0, because on FAT12 and FAT16
    // those bytes belong to other fields.
    if (le16(bpb.fat_sectors_16) == 0 &&
        le32(record_at<Fat32BootSector>(sector, 0).fat_sectors_32) == 0)
        return false;
    return true;
}

// The FAT partition types of the master boot record: FAT12, FAT16 (small,
// large and LBA) and FAT32 (CHS and LBA).
bool fat_partition(unsigned char type) {
    return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0B || type == 0x0C ||
           type == 0x0E;
}

}  // namespace

std::string FatDirEntry::name() const {
    // Both parts are padded with spaces on disk: "README  TXT" becomes "README.TXT", and "UTIL"
    // with a blank extension gets no dot. Only trailing spaces go; one inside a name stays.
    std::string base(raw_name, 8), ext(raw_name + 8, 3);
    while (!base.empty() && base.back() == ' ') base.pop_back();
    while (!ext.empty() && ext.back() == ' ') ext.pop_back();
    return ext.empty() ? base : base + "." + ext;
}

std::unique_ptr<FatVolume> FatVolume::open_file(const std::string& host_path, Status& status) {
    int error = 0;
    std::unique_ptr<ImageSource> source = dos::host::open_disk_source(host_path, error);
    if (!source) {
        status = Status::general_failure;
        return nullptr;
    }
    // The path goes along so that write_label can open the medium again for writing; the source
    // itself only reads.
    return open_source(std::move(source), status, host_path);
}

std::unique_ptr<FatVolume> FatVolume::open_source(std::unique_ptr<ImageSource> source,
                                                  Status& status, std::string writable_path) {
    auto volume = std::make_unique<FatVolume>(Token{});
    volume->source_ = std::move(source);
    volume->host_path_ = std::move(writable_path);
    // mount() reads through source_, which must therefore be set first. When it fails, the volume
    // and the source it owns are destroyed on return.
    status = volume->mount();
    if (status != Status::ok) return nullptr;
    return volume;
}

Status FatVolume::read_bytes(std::uint64_t offset, std::span<std::uint8_t> out) {
    return source_->read(offset, out) ? Status::ok : Status::sector_not_found;
}

Status FatVolume::mount() {
    std::uint8_t sector[SECTOR_BYTES];
    // A medium too short for one sector is no FAT volume, so the read's own status is replaced.
    if (read_bytes(0, sector) != Status::ok) return Status::general_failure;
    base_ = 0;
    if (!valid_boot_sector(sector)) {
        // An MBR: the first partition of a FAT type.
        const auto mbr = record_at<MasterBootRecord>(sector, 0);
        if (mbr.signature[0] != MBR_SIGNATURE[0] || mbr.signature[1] != MBR_SIGNATURE[1])
            return Status::general_failure;
        bool found = false;
        // The first entry of a FAT type in table order decides. If its boot sector turns out bad,
        // the mount fails and later partitions are not tried.
        for (const PartitionEntry& partition : mbr.partitions)
            if (fat_partition(partition.type)) {
                // Widened before the multiplication, or a partition starting beyond 4 GiB would
                // wrap to a wrong offset.
                base_ = std::uint64_t{le32(partition.first_sector)} * SECTOR_BYTES;
                found = true;
                break;
            }
        if (!found || read_bytes(base_, sector) != Status::ok || !valid_boot_sector(sector))
            return Status::general_failure;
    }
    const auto bpb = record_at<BiosParameterBlock>(sector, 0);
    const auto fat32 = record_at<Fat32BootSector>(sector, 0);
    bytes_per_sector_ = le16(bpb.bytes_per_sector);
    sectors_per_cluster_ = bpb.sectors_per_cluster;
    reserved_sectors_ = le16(bpb.reserved_sectors);
    fat_count_ = bpb.fat_count;
    root_entries_ = le16(bpb.root_entries);
    total_sectors_ =
        le16(bpb.total_sectors_16) ? le16(bpb.total_sectors_16) : le32(bpb.total_sectors_32);
    fat_sectors_ = le16(bpb.fat_sectors_16) ? le16(bpb.fat_sectors_16) : le32(fat32.fat_sectors_32);
    // Rounded up to whole sectors: 224 entries of 32 bytes are 7168 bytes, 14 sectors of 512.
    // FAT32 has no fixed root, so its 0 entries take 0 sectors.
    std::uint64_t root_sectors =
        (std::uint64_t{root_entries_} * ENTRY + bytes_per_sector_ - 1) / bytes_per_sector_;
    std::uint64_t first_data =
        reserved_sectors_ + std::uint64_t{fat_count_} * fat_sectors_ + root_sectors;
    // Must come before the subtraction below, which is unsigned and would wrap to a huge cluster
    // count.
    if (first_data >= total_sectors_) return Status::general_failure;
    // Sectors left over at the end that do not fill a cluster are not counted. A floppy of 2880
    // sectors with 1 reserved, 2 FATs of 9 and 14 for the root has its data at sector 33, which
    // leaves 2847 clusters of one sector.
    std::uint64_t clusters = (total_sectors_ - first_data) / sectors_per_cluster_;
    // The highest cluster number is the count plus 1, so this limit keeps it at 0FFFFFF6h, just
    // below the mark for a bad cluster.
    if (clusters < 1 || clusters > 0x0FFFFFF5) return Status::general_failure;
    cluster_count_ = static_cast<std::uint32_t>(clusters);
    // The cluster count alone decides the type: 4084 is still FAT12, 4085 is FAT16, 65524 is still
    // FAT16 and 65525 is FAT32.
    fat_bits_ = cluster_count_ < 4085 ? 12 : cluster_count_ < 65525 ? 16 : 32;
    if (fat_bits_ == 32) {
        // A FAT32 root is a cluster chain and must have no fixed entries; the smaller types must
        // have some. A volume that mixes the two is refused.
        if (root_entries_ != 0) return Status::general_failure;
        // The top four bits of a FAT32 entry are reserved and not part of the cluster number.
        root_cluster_ = le32(fat32.root_cluster) & 0x0FFFFFFF;
        if (root_cluster_ < 2 || root_cluster_ >= cluster_count_ + 2)
            return Status::general_failure;
    } else if (root_entries_ == 0) {
        return Status::general_failure;
    }
    // The FAT must hold an entry for every cluster.
    std::uint64_t fat_bytes = std::uint64_t{fat_sectors_} * bytes_per_sector_;
    // Compared in bits because a FAT12 entry takes one and a half bytes; the 2 stands for the
    // reserved entries before the first cluster. 2847 clusters need 2849 * 12 = 34188 bits, and 9
    // sectors of 512 bytes hold 36864. next_cluster() relies on this when it indexes the table.
    if (fat_bytes * 8 < (std::uint64_t{cluster_count_} + 2) * static_cast<unsigned>(fat_bits_))
        return Status::general_failure;
    fat_offset_ = base_ + std::uint64_t{reserved_sectors_} * bytes_per_sector_;
    // The fixed root follows the last FAT copy. On FAT32 this equals data_offset_ and is not used.
    root_offset_ = fat_offset_ + std::uint64_t{fat_count_} * fat_sectors_ * bytes_per_sector_;
    data_offset_ = base_ + first_data * bytes_per_sector_;
    return Status::ok;
}

// Loads the table at the first need, so listing a fixed root alone never reads it.
Status FatVolume::load_fat() {
    if (fat_loaded_) return Status::ok;
    // The 2 extra bytes make up for the rounding down and let the last FAT12 entry be read as 16
    // bits. For 2847 clusters that is 4273 + 2 = 4275 bytes, and the entry of cluster 2848 lies at
    // 4272 and 4273.
    std::uint64_t bytes =
        (std::uint64_t{cluster_count_} + 2) * static_cast<unsigned>(fat_bits_) / 8 + 2;
    // Tested before the allocation, so a boot sector that claims a huge FAT on a short image does
    // not cost the memory. The first half keeps the subtraction from wrapping.
    if (fat_offset_ > source_->size() || bytes > source_->size() - fat_offset_)
        return Status::sector_not_found;
    fat_.assign(static_cast<std::size_t>(bytes), 0);
    Status s = read_bytes(fat_offset_, fat_);
    if (s != Status::ok) return s;
    // Set only after a complete read, so a failed one is tried again at the next call.
    fat_loaded_ = true;
    return Status::ok;
}

// Does not check cluster: callers pass only 2 to cluster_count_ + 1, or the index would leave the
// table. Every end-of-chain mark becomes 0FFFFFFFh whatever the FAT type, and 0 means free. A
// bad-cluster mark passes through and then fails the range test of whoever follows the chain.
Status FatVolume::next_cluster(std::uint32_t cluster, std::uint32_t& next) {
    Status s = load_fat();
    if (s != Status::ok) return s;
    if (fat_bits_ == 12) {
        // Two FAT12 entries share three bytes. Cluster 4 starts at byte 6 and takes the low 12
        // bits of the word there; cluster 5 starts at byte 7 and takes the high 12.
        std::size_t at = cluster + cluster / 2;
        std::uint16_t v = le16(&fat_[at]);
        next = (cluster & 1) ? v >> 4 : v & 0x0FFF;
        if (next >= 0x0FF8) next = 0x0FFFFFFF;
    } else if (fat_bits_ == 16) {
        next = le16(&fat_[std::size_t{cluster} * 2]);
        if (next >= 0xFFF8) next = 0x0FFFFFFF;
    } else {
        next = le32(&fat_[std::size_t{cluster} * 4]) & 0x0FFFFFFF;
        if (next >= 0x0FFFFFF8) next = 0x0FFFFFFF;
    }
    return Status::ok;
}

// Hands visit the directory one block at a time, with the block's offset on the medium: the whole
// fixed root at once, or else a cluster. visit returns false to stop early, which still counts as
// ok.
Status FatVolume::for_each_dir_sector(
    std::uint32_t first_cluster, bool root,
    const std::function<bool(std::uint64_t, std::span<std::uint8_t>)>& visit) {
    std::vector<std::uint8_t> buffer;
    if (root && fat_bits_ != 32) {
        buffer.resize(std::size_t{root_entries_} * ENTRY);
        Status s = read_bytes(root_offset_, buffer);
        if (s != Status::ok) return s;
        visit(root_offset_, buffer);
        return Status::ok;
    }
    std::uint32_t cluster = root ? root_cluster_ : first_cluster;
    std::uint32_t cluster_bytes = bytes_per_sector_ * sectors_per_cluster_;
    buffer.resize(cluster_bytes);
    // A chain longer than the volume has clusters loops.
    for (std::uint32_t steps = 0;; ++steps) {
        // The range test comes before cluster - 2, which would wrap for 0 or 1. It also catches a
        // chain that runs into a free or bad cluster.
        if (cluster < 2 || cluster >= cluster_count_ + 2 || steps > cluster_count_)
            return Status::data_error;
        std::uint64_t offset = data_offset_ + std::uint64_t{cluster - 2} * cluster_bytes;
        Status s = read_bytes(offset, buffer);
        if (s != Status::ok) return s;
        if (!visit(offset, buffer)) return Status::ok;
        std::uint32_t next = 0;
        s = next_cluster(cluster, next);
        if (s != Status::ok) return s;
        if (next == 0x0FFFFFFF) return Status::ok;
        cluster = next;
    }
}

Status FatVolume::read_dir(std::uint32_t first_cluster, bool root,
                           std::vector<FatDirEntry>& entries, bool include_labels) {
    entries.clear();
    std::vector<FatDirEntry> read_now;
    // Only the root is kept; any other directory is read anew at each call. root_read_ is set
    // after success alone, so a failed read does not leave a partial root in use.
    if (root && !root_read_) {
        Status s = read_dir_sectors(0, true, root_entries_cache_);
        if (s != Status::ok) return s;
        root_read_ = true;
    } else if (!root) {
        Status s = read_dir_sectors(first_cluster, false, read_now);
        if (s != Status::ok) return s;
    }
    // Yields either the labels or everything else, never both, so no caller can mistake a label
    // for a file.
    for (const FatDirEntry& d : root ? root_entries_cache_ : read_now)
        if (((d.attribute & ATTR_VOLUME) != 0) == include_labels) entries.push_back(d);
    return Status::ok;
}

// Every entry of the directory in on-disk order, labels included.
Status FatVolume::read_dir_sectors(std::uint32_t first_cluster, bool root,
                                   std::vector<FatDirEntry>& entries) {
    entries.clear();
    // The long-name entries in front of a short entry, which may stand in
    // the sector or cluster before it.
    names::VfatRun run;
    return for_each_dir_sector(
        first_cluster, root, [&](std::uint64_t, std::span<std::uint8_t> bytes) {
            for (std::size_t at = 0; at + ENTRY <= bytes.size(); at += ENTRY) {
                const auto e = record_at<DirRecord>(bytes, at);
                if (e.name[0] == DIR_END) return false;
                if (e.name[0] == DIR_DELETED) {
                    run.drop();
                    continue;
                }
                if ((e.attribute & 0x3F) == ATTR_LONG_NAME) {
                    run.take(std::span<const std::uint8_t, ENTRY>(bytes.data() + at, ENTRY));
                    continue;
                }
                FatDirEntry d{};
                // A label's entry ends no run of its own; the name is the
                // short entry's as stored, 05h and all.
                if (!(e.attribute & ATTR_VOLUME))
                    d.long_name =
                        run.finish(std::span<const std::uint8_t, 11>(bytes.data() + at, 11));
                else
                    run.drop();
                std::memcpy(d.raw_name, e.name, sizeof e.name);
                if (e.name[0] == DIR_E5_NAME) d.raw_name[0] = static_cast<char>(DIR_DELETED);
                d.attribute = e.attribute;
                d.time = le16(e.time);
                d.date = le16(e.date);
                d.size = le32(e.size);
                d.first_cluster = le16(e.cluster_low) |
                                  (fat_bits_ == 32 ? std::uint32_t{le16(e.cluster_high)} << 16 : 0);
                entries.push_back(d);
            }
            return true;
        });
}

namespace {

// Keys are stored and looked up through this one function, so that "bin" asked for under "UTIL"
// meets the stored "UTIL\BIN".
std::string child_path(const std::string& parent, std::string_view name) {
    using dos::host::dos_upper;
    return parent.empty() ? dos_upper(name) : parent + '\\' + dos_upper(name);
}

}  // namespace

void FatVolume::remember_subdirectories(const std::string& path,
                                        const std::vector<FatDirEntry>& entries) {
    for (const FatDirEntry& d : entries) {
        // The dot entries lead to the directory itself or its parent, and list() never looks such
        // paths up in the cache. What is stored stays valid for the volume's life, since a label
        // write moves no directory.
        if (!(d.attribute & ATTR_DIRECTORY) || d.raw_name[0] == '.') continue;
        // The first of equal names wins, as in a search of the directory.
        dir_clusters_.emplace(child_path(path, d.name()), d.first_cluster);
    }
}

// Walks the components from the root, taking each first cluster from the cache when it can and
// reading the parent when not. entries serves as scratch space on the way, so its content means
// nothing after a failure. Without components the root is listed.
Status FatVolume::list(const std::vector<std::string>& components,
                       std::vector<FatDirEntry>& entries) {
    std::uint32_t cluster = 0;
    bool root = true;
    // A damaged directory may lead back to one of its ancestors.
    std::vector<std::uint32_t> on_path;
    std::string path;       // the components so far, for the cluster cache
    bool cacheable = true;  // until a "." or ".." comes on the way
    for (const std::string& component : components) {
        if (!component.empty() && component[0] == '.') cacheable = false;
        std::string next_path = cacheable ? child_path(path, component) : std::string();
        std::uint32_t next = 0;
        auto known = cacheable ? dir_clusters_.find(next_path) : dir_clusters_.end();
        if (known != dir_clusters_.end()) {
            next = known->second;
        } else {
            Status s = read_dir(cluster, root, entries, /*include_labels=*/false);
            if (s != Status::ok) return s;
            // All subdirectories are remembered, not just the one wanted, so a later walk into a
            // sibling skips this read.
            if (cacheable) remember_subdirectories(path, entries);
            const FatDirEntry* found = nullptr;
            for (const FatDirEntry& d : entries)
                if ((d.attribute & ATTR_DIRECTORY) &&
                    dos::host::same_dos_name(d.name(), component)) {
                    found = &d;
                    break;
                }
            if (!found) return Status::path_not_found;
            if (found->name() == "..") {
                // In a "..", cluster 0 stands for the root, on FAT32 too.
                if (found->first_cluster == 0) {
                    root = true;
                    cluster = 0;
                    continue;
                }
            } else if (found->name() == ".") {
                continue;
            }
            next = found->first_cluster;
        }
        cluster = next;
        path = std::move(next_path);
        // A named subdirectory that points to cluster 0 or to the FAT32 root's cluster would be
        // the root again, and so counts as damage.
        root = cluster == 0 || (fat_bits_ == 32 && cluster == root_cluster_);
        if (root || std::find(on_path.begin(), on_path.end(), cluster) != on_path.end())
            return Status::data_error;
        on_path.push_back(cluster);
    }
    Status s = read_dir(cluster, root, entries, /*include_labels=*/false);
    if (s == Status::ok && cacheable) remember_subdirectories(path, entries);
    return s;
}

Status FatVolume::read_label(char raw_name[11]) {
    std::vector<FatDirEntry> labels;
    Status s = read_dir(0, true, labels, /*include_labels=*/true);
    if (s != Status::ok) return s;
    if (labels.empty()) return Status::not_found;
    // The first label in on-disk order wins. The 11 bytes keep their padding and get no
    // terminator.
    std::memcpy(raw_name, labels.front().raw_name, 11);
    return Status::ok;
}

std::uint32_t FatVolume::free_clusters() {
    if (load_fat() != Status::ok) return 0;
    std::uint32_t count = 0;
    // Cluster numbers start at 2, so 2847 clusters are 2 to 2848.
    for (std::uint32_t c = 2; c < cluster_count_ + 2; ++c) {
        std::uint32_t next = 1;
        if (next_cluster(c, next) != Status::ok) break;
        if (next == 0) ++count;
    }
    return count;
}

std::uint64_t FatVolume::free_bytes() {
    // Widening the first factor makes the whole product 64 bits wide.
    return std::uint64_t{free_clusters()} * bytes_per_sector_ * sectors_per_cluster_;
}

Status FatVolume::file_clusters(const FatDirEntry& entry, std::vector<std::uint32_t>& chain) {
    chain.clear();
    const std::uint64_t bytes = cluster_bytes();
    if (bytes == 0) return Status::data_error;
    std::uint32_t cluster = entry.first_cluster;
    for (std::uint64_t covered = 0; covered < entry.size; covered += bytes) {
        if (cluster < 2 || cluster >= cluster_count_ + 2 || chain.size() > cluster_count_)
            return Status::data_error;
        chain.push_back(cluster);
        if (covered + bytes >= entry.size) break;
        std::uint32_t next = 0;
        if (const Status s = next_cluster(cluster, next); s != Status::ok) return s;
        if (next == 0x0FFFFFFF) return Status::data_error;  // the chain ends before the size
        cluster = next;
    }
    return Status::ok;
}

Status FatVolume::read_cluster(std::uint32_t cluster, std::uint32_t offset,
                               std::span<std::uint8_t> out) {
    if (cluster < 2 || cluster >= cluster_count_ + 2 || offset > cluster_bytes() ||
        out.size() > cluster_bytes() - offset)
        return Status::data_error;
    return read_bytes(data_offset_ + std::uint64_t{cluster - 2} * cluster_bytes() + offset, out);
}

Status FatVolume::write_label(std::string_view name11, bool rename) {
    if (host_path_.empty()) return Status::write_protected;
    // The root is read again after any attempt: a write that failed half-way
    // may have changed it all the same.
    root_read_ = false;
    // Where the entry goes: the label's own slot (rename) or the first free one.
    std::uint64_t slot = 0;
    bool have_slot = false;
    // Goes to the medium and not to the cached root, because the write needs the entry's offset,
    // which FatDirEntry does not carry.
    Status s =
        for_each_dir_sector(0, true, [&](std::uint64_t offset, std::span<std::uint8_t> bytes) {
            for (std::size_t at = 0; at + ENTRY <= bytes.size(); at += ENTRY) {
                const auto e = record_at<DirRecord>(bytes, at);
                bool end = e.name[0] == DIR_END;
                bool deleted = e.name[0] == DIR_DELETED;
                bool label = !end && !deleted && (e.attribute & 0x3F) != ATTR_LONG_NAME &&
                             (e.attribute & ATTR_VOLUME);
                // A new label may take a deleted entry or the one at the end mark. A rename passes
                // over deleted entries and gives up at the end mark.
                if (rename ? label : (end || deleted)) {
                    slot = offset + at;
                    have_slot = true;
                    return false;
                }
                if (end) return false;
            }
            return true;
        });
    if (s != Status::ok) return s;
    if (!have_slot) return rename ? Status::not_found : Status::no_room;

    // An image without any write permission is a disk with its tab set,
    // also for a user whom the system would let write it anyway (root).
    struct stat st {};
    if (::stat(host_path_.c_str(), &st) == 0 && (st.st_mode & 0222) == 0)
        return Status::write_protected;
    UniqueFd fd(::open(host_path_.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd)
        return (errno == EACCES || errno == EROFS || errno == EPERM) ? Status::write_protected
                                                                     : Status::general_failure;
    // Without this test the failure would show only at the write, and be reported as a general
    // failure.
    if (dos::host::read_only_device(fd.get())) return Status::write_protected;
    DirRecord entry{};
    if (rename) {
        // A rename starts from the stored entry, so that its attribute and other fields survive. A
        // new one starts from zeros, with no cluster and no size.
        if (::pread(fd.get(), &entry, ENTRY, static_cast<off_t>(slot)) != ENTRY)
            return Status::sector_not_found;
    } else {
        entry.attribute = ATTR_VOLUME;
    }
    constexpr std::size_t LABEL = sizeof entry.name;
    // Cut or padded to exactly 11 bytes: "DATA" is followed by 7 spaces.
    std::memcpy(entry.name, name11.data(), std::min(LABEL, name11.size()));
    for (std::size_t i = name11.size(); i < LABEL; ++i) entry.name[i] = ' ';
    const dos::host::DosStamp now = dos::host::dos_stamp(std::time(nullptr));
    put16(entry.time, now.time);
    put16(entry.date, now.date);
    // A short write counts as a failure, and the sync after each write keeps the order: the
    // directory entry is on the medium before a boot sector is touched.
    auto write_synced = [&](const void* data, std::size_t count, std::uint64_t at) {
        return ::pwrite(fd.get(), data, count, static_cast<off_t>(at)) ==
                   static_cast<ssize_t>(count) &&
               ::fsync(fd.get()) == 0;
    };
    bool ok = write_synced(&entry, ENTRY, slot);
    if (ok) {
        // The boot sector's copy, where the volume carries one (an extended boot record).
        std::uint8_t sector[SECTOR_BYTES];
        // A boot sector that cannot be read or carries no extended record is no failure: the
        // directory entry alone then holds the label. Once a copy is due, failing to write it
        // fails the call, although the entry has already changed.
        if (::pread(fd.get(), sector, sizeof sector, static_cast<off_t>(base_)) == sizeof sector) {
            // The extended record lies further on in a FAT32 boot sector, behind the fields that
            // only FAT32 has.
            const std::size_t extended = fat_bits_ == 32 ? offsetof(Fat32BootSector, extended)
                                                         : offsetof(Fat16BootSector, extended);
            const std::size_t label_at = extended + offsetof(ExtendedBootRecord, label);
            if (record_at<ExtendedBootRecord>(sector, extended).signature ==
                EXTENDED_BOOT_SIGNATURE) {
                ok = write_synced(entry.name, LABEL, base_ + label_at);
                // FAT32 keeps a backup boot sector (usually sector 6).
                if (ok && fat_bits_ == 32) {
                    std::uint16_t backup =
                        le16(record_at<Fat32BootSector>(sector, 0).backup_boot_sector);
                    // 0 means there is no backup. Any other number must lie in the reserved
                    // sectors, or the label would be written over the FAT or the data. Backup
                    // sector 6 with 512-byte sectors starts 3072 bytes into the volume.
                    if (backup != 0 && backup < reserved_sectors_) {
                        ok = write_synced(entry.name, LABEL,
                                          base_ + std::uint64_t{backup} * bytes_per_sector_ +
                                              label_at);
                    }
                }
            }
        }
    }
    return ok ? Status::ok : Status::general_failure;
}

}  // namespace talliver::fat
