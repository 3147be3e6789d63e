// Implements platform/drives/iso_image.h.
#include "platform/drives/iso_image.h"

#include <cdio/bytesex.h>
#include <cdio/iso9660.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/unique_fd.h"

namespace talliver::iso {

namespace {

// The fixed part of a directory record, before its identifier.
constexpr std::size_t RECORD_FIXED = 33;
constexpr std::size_t PVD_ROOT_RECORD = 156;

// The medium as a host file or device, read with pread: a directory's
// extent comes in one call straight into the reader's buffer (a stdio
// stream between them copied every sector once more).
class HostSource final : public SectorSource {
public:
    HostSource(UniqueFd fd, std::uint64_t sectors) : fd_(std::move(fd)), sectors_(sectors) {}

    bool read(std::uint32_t lsn, std::uint32_t count, std::uint8_t* out) override {
        std::size_t want = std::size_t{count} * SECTOR_BYTES;
        off_t at = static_cast<off_t>(lsn) * SECTOR_BYTES;
        while (want > 0) {
            const ssize_t n = ::pread(fd_.get(), out, want, at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            out += n;
            at += n;
            want -= static_cast<std::size_t>(n);
        }
        return true;
    }
    std::uint64_t sectors() const override { return sectors_; }

private:
    UniqueFd fd_;
    std::uint64_t sectors_;
};

bool missing_medium(int err) {
    return err == ENOMEDIUM || err == ENOENT || err == ENXIO || err == ENODEV;
}

// Whole sectors of a regular file or a block device. A device of no size
// holds no medium (a card reader's empty slot, a loop device let go).
Status host_sectors(int fd, std::uint64_t& sectors) {
    struct stat st;
    if (fstat(fd, &st) != 0) return Status::not_iso;
    std::uint64_t bytes = 0;
    if (S_ISREG(st.st_mode)) {
        bytes = static_cast<std::uint64_t>(st.st_size);
    } else if (!S_ISBLK(st.st_mode) || ioctl(fd, BLKGETSIZE64, &bytes) != 0) {
        return Status::not_iso;
    } else if (bytes == 0) {
        return Status::not_ready;
    }
    sectors = bytes / SECTOR_BYTES;
    return Status::ok;
}

bool is_primary_descriptor(const std::uint8_t* sector) {
    return sector[0] == ISO_VD_PRIMARY && std::memcmp(sector + 1, ISO_STANDARD_ID, 5) == 0;
}

// The name a record gives, as a listing shows it: the version (";1") and a
// dot that ends a name without extension ("README.;1") dropped.
std::string_view identifier(const char* raw, std::size_t length) {
    std::string_view name(raw, length);
    const std::size_t semicolon = name.rfind(';');
    if (semicolon != std::string_view::npos &&
        std::all_of(name.begin() + static_cast<long>(semicolon) + 1, name.end(),
                    [](char c) { return c >= '0' && c <= '9'; }))
        name = name.substr(0, semicolon);
    if (name.size() > 1 && name.back() == '.') name.remove_suffix(1);
    return name;
}

// The time as the recorder's clock showed it: the stored fields as they
// stand, the zone offset beside them left unused.
void recorded_time(const iso9660_dtime_t& stamp, std::tm& t) {
    // Written in place: a std::tm made apart and copied in was read back
    // whole before its fields' stores had landed.
    t = std::tm{};
    t.tm_year = stamp.dt_year;
    t.tm_mon = stamp.dt_month - 1;
    t.tm_mday = stamp.dt_day;
    t.tm_hour = stamp.dt_hour;
    t.tm_min = stamp.dt_minute;
    t.tm_sec = stamp.dt_second;
}

}  // namespace

Status probe(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return missing_medium(errno) ? Status::not_ready : Status::not_iso;
    std::uint64_t sectors = 0;
    if (const Status s = host_sectors(fd.get(), sectors); s != Status::ok) return s;
    std::array<std::uint8_t, SECTOR_BYTES> sector{};
    const ssize_t n =
        ::pread(fd.get(), sector.data(), sector.size(), off_t{PVD_SECTOR} * SECTOR_BYTES);
    if (n < 0) return missing_medium(errno) ? Status::not_ready : Status::read_fault;
    if (n != static_cast<ssize_t>(sector.size()) || !is_primary_descriptor(sector.data()))
        return Status::not_iso;
    return Status::ok;
}

std::unique_ptr<IsoImage> IsoImage::open_path(const std::string& path, Status& status) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        status = missing_medium(errno) ? Status::not_ready : Status::read_fault;
        return nullptr;
    }
    std::uint64_t sectors = 0;
    status = host_sectors(fd.get(), sectors);
    if (status != Status::ok) return nullptr;
    return open_source(std::make_unique<HostSource>(std::move(fd), sectors), status);
}

