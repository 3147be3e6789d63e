#pragma once
// An ISO 9660 volume, a CD image file or the disc in a CD/DVD drive, read as
// DOS's CD-ROM extension read it: the primary volume descriptor and the
// directory records of its tree. Beside each record's ISO name stands its
// long name: the Rock Ridge name in the record's system use field, or else
// the Joliet name the supplementary tree gives the same file (matched by
// its data's place) or directory (matched by its name); the decoding is
// platform/names/long_names.h.
//
// The medium's sectors are read from the host file or device, a directory's
// data in one read; the record and descriptor layouts are libiso9660's
// (libcdio). The walk of a directory's records is ours, as the library's
// listing gives Rock Ridge names, times moved to the machine's zone and each
// extent of a large file apart, and its stdio reads copy every sector once
// more. Damage (a descriptor or a record that does not add up, an extent
// past the end of the medium) is reported as a status, never read past.

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/names/long_names.h"

namespace talliver::iso {

inline constexpr std::uint32_t SECTOR_BYTES = 2048;
inline constexpr std::uint32_t PVD_SECTOR = 16;

// Outcomes, named after the DOS critical errors they become.
enum class Status {
    ok,
    not_iso,           // sector 16 holds no primary volume descriptor
    not_ready,         // no medium in the drive, or the host location is gone
    read_fault,        // a sector inside the medium could not be read
    sector_not_found,  // a structure points past the end of the medium
    general_failure,   // a structure that does not add up
    damaged_root,      // the volume descriptor's root lies in the system area, or is empty
};

// Where the sectors come from: the host file or device, or memory for tests
// and the fuzzer.
class SectorSource {
public:
    virtual ~SectorSource() = default;
    // count whole sectors from lsn into out (count * SECTOR_BYTES bytes).
    // Called only for sectors below sectors().
    virtual bool read(std::uint32_t lsn, std::uint32_t count, std::uint8_t* out) = 0;
    // How many sectors the medium holds.
    virtual std::uint64_t sectors() const = 0;
};

// Whether the host file or device at path holds an ISO 9660 volume: its
// sector 16 is a primary volume descriptor ("CD001"). not_ready when it
// cannot be opened for want of a medium or is missing; not_iso otherwise.
Status probe(const std::string& path);

// A run of sectors holding data: bytes from sector lsn on.
struct Extent {
    std::uint32_t lsn = 0;
    std::uint32_t bytes = 0;
};

// Where a file's data lies: nearly always one extent (a file of 4 GiB and
// more has several), kept in place so that a listing of a hundred thousand
// files makes no allocation for each; further extents stand beside it.
class Extents {
public:
    void push_back(const Extent& extent) {
        if (size_ == 0)
            first_ = extent;
        else
            more_.push_back(extent);
        ++size_;
    }
    void clear() {
        size_ = 0;
        more_.clear();
    }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Extent& operator[](std::size_t i) const { return i == 0 ? first_ : more_[i - 1]; }
    const Extent& front() const { return first_; }

    class const_iterator {
    public:
        const_iterator(const Extents* of, std::size_t at) : of_(of), at_(at) {}
        const Extent& operator*() const { return (*of_)[at_]; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }

    private:
        const Extents* of_;
        std::size_t at_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

private:
    Extent first_;
    std::size_t size_ = 0;
    std::vector<Extent> more_;
};

// One entry of a directory: its records taken together, so that a file
// recorded in several extents is one entry of their whole size.
struct IsoEntry {
    enum class Kind : std::uint8_t { self, parent, named };
    Kind kind = Kind::named;
    std::string name;       // the identifier without ";1" and without a trailing "."
    std::string long_name;  // Rock Ridge, else Joliet, UTF-8 as recorded; "" when none
    bool directory = false;
    bool hidden = false;     // the existence bit: not to be made known
    std::tm recorded{};      // the recording time's fields as stored, in the zone it was
    std::uint64_t size = 0;  // all extents
    Extents extents;         // the data, past any extended attribute record
};

class IsoImage {
public:
    // The host file or device at path; null with status set
    // when it holds no ISO 9660 volume or cannot be read.
    static std::unique_ptr<IsoImage> open_path(const std::string& path, Status& status);
    // Over any sector source (tests and the fuzzer).
    static std::unique_ptr<IsoImage> open_source(std::unique_ptr<SectorSource> source,
                                                 Status& status);

