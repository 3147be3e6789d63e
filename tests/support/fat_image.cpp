/*
 * Lays out a FAT12 floppy in memory and writes it to a file in one go. The boot sector comes
 * first, then the reserved FAT entries, an optional label entry and the directory tree, which is
 * written recursively and takes clusters as it meets subdirectories. Files are directory entries
 * without data: their cluster and size are zero. The sector constants and the boot sector fields
 * describe the same layout and must change together.
 */
#include "tests/support/fat_image.h"

#include <cstring>
#include <fstream>

namespace talliver::test {

namespace {

constexpr std::size_t SECTOR = 512;
// Sector numbers: one boot sector, two FATs of 9 sectors at 1 and 10, then the root at 19. Its 224
// entries of 32 bytes fill 14 sectors, so data starts at 33.
constexpr std::size_t FAT1 = 1, FAT2 = 10, ROOT = 19, DATA = 33;

class Image {
public:
    // Zero marks a free cluster and an unused directory entry, so whatever isn't written is
    // already valid.
    Image() : bytes_(2880 * SECTOR, 0) {}

    // Low byte first, as FAT stores its numbers.
    void put16(std::size_t at, unsigned v) {
        bytes_[at] = static_cast<unsigned char>(v);
        bytes_[at + 1] = static_cast<unsigned char>(v >> 8);
    }
    void put(std::size_t at, const std::string& text) {
        std::memcpy(&bytes_[at], text.data(), text.size());
    }
    unsigned char& at(std::size_t i) { return bytes_[i]; }

    // Two 12-bit entries share three bytes. Cluster 2 has offset 3 in the FAT and uses byte 3 and
    // the low half of byte 4; cluster 3 has offset 4 and uses the high half of byte 4 and byte 5.
    // Masking preserves the neighbour's half, and both FAT copies get the same value.
    void set_fat(unsigned cluster, unsigned value) {
        for (std::size_t fat : {FAT1, FAT2}) {
            std::size_t off = fat * SECTOR + cluster * 3 / 2;
            if (cluster % 2 == 0) {
                bytes_[off] = static_cast<unsigned char>(value);
                bytes_[off + 1] =
                    static_cast<unsigned char>((bytes_[off + 1] & 0xF0) | ((value >> 8) & 0x0F));
            } else {
                bytes_[off] =
                    static_cast<unsigned char>((bytes_[off] & 0x0F) | ((value & 0x0F) << 4));
                bytes_[off + 1] = static_cast<unsigned char>(value >> 4);
            }
        }
    }

    void entry(std::size_t at, const std::string& name11, std::uint8_t attribute,
               unsigned cluster) {
        put(at, name11);
        bytes_[at + 11] = attribute;
        put16(at + 22, 0);                        // 00:00
        // The year counts from 1980, so 9 is 1989; it sits above four bits of month and five of
        // day.
        put16(at + 24, (9 << 9) | (3 << 5) | 5);  // 5 March 1989
        put16(at + 26, cluster);
    }

    // Writes the entries of one directory at offset at; subdirectories take
    // the next free clusters.
    void directory(std::size_t at, const std::vector<FatEntry>& entries, unsigned self,
                   unsigned parent) {
        // self is 0 for the root, which has no "." and ".." entries.
        if (self != 0) {
            entry(at, ".          ", 0x10, self);
            entry(at + 32, "..         ", 0x10, parent);
            at += 64;
        }
        for (const FatEntry& e : entries) {
            unsigned cluster = 0;
            if (e.attribute & 0x10) {
                cluster = next_cluster_++;
                // 0xFFF ends the chain, so a subdirectory has a single 512-byte cluster: 16
                // entries, of which 14 remain after the dots.
                set_fat(cluster, 0xFFF);
                // Data clusters are numbered from 2, so cluster 2 lies at sector 33. A first-level
                // directory passes on parent 0, which is how ".." refers to the root.
                directory((DATA + cluster - 2) * SECTOR, e.entries, cluster, self);
            }
            entry(at, e.name11, e.attribute, cluster);
            at += 32;
        }
    }

    void save(const std::string& path) const {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes_.data()),
                  static_cast<std::streamsize>(bytes_.size()));
    }

private:
    std::vector<unsigned char> bytes_;
    unsigned next_cluster_ = 2;
};

}  // namespace

void write_floppy_image(const std::string& path, const std::string& label,
                        const std::vector<FatEntry>& root) {
    Image image;
    const unsigned char jump[] = {0xEB, 0x3C, 0x90};
    for (int i = 0; i < 3; ++i) image.at(i) = jump[i];
    image.put(3, "MSDOS5.0");
    image.put16(11, SECTOR);
    image.at(13) = 1;      // sectors per cluster
    image.put16(14, 1);    // reserved sectors
    image.at(16) = 2;      // FATs
    image.put16(17, 224);  // root entries
    image.put16(19, 2880);
    image.at(21) = 0xF0;
    image.put16(22, 9);  // sectors per FAT
    image.put16(24, 18);
    image.put16(26, 2);
    // This signature says that the label and file system type fields below are present.
    image.at(38) = 0x29;
    // "GAMES" is padded with six spaces; the subtraction relies on the limit of 11 characters.
    std::string name11 =
        label.empty() ? "NO NAME    " : label + std::string(11 - label.size(), ' ');
    image.put(43, name11);
    image.put(54, "FAT12   ");
    image.put16(510, 0xAA55);
    // Entries 0 and 1 stand for no cluster; the low byte of entry 0 repeats the media byte at
    // offset 21.
    image.set_fat(0, 0xFF0);
    image.set_fat(1, 0xFFF);
    std::size_t at = ROOT * SECTOR;
    // The label takes the first root slot, leaving 223 for the entries.
    if (!label.empty()) {
        image.entry(at, name11, 0x08, 0);
        at += 32;
    }
    image.directory(at, root, 0, 0);
    image.save(path);
}

}  // namespace talliver::test