std::unique_ptr<IsoImage> IsoImage::open_source(std::unique_ptr<SectorSource> source,
                                                Status& status) {
    auto image = std::make_unique<IsoImage>(Token{});
    image->source_ = std::move(source);
    status = image->mount();
    if (status != Status::ok) return nullptr;
    return image;
}

Status IsoImage::mount() {
    std::vector<std::uint8_t> sector;
    if (source_->sectors() <= PVD_SECTOR) return Status::not_iso;
    if (const Status s = read_sectors(PVD_SECTOR, 1, sector); s != Status::ok) return s;
    if (!is_primary_descriptor(sector.data())) return Status::not_iso;
    std::memcpy(pvd_.data(), sector.data(), SECTOR_BYTES);
    iso9660_pvd_t pvd;
    static_assert(sizeof pvd == SECTOR_BYTES);
    std::memcpy(&pvd, sector.data(), sizeof pvd);
    // Sectors of another size were never seen on a CD; the reads below count
    // in sectors of 2048 bytes.
    if (from_723(pvd.logical_block_size) != SECTOR_BYTES) return Status::general_failure;
    iso9660_dir_t root;
    std::memcpy(&root, sector.data() + PVD_ROOT_RECORD, sizeof root);
    root_.lsn = from_733(root.extent) + root.xa_length;
    root_.bytes = from_733(root.size);
    // A root in the system area (an extent of 0) or of no bytes is a
    // damaged descriptor, not an empty disc: its reads would find nothing
    // and pass for "No such file or directory". (One past the end is a cut
    // image, whose read says so.)
    if (root_.lsn <= PVD_SECTOR || root_.bytes == 0) return Status::damaged_root;
    find_extensions();
    return Status::ok;
}

void IsoImage::find_extensions() {
    // The SUSP indicator in the root's "." record says how many bytes every
    // system use field begins with before its entries.
    std::vector<std::uint8_t> sector;
    if (root_.bytes > 0 && read_sectors(root_.lsn, 1, sector) == Status::ok) {
        const std::size_t length = sector[0];
        const std::size_t use = RECORD_FIXED + 1 + 1;  // "." is one byte, then the pad
        if (length >= use + 7 && sector[use] == 'S' && sector[use + 1] == 'P' &&
            sector[use + 4] == 0xBE && sector[use + 5] == 0xEF)
            susp_skip_ = sector[use + 6];
    }
    // A Joliet supplementary descriptor among those after the primary one.
    for (std::uint32_t lsn = PVD_SECTOR + 1; lsn < PVD_SECTOR + 32; ++lsn) {
        if (read_sectors(lsn, 1, sector) != Status::ok) return;
        if (std::memcmp(sector.data() + 1, ISO_STANDARD_ID, 5) != 0) return;
        if (sector[0] == ISO_VD_END) return;
        const bool joliet = sector[0] == ISO_VD_SUPPLEMENTARY && sector[88] == '%' &&
                            sector[89] == '/' &&
                            (sector[90] == '@' || sector[90] == 'C' || sector[90] == 'E');
        if (!joliet) continue;
        iso9660_dir_t root;
        std::memcpy(&root, sector.data() + PVD_ROOT_RECORD, sizeof root);
        joliet_dirs_[root_.lsn] = {from_733(root.extent) + root.xa_length, from_733(root.size)};
        return;
    }
}

Status IsoImage::read_sectors(std::uint32_t lsn, std::uint32_t count,
                              std::vector<std::uint8_t>& out) {
    out.clear();
    if (std::uint64_t{lsn} + count > source_->sectors()) return Status::sector_not_found;
    out.resize(std::size_t{count} * SECTOR_BYTES);
    if (count && !source_->read(lsn, count, out.data())) return Status::read_fault;
    return Status::ok;
}

// The most sectors read past a directory in one read: a quarter of a
// megabyte, a dozen directories of a hundred long-named files.
constexpr std::uint32_t AHEAD_MAX = 128;