    // The primary volume descriptor's volume identifier, 32 bytes as stored.
    std::string_view volume_id() const {
        return {reinterpret_cast<const char*>(pvd_.data()) + 40, 32};
    }
    // The whole descriptor as read (to tell one disc from the next).
    const std::array<std::uint8_t, SECTOR_BYTES>& descriptor() const { return pvd_; }
    const Extent& root() const { return root_; }
    std::uint64_t sectors() const { return source_->sectors(); }

    // The entries of the directory whose data is dir, in the order of its
    // records ("." and ".." as they stand, normally first). Associated files
    // (a second fork recorded under a file's name) are left out.
    Status read_directory(const Extent& dir, std::vector<IsoEntry>& entries);
    // Bytes of a file from offset on, at most out.size(); got says how many
    // (fewer only at the end of the file).
    Status read_data(const IsoEntry& file, std::uint64_t offset, std::span<std::uint8_t> out,
                     std::size_t& got);

    struct Token {};  // only the open functions make images
    explicit IsoImage(Token);
    // The reader of continuation areas holds this image: it stays where it
    // was made.
    IsoImage(const IsoImage&) = delete;
    IsoImage& operator=(const IsoImage&) = delete;

private:
    Status mount();
    void find_extensions();
    Status read_sectors(std::uint32_t lsn, std::uint32_t count, std::vector<std::uint8_t>& out);
    // A directory's data, read whole: valid until the next call. Where the
    // directories come one after another on the medium, as a disc's
    // mastering program writes them, the sectors after the one asked for
    // are read with it (ahead_ of them, growing while the reads go on in
    // order), and the next directory is then found among them.
    Status read_extent(const Extent& dir, const std::uint8_t*& data);
    // The records of a directory's data, each handed over to visit(record,
    // length, identifier, system_use) with its identifier and its system use
    // field. A visit must not walk another directory: the data is extent_.
    template <typename Visit> Status walk_records(const Extent& dir, Visit&& visit);
    // The same over dir's data as read_extent gave it.
    template <typename Visit>
    Status walk_data(const Extent& dir, const std::uint8_t* data, Visit&& visit);
    // The record's Rock Ridge name into name ("" when none).
    void rock_ridge(std::span<const std::uint8_t> system_use, std::string& name);
    void add_joliet_names(const Extent& dir, std::vector<IsoEntry>& entries);
    // Where the files of a directory keep their data (sector and size),
    // in order; empty when it has none or cannot be read.
    std::vector<std::uint64_t> file_places(const Extent& dir);

    std::unique_ptr<SectorSource> source_;
    std::array<std::uint8_t, SECTOR_BYTES> pvd_{};
    Extent root_;
    std::unique_ptr<std::uint8_t[]> extent_;
    std::size_t extent_capacity_ = 0;
    std::uint32_t extent_lsn_ = 0;      // the first sector extent_ holds
    std::uint32_t extent_sectors_ = 0;  // and how many
    std::uint32_t ahead_ = 0;           // sectors to read past the next directory
    names::ContinuationRead read_continuation_;
    std::size_t susp_skip_ = 0;  // the SP entry's bytes to skip in every system use field
    // The Joliet directory that stands for each primary directory read so
    // far (by the primary directory's sector); empty without Joliet.
    std::unordered_map<std::uint32_t, Extent> joliet_dirs_;
};

}  // namespace talliver::iso
