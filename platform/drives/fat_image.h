#pragma once
// A FAT12, FAT16 or FAT32 volume held in a disk image file or on a block
// device: a bare volume (floppies and their images) or the first FAT
// partition of an MBR-partitioned medium (USB sticks, cards). Directories
// are read as DOS reads them, in their on-disk order; the medium is opened
// read-only and written only to set the volume label. Any damage (a bad boot
// sector, a cluster chain that loops or leaves the volume, a directory that
// never ends, a truncated image) is reported as a status, never read past.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace talliver::fat {

// Outcomes, named after the DOS critical errors they become.
enum class Status {
    ok,
    not_found,         // no such entry, or no label
    path_not_found,    // a directory on the way does not exist
    write_protected,   // the image file cannot be written
    sector_not_found,  // a read or write past the end of the image
    data_error,        // a damaged FAT chain or directory
    general_failure,   // not a FAT volume, or a host failure
    no_room,           // no free directory entry for a new label
};

// One directory entry of the image, decoded.
struct FatDirEntry {
    char raw_name[11];  // as stored (first byte 05h already turned back into E5h)
    std::uint8_t attribute;
    std::uint16_t time;
    std::uint16_t date;
    std::uint32_t size;
    std::uint32_t first_cluster;
    std::string long_name;     // from its VFAT long-name entries, UTF-8; "" when none
    std::string name() const;  // "NAME.EXT", or "." and ".."
};

// Where the image's bytes come from (the image file or the device through
// platform/drives/disk_source.h, or memory in tests and the fuzzer): reads of
// whole ranges, false past the end.
class ImageSource {
public:
    virtual ~ImageSource() = default;
    virtual bool read(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
    virtual std::uint64_t size() const = 0;
};

// The file system of one image, read as DOS reads it.
class FatVolume {
public:
    // Opens the image file (or block device) read-only. Null with status set
    // when it is not a FAT volume or cannot be read.
    static std::unique_ptr<FatVolume> open_file(const std::string& host_path, Status& status);
    // Over any image source. writable_path: where a label write opens the
    // medium for writing; empty for a source that is never written (tests,
    // the fuzzer), whose label writes fail as write-protected.
    static std::unique_ptr<FatVolume> open_source(std::unique_ptr<ImageSource> source,
                                                  Status& status, std::string writable_path = {});

    // The entries of a directory in on-disk order, deleted and long-name
    // entries left out. components: the path below the root ("UTIL", "BIN"),
    // matched case-insensitively against the stored names.
    Status list(const std::vector<std::string>& components, std::vector<FatDirEntry>& entries);
    // The root directory's volume label entry (11 raw bytes).
    Status read_label(char raw_name[11]);
    // Creates the label entry (create) or renames it; keeps the boot sector's
    // label field in step. The directory entry is written first, in one
    // sector, and synced: a crash leaves the old or the new label.
    Status write_label(std::string_view name11, bool rename);
    // Free clusters times the cluster size.
    std::uint64_t free_bytes();
    std::uint32_t free_clusters();
    std::uint32_t bytes_per_sector() const { return bytes_per_sector_; }
    std::uint32_t sectors_per_cluster() const { return sectors_per_cluster_; }
    // The clusters of a file in order, as many as its size needs, from the
    // FAT alone (no data is read); data_error for a chain that ends early,
    // loops or leaves the volume.
    Status file_clusters(const FatDirEntry& entry, std::vector<std::uint32_t>& chain);
    // out.size() bytes at offset within one cluster of the data area.
    Status read_cluster(std::uint32_t cluster, std::uint32_t offset, std::span<std::uint8_t> out);
    std::uint32_t cluster_bytes() const { return bytes_per_sector_ * sectors_per_cluster_; }
    int fat_bits() const { return fat_bits_; }

    struct Token {};  // only the open functions make volumes
    explicit FatVolume(Token) {}

private:
    Status mount();
    Status read_bytes(std::uint64_t offset, std::span<std::uint8_t> out);
    Status next_cluster(std::uint32_t cluster, std::uint32_t& next);
    Status for_each_dir_sector(
        std::uint32_t first_cluster, bool root,
        const std::function<bool(std::uint64_t, std::span<std::uint8_t>)>& visit);
    Status read_dir(std::uint32_t first_cluster, bool root, std::vector<FatDirEntry>& entries,
                    bool include_labels);
    Status read_dir_sectors(std::uint32_t first_cluster, bool root,
                            std::vector<FatDirEntry>& entries);
    Status load_fat();
    void remember_subdirectories(const std::string& path, const std::vector<FatDirEntry>& entries);

    std::unique_ptr<ImageSource> source_;
    std::string host_path_;   // empty for in-memory sources
    std::uint64_t base_ = 0;  // byte offset of the volume in the image
    std::uint32_t bytes_per_sector_ = 0;
    std::uint32_t sectors_per_cluster_ = 0;
    std::uint32_t reserved_sectors_ = 0;
    std::uint32_t fat_count_ = 0;
    std::uint32_t root_entries_ = 0;
    std::uint32_t total_sectors_ = 0;
    std::uint32_t fat_sectors_ = 0;
    std::uint32_t root_cluster_ = 0;  // FAT32
    std::uint32_t cluster_count_ = 0;
    std::uint64_t fat_offset_ = 0, root_offset_ = 0, data_offset_ = 0;
    int fat_bits_ = 0;
    std::vector<std::uint8_t> fat_;  // the first FAT, read once
    bool fat_loaded_ = false;
    // First clusters of the directories met in listings, by their path in
    // upper case ("UTIL\BIN"): a directory's children are found without
    // reading the parent again, which for wide trees made a scan quadratic.
    std::unordered_map<std::string, std::uint32_t> dir_clusters_;
    // The root's entries, labels included, read once: taking a disk reads
    // its label and then lists its root, and a floppy drive is slow.
    std::vector<FatDirEntry> root_entries_cache_;
    bool root_read_ = false;
};

}  // namespace talliver::fat