Status IsoImage::read_extent(const Extent& dir, const std::uint8_t*& data) {
    const std::uint32_t count =
        static_cast<std::uint32_t>((std::uint64_t{dir.bytes} + SECTOR_BYTES - 1) / SECTOR_BYTES);
    if (std::uint64_t{dir.lsn} + count > source_->sectors()) return Status::sector_not_found;
    const bool from_held = dir.lsn >= extent_lsn_ &&
                           std::uint64_t{dir.lsn} <= std::uint64_t{extent_lsn_} + extent_sectors_;
    if (count && from_held && dir.lsn + count <= extent_lsn_ + extent_sectors_) {
        data = extent_.get() + std::size_t{dir.lsn - extent_lsn_} * SECTOR_BYTES;
        return Status::ok;
    }
    // Read on from where the last read ended or inside it: the next
    // directories may well follow too. Anywhere else, this one alone.
    ahead_ = extent_sectors_ && from_held ? std::min(std::max(2 * ahead_, 8u), AHEAD_MAX) : 0;
    std::uint32_t want = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{count} + ahead_, source_->sectors() - dir.lsn));
    // Every byte of it is read over before it is looked at: it is not cleared.
    const std::size_t bytes = std::size_t{want} * SECTOR_BYTES;
    if (bytes > extent_capacity_) {
        extent_ = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
        extent_capacity_ = bytes;
    }
    extent_sectors_ = 0;
    if (count) {
        // A sector past the directory that cannot be read is no fault of it.
        if (!source_->read(dir.lsn, want, extent_.get())) {
            want = count;
            ahead_ = 0;
            if (!source_->read(dir.lsn, count, extent_.get())) return Status::read_fault;
        }
        extent_lsn_ = dir.lsn;
        extent_sectors_ = want;
    }
    data = extent_.get();
    return Status::ok;
}

template <typename Visit> Status IsoImage::walk_records(const Extent& dir, Visit&& visit) {
    const std::uint8_t* data = nullptr;
    if (const Status s = read_extent(dir, data); s != Status::ok) return s;
    return walk_data(dir, data, visit);
}

template <typename Visit>
Status IsoImage::walk_data(const Extent& dir, const std::uint8_t* data, Visit&& visit) {
    std::size_t at = 0;
    while (at < dir.bytes) {
        const std::size_t in_sector = at % SECTOR_BYTES;
        const std::size_t length = data[at];
        // A record never crosses a sector's end: a zero length byte means
        // the rest of this sector is unused.
        if (length == 0) {
            at += SECTOR_BYTES - in_sector;
            continue;
        }
        if (length < sizeof(iso9660_dir_t) || in_sector + length > SECTOR_BYTES ||
            at + length > dir.bytes)
            return Status::general_failure;
        const std::uint8_t* record = data + at;
        const std::size_t name_length = record[32];
        if (name_length == 0 || RECORD_FIXED + name_length > length) return Status::general_failure;
        // The system use field follows the identifier, padded to an even offset.
        std::size_t use = RECORD_FIXED + name_length + (name_length % 2 == 0 ? 1 : 0);
        use = std::min(use, length);
        visit(record, length,
              std::string_view{reinterpret_cast<const char*>(record + RECORD_FIXED), name_length},
              std::span<const std::uint8_t>{record + use, length - use});
        at += length;
    }
    return Status::ok;
}

IsoImage::IsoImage(Token)
    : read_continuation_([this](std::uint32_t lsn, std::uint32_t offset, std::uint32_t length,
                                std::vector<std::uint8_t>& out) {
          const std::uint64_t end = std::uint64_t{offset} + length;
          const std::uint64_t sectors = (end + SECTOR_BYTES - 1) / SECTOR_BYTES;
          if (sectors > 32 ||
              read_sectors(lsn, static_cast<std::uint32_t>(sectors), out) != Status::ok)
              return false;
          out.erase(out.begin(), out.begin() + offset);
          out.resize(length);
          return true;
      }) {}

void IsoImage::rock_ridge(std::span<const std::uint8_t> system_use, std::string& name) {
    if (system_use.size() <= susp_skip_)
        name.clear();
    else
        names::rock_ridge_name(system_use.subspan(susp_skip_), read_continuation_, name);
}

