#pragma once
// The on-disk structures of a FAT volume and of the partition table before
// it, byte for byte. Every field is a byte array, so the structs have no
// padding and their integers may stand at odd offsets; the integers are
// little-endian whatever the host. Records are copied out of the bytes read
// (record_at), never pointed into them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace talliver::fat {

// At the start of every boot sector of FAT12, FAT16 and FAT32.
struct BiosParameterBlock {
    unsigned char jump[3];               // offset 0
    char oem_name[8];                    // offset 3
    unsigned char bytes_per_sector[2];   // offset 11
    unsigned char sectors_per_cluster;   // offset 13
    unsigned char reserved_sectors[2];   // offset 14
    unsigned char fat_count;             // offset 16
    unsigned char root_entries[2];       // offset 17
    unsigned char total_sectors_16[2];   // offset 19, 0 when the 32-bit count holds it
    unsigned char media;                 // offset 21
    unsigned char fat_sectors_16[2];     // offset 22, 0 on FAT32
    unsigned char sectors_per_track[2];  // offset 24
    unsigned char heads[2];              // offset 26
    unsigned char hidden_sectors[4];     // offset 28
    unsigned char total_sectors_32[4];   // offset 32
};

// The extended boot record: the label and serial number, present only when
// signature is EXTENDED_BOOT_SIGNATURE.
struct ExtendedBootRecord {
    unsigned char drive_number;  // offset 0
    unsigned char reserved;      // offset 1
    unsigned char signature;     // offset 2
    unsigned char serial[4];     // offset 3
    char label[11];              // offset 7
    char file_system[8];         // offset 18
};

// The boot sector of FAT12 and FAT16.
struct Fat16BootSector {
    BiosParameterBlock bpb;       // offset 0
    ExtendedBootRecord extended;  // offset 36
    unsigned char code[448];      // offset 62
    unsigned char signature[2];   // offset 510
};

struct Fat32BootSector {
    BiosParameterBlock bpb;               // offset 0
    unsigned char fat_sectors_32[4];      // offset 36
    unsigned char flags[2];               // offset 40
    unsigned char version[2];             // offset 42
    unsigned char root_cluster[4];        // offset 44
    unsigned char info_sector[2];         // offset 48
    unsigned char backup_boot_sector[2];  // offset 50, 0 for none
    unsigned char reserved[12];           // offset 52
    ExtendedBootRecord extended;          // offset 64
    unsigned char code[420];              // offset 90
    unsigned char signature[2];           // offset 510
};

// One partition of the master boot record.
struct PartitionEntry {
    unsigned char status;           // offset 0
    unsigned char chs_first[3];     // offset 1
    unsigned char type;             // offset 4
    unsigned char chs_last[3];      // offset 5
    unsigned char first_sector[4];  // offset 8, in 512-byte sectors
    unsigned char sector_count[4];  // offset 12
};

struct MasterBootRecord {
    unsigned char code[446];       // offset 0
    PartitionEntry partitions[4];  // offset 446
    unsigned char signature[2];    // offset 510, 55h AAh
};

// One entry of a directory.
struct DirRecord {
    unsigned char name[11];          // offset 0: base and extension, blank-padded
    unsigned char attribute;         // offset 11
    unsigned char reserved;          // offset 12
    unsigned char created_tenths;    // offset 13
    unsigned char created_time[2];   // offset 14
    unsigned char created_date[2];   // offset 16
    unsigned char accessed_date[2];  // offset 18
    unsigned char cluster_high[2];   // offset 20, FAT32 only
    unsigned char time[2];           // offset 22, DOS time word
    unsigned char date[2];           // offset 24, DOS date word
    unsigned char cluster_low[2];    // offset 26
    unsigned char size[4];           // offset 28
};

static_assert(sizeof(BiosParameterBlock) == 36 && alignof(BiosParameterBlock) == 1);
static_assert(offsetof(BiosParameterBlock, bytes_per_sector) == 11 &&
              offsetof(BiosParameterBlock, sectors_per_cluster) == 13 &&
              offsetof(BiosParameterBlock, reserved_sectors) == 14 &&
              offsetof(BiosParameterBlock, fat_count) == 16 &&
              offsetof(BiosParameterBlock, root_entries) == 17 &&
              offsetof(BiosParameterBlock, total_sectors_16) == 19 &&
              offsetof(BiosParameterBlock, fat_sectors_16) == 22 &&
              offsetof(BiosParameterBlock, total_sectors_32) == 32);
static_assert(sizeof(ExtendedBootRecord) == 26 && alignof(ExtendedBootRecord) == 1);
static_assert(offsetof(ExtendedBootRecord, signature) == 2 &&
              offsetof(ExtendedBootRecord, label) == 7);
static_assert(sizeof(Fat16BootSector) == 512 && offsetof(Fat16BootSector, extended) == 36 &&
              offsetof(Fat16BootSector, signature) == 510);
static_assert(sizeof(Fat32BootSector) == 512 && offsetof(Fat32BootSector, root_cluster) == 44 &&
              offsetof(Fat32BootSector, backup_boot_sector) == 50 &&
              offsetof(Fat32BootSector, extended) == 64 &&
              offsetof(Fat32BootSector, signature) == 510);
static_assert(sizeof(PartitionEntry) == 16 && offsetof(PartitionEntry, type) == 4 &&
              offsetof(PartitionEntry, first_sector) == 8);
static_assert(sizeof(MasterBootRecord) == 512 && offsetof(MasterBootRecord, partitions) == 446 &&
              offsetof(MasterBootRecord, signature) == 510);
static_assert(sizeof(DirRecord) == 32 && alignof(DirRecord) == 1);
static_assert(offsetof(DirRecord, attribute) == 11 && offsetof(DirRecord, cluster_high) == 20 &&
              offsetof(DirRecord, time) == 22 && offsetof(DirRecord, date) == 24 &&
              offsetof(DirRecord, cluster_low) == 26 && offsetof(DirRecord, size) == 28);

inline constexpr std::size_t SECTOR_BYTES = 512;  // of the boot sector and the MBR
inline constexpr unsigned char EXTENDED_BOOT_SIGNATURE = 0x29;
inline constexpr unsigned char MBR_SIGNATURE[2] = {0x55, 0xAA};
// The first name byte of a directory entry: the end of the directory, an
// entry deleted, and the stand-in for a name that really begins with E5h.
inline constexpr unsigned char DIR_END = 0x00;
inline constexpr unsigned char DIR_DELETED = 0xE5;
inline constexpr unsigned char DIR_E5_NAME = 0x05;

// The record at byte offset at; the caller has checked that it fits.
template <class Record> Record record_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    Record record;
    std::memcpy(&record, bytes.data() + at, sizeof record);
    return record;
}

inline std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline void put16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace talliver::fat