Status IsoImage::read_directory(const Extent& dir, std::vector<IsoEntry>& entries) {
    // The entries the vector holds already are written over, so that their
    // names' strings (a hundred thousand on a CD, one directory after
    // another) are not made anew for each; the rest go at the end.
    std::size_t count = 0;
    // The last entry's record said that more extents of its file follow.
    bool continued = false;
    bool any_rock_ridge = false;
    const std::uint8_t* data = nullptr;
    if (const Status s = read_extent(dir, data); s != Status::ok) {
        entries.clear();
        return s;
    }
    const Status s = walk_data(
        dir, data,
        [&](const std::uint8_t* raw, std::size_t, std::string_view name,
            std::span<const std::uint8_t> system_use) {
            iso9660_dir_t record;
            std::memcpy(&record, raw, sizeof record);
            const std::uint8_t flags = record.file_flags;
            if (flags & ISO_ASSOCIATED) return;
            const Extent extent{from_733(record.extent) + record.xa_length, from_733(record.size)};
            IsoEntry::Kind kind = IsoEntry::Kind::named;
            if (name.size() == 1 && name[0] == '\0') kind = IsoEntry::Kind::self;
            if (name.size() == 1 && name[0] == '\1') kind = IsoEntry::Kind::parent;
            const std::string_view id = kind == IsoEntry::Kind::named
                                            ? identifier(name.data(), name.size())
                                            : std::string_view{};

            if (continued && kind == IsoEntry::Kind::named && entries[count - 1].name == id) {
                IsoEntry& last = entries[count - 1];
                last.extents.push_back(extent);
                last.size += extent.bytes;
                continued = (flags & ISO_MULTIEXTENT) != 0;
                return;
            }
            IsoEntry& entry = count < entries.size() ? entries[count] : entries.emplace_back();
            ++count;
            entry.kind = kind;
            entry.name.clear();
            names::append_bytes(entry.name, id.data(), id.size());
            entry.long_name.clear();
            if (kind == IsoEntry::Kind::named) {
                rock_ridge(system_use, entry.long_name);
                any_rock_ridge = any_rock_ridge || !entry.long_name.empty();
            }
            entry.directory = (flags & ISO_DIRECTORY) != 0;
            entry.hidden = (flags & ISO_EXISTENCE) != 0;
            recorded_time(record.recording_time, entry.recorded);
            entry.size = extent.bytes;
            entry.extents.clear();
            entry.extents.push_back(extent);
            continued =
                kind == IsoEntry::Kind::named && !entry.directory && (flags & ISO_MULTIEXTENT);
        });
    entries.resize(count);
    if (s != Status::ok) return s;
    // Rock Ridge names the whole tree where it names any of it.
    if (!any_rock_ridge && !joliet_dirs_.empty()) add_joliet_names(dir, entries);
    return Status::ok;
}

namespace {

// A Joliet name as the primary tree would spell it: upper case, every
// character outside d-characters as "_".
std::string primary_form(std::string_view joliet) {
    std::string out;
    const std::size_t last_dot = joliet.rfind('.');
    for (std::size_t i = 0; i < joliet.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(joliet[i]);
        if (c == '.' && (i != last_dot || i == 0)) {
            out += '_';
            continue;
        }
        if (c >= 0x80) {
            if ((c & 0xC0) == 0x80) continue;  // one "_" for a whole character
            out += '_';
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.') {
            out += static_cast<char>(c);
        } else if (c >= 'a' && c <= 'z') {
            out += static_cast<char>(c - 'a' + 'A');
        } else {
            out += '_';
        }
    }
    return out;
}

// Whether the primary name (level 1 "QUARTERL.DOC", level 2 in full) is
// made from the Joliet name: its base and extension begin those of the
// Joliet name's primary form.
bool made_from(std::string_view primary, std::string_view joliet) {
    const std::string form = primary_form(joliet);
    auto split = [](std::string_view name) {
        const std::size_t dot = name.rfind('.');
        return dot == std::string_view::npos ? std::pair{name, std::string_view{}}
                                             : std::pair{name.substr(0, dot), name.substr(dot + 1)};
    };
    const auto [base, ext] = split(primary);
    const auto [form_base, form_ext] = split(form);
    return !base.empty() && form_base.starts_with(base) && form_ext.starts_with(ext);
}

}  // namespace

std::vector<std::uint64_t> IsoImage::file_places(const Extent& dir) {
    std::vector<std::uint64_t> places;
    const Status s = walk_records(dir, [&](const std::uint8_t* raw, std::size_t,
                                           std::string_view name, std::span<const std::uint8_t>) {
        iso9660_dir_t record;
        std::memcpy(&record, raw, sizeof record);
        if (name.size() == 1 && (name[0] == '\0' || name[0] == '\1')) return;
        if (record.file_flags & (ISO_DIRECTORY | ISO_ASSOCIATED)) return;
        places.push_back(std::uint64_t{from_733(record.extent) + record.xa_length} << 32 |
                         from_733(record.size));
    });
    if (s != Status::ok) return {};
    std::sort(places.begin(), places.end());
    return places;
}

void IsoImage::add_joliet_names(const Extent& dir, std::vector<IsoEntry>& entries) {
    const auto found = joliet_dirs_.find(dir.lsn);
    if (found == joliet_dirs_.end()) return;
    struct JolietEntry {
        std::string name;
        Extent extent;
        bool directory;
    };
    std::vector<JolietEntry> joliet;
    const Status s = walk_records(found->second, [&](const std::uint8_t* raw, std::size_t,
                                                     std::string_view name,
                                                     std::span<const std::uint8_t>) {
        iso9660_dir_t record;
        std::memcpy(&record, raw, sizeof record);
        if (name.size() == 1 && (name[0] == '\0' || name[0] == '\1')) return;
        if (record.file_flags & ISO_ASSOCIATED) return;
        joliet.push_back(
            {names::joliet_name({reinterpret_cast<const std::uint8_t*>(name.data()), name.size()}),
             {from_733(record.extent) + record.xa_length, from_733(record.size)},
             (record.file_flags & ISO_DIRECTORY) != 0});
    });
    if (s != Status::ok) return;
    // A file is the Joliet file whose data stands in the same place, or,
    // where several share it (empty files may all stand at one place), the
    // one of them whose name its primary name is made from; a directory is
    // the one Joliet directory whose name its primary name is made from.
    // No match, or more than one: no long name.
    auto key = [](const Extent& x) { return std::uint64_t{x.lsn} << 32 | x.bytes; };
    std::unordered_map<std::uint64_t, int> primary_at;
    for (const IsoEntry& e : entries)
        if (!e.directory && e.kind == IsoEntry::Kind::named) ++primary_at[key(e.extents[0])];
    for (IsoEntry& e : entries) {
        if (e.kind != IsoEntry::Kind::named || !e.long_name.empty()) continue;
        const JolietEntry* match = nullptr;
        int matches = 0;
        const bool alone = !e.directory && primary_at[key(e.extents[0])] == 1;
        for (const JolietEntry& j : joliet) {
            if (j.directory != e.directory) continue;
            if (!e.directory && key(j.extent) != key(e.extents[0])) continue;
            if (!alone && !made_from(e.name, j.name)) continue;
            match = &j;
            ++matches;
        }
        if (matches != 1 && e.directory) {
            matches = 0;
            // Names alone cannot tell (LONG_FOL and LONG_000 of "Long folder
            // one" and "Long folder two"): the directory is the one whose
            // files' data stand where its own files' do.
            const std::vector<std::uint64_t> own = file_places(e.extents[0]);
            if (!own.empty())
                for (const JolietEntry& j : joliet)
                    if (j.directory && file_places(j.extent) == own) {
                        match = &j;
                        ++matches;
                    }
        }
        if (matches != 1) continue;
        e.long_name = match->name;
        if (e.directory) joliet_dirs_[e.extents[0].lsn] = match->extent;
    }
}

Status IsoImage::read_data(const IsoEntry& file, std::uint64_t offset, std::span<std::uint8_t> out,
                           std::size_t& got) {
    got = 0;
    std::vector<std::uint8_t> sectors;
    std::uint64_t start = 0;  // of the current extent within the file
    for (const Extent& extent : file.extents) {
        const std::uint64_t end = start + extent.bytes;
        while (got < out.size() && offset + got >= start && offset + got < end) {
            const std::uint64_t within = offset + got - start;
            const std::uint64_t take =
                std::min<std::uint64_t>(out.size() - got, end - start - within);
            const std::uint64_t first = within / SECTOR_BYTES;
            const std::uint64_t last = (within + take - 1) / SECTOR_BYTES;
            // At most a megabyte a read, whatever the caller asked for.
            const std::uint64_t span_sectors = std::min<std::uint64_t>(last - first + 1, 512);
            if (extent.lsn + first + span_sectors > source_->sectors())
                return Status::sector_not_found;
            if (const Status s = read_sectors(static_cast<std::uint32_t>(extent.lsn + first),
                                              static_cast<std::uint32_t>(span_sectors), sectors);
                s != Status::ok)
                return s;
            const std::uint64_t skip = within - first * SECTOR_BYTES;
            const std::uint64_t n = std::min<std::uint64_t>(take, sectors.size() - skip);
            std::memcpy(out.data() + got, sectors.data() + skip, n);
            got += n;
        }
        start = end;
    }
    return Status::ok;
}

}  // namespace talliver::iso
