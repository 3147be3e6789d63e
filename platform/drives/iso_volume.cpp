// Implements platform/drives/iso_volume.h: the DOS view of an ISO 9660
// medium read by platform/drives/iso_image.h.
#include "platform/drives/iso_volume.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "platform/dos/dos_clock.h"
#include "platform/dos/host_errors.h"
#include "platform/dos/short_names.h"
#include "platform/drives/host_labels.h"
#include "platform/drives/iso_image.h"

namespace talliver::dos::host {

namespace {

int dos_error(iso::Status status, int drive) {
    switch (status) {
    case iso::Status::ok:
        return ERR_NONE;
    case iso::Status::not_ready:
        return raise_not_ready(drive);
    case iso::Status::not_iso:
        return raise_critical_error(CRIT_UNKNOWN_MEDIA, true, drive);
    case iso::Status::read_fault:
        return raise_critical_error(CRIT_READ_FAULT, true, drive);
    case iso::Status::sector_not_found:
        return raise_critical_error(CRIT_SECTOR_NOT_FOUND, true, drive);
    case iso::Status::general_failure:
        break;
    case iso::Status::damaged_root:
        return raise_critical_error(CRIT_GENERAL_FAILURE, true, drive,
                                    "damaged image: no root directory where its descriptor says");
    }
    return raise_critical_error(CRIT_GENERAL_FAILURE, true, drive);
}

// A file of the medium, read where it lies. It keeps the medium it was
// opened on, should the drive open another disc meanwhile.
class IsoFileStream final : public ReadOnlyStream {
public:
    IsoFileStream(std::shared_ptr<iso::IsoImage> image, iso::IsoEntry file, int drive)
        : image_(std::move(image)), file_(std::move(file)), drive_(drive) {}
    long read(void* buffer, std::size_t count, int& error) override {
        std::size_t got = 0;
        const iso::Status s =
            image_->read_data(file_, at_, {static_cast<std::uint8_t*>(buffer), count}, got);
        if (s != iso::Status::ok) {
            error = dos_error(s, drive_);
            return -1;
        }
        at_ += got;
        return static_cast<long>(got);
    }
    long length(int&) override {
        return static_cast<long>(std::min<std::uint64_t>(file_.size, LONG_MAX));
    }

private:
    std::shared_ptr<iso::IsoImage> image_;
    iso::IsoEntry file_;
    int drive_;
};

// One directory as DOS sees it: the records it lists, in the order given,
// and the 8.3 name of each.
struct Listing {
    std::vector<iso::IsoEntry> records;
    std::vector<ShortName> names;
};

// The entry DOS sees for the record, written over e (which may hold an
// entry of an earlier listing, of any volume): every field anew, only the
// long name's room kept, so that a listing written over the last one
// allocates nothing for each file.
void fill_entry(const iso::IsoEntry& record, const ShortName& name, DirEntry& e) {
    static_assert(sizeof(DirEntry) == 72, "a field added to DirEntry is to be set here too");
    std::memcpy(e.name, name.data(), sizeof e.name);
    e.size = 0;
    e.whole_size = 0;
    e.boundary = false;
    if (record.directory) {
        e.attribute = ATTR_DIRECTORY;
    } else {
        e.attribute = ATTR_READ_ONLY;
        e.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(record.size, DOS_SIZE_MAX));
        if (record.size > DOS_SIZE_MAX) e.whole_size = record.size;
    }
    // The name behind the alias: Rock Ridge's or Joliet's, or else the ISO
    // name itself where it is not an 8.3 one (level 2 and beyond).
    e.long_name.clear();
    if (record.kind == iso::IsoEntry::Kind::named) {
        if (!record.long_name.empty())
            e.long_name.assign(record.long_name);
        else if (record.name != std::string_view(name.data()))
            e.long_name.assign(record.name);
    }
    if (record.hidden && record.kind == iso::IsoEntry::Kind::named) e.attribute |= ATTR_HIDDEN;
    const DosStamp s = dos_stamp(record.recorded);
    e.date = s.date;
    e.time = s.time;
}

ShortName short_name(const char* text) {
    ShortName out{};
    std::strncpy(out.data(), text, out.size() - 1);
    return out;
}

class IsoVolume final : public Volume {
public:
    IsoVolume(std::string path, int drive) : path_(std::move(path)), drive_(drive) {}

    // entries may hold an earlier listing (the search hands back the one it
    // gave last): it is written over, its long names' room kept.
    int list(const DosDir& dir, std::vector<DirEntry>& entries) override {
        Use use(*this);
        Listing listing;
        if (const int e = list_directory(dir, listing)) {
            entries.clear();
            return e;
        }
        entries.resize(listing.records.size());
        for (std::size_t i = 0; i < listing.records.size(); ++i)
            fill_entry(listing.records[i], listing.names[i], entries[i]);
        // The records, their names' strings with them, serve the next listing.
        spare_records_ = std::move(listing.records);
        return ERR_NONE;
    }

    int check_directory(const DosDir& dir) override {
        Use use(*this);
        if (const int e = current()) return e;
        PathKey key;
        iso::Extent extent;
        return resolve(dir, key, extent);
    }

    int find_entry(const DosDir& dir, std::string_view name, std::uint8_t& attribute) override {
        Use use(*this);
        Listing listing;
        std::size_t index = 0;
        if (const int e = find(dir, name, listing, index)) return e;
        DirEntry entry;
        fill_entry(listing.records[index], listing.names[index], entry);
        attribute = entry.attribute;
        return ERR_NONE;
    }

    int open(const DosDir& dir, std::string_view name, OpenMode mode,
             std::unique_ptr<FileStream>& stream) override {
        if (mode != OpenMode::read_binary)
            return raise_critical_error(CRIT_WRITE_PROTECT, true, drive_);
        Use use(*this);
        Listing listing;
        std::size_t index = 0;
        if (const int e = find(dir, name, listing, index)) return e;
        if (listing.records[index].directory) return ERR_ACCESS_DENIED;
        stream = std::make_unique<IsoFileStream>(image_, std::move(listing.records[index]), drive_);
        return ERR_NONE;
    }

    // A disc is never written.
    int rename(const DosDir&, std::string_view, const DosDir&, std::string_view) override {
        return raise_critical_error(CRIT_WRITE_PROTECT, true, drive_);
    }
    int remove(const DosDir&, std::string_view) override {
        return raise_critical_error(CRIT_WRITE_PROTECT, true, drive_);
    }
    int make_directory(const DosDir&, std::string_view) override {
        return raise_critical_error(CRIT_WRITE_PROTECT, true, drive_);
    }
    int write_label(std::string_view, bool) override {
        return raise_critical_error(CRIT_WRITE_PROTECT, true, drive_);
    }

    int read_label(char raw_name[11]) override {
        Use use(*this);
        if (const int e = current()) return e;
        // The identifier is blank-padded to 32 characters; some mastering
        // programs padded it with NUL bytes instead.
        std::string_view id = image_->volume_id();
        while (!id.empty() && (id.back() == ' ' || id.back() == '\0')) id.remove_suffix(1);
        if (id.empty()) return ERR_NO_MORE_FILES;
        std::memcpy(raw_name, label_bytes(id).data(), 11);
        return ERR_NONE;
    }

    int free_space(DiskSpace& space) override {
        Use use(*this);
        if (const int e = current()) return e;
        space = {0, 1, iso::SECTOR_BYTES};
        return ERR_NONE;
    }

private:
    // A directory by its DOS path below the root ("A\B"; "" for the root).
    using PathKey = std::string;

    struct Place {
        iso::Extent extent;
        // False when another directory record took this directory's data
        // first: a tree that leads back into itself (or twice into one
        // directory) is damaged, and walking it would never end.
        bool sole = true;
    };

    // The medium as it now is, opened anew when the host file changed. A
    // drive's device is opened for each call and closed after it (see
    // Use): Linux keeps a CD drive's door locked while its device is open,
    // and the user changes the disc between two calls. What was learnt of
    // the disc stays while its volume descriptor is the same.
    void host_seen(const struct stat& st) override {
        seen_ = st;
        have_seen_ = true;
    }

    int current() {
        struct stat st {};
        // The drive table's look, taken just before this call, stands for
        // this call's own; it serves once.
        if (have_seen_) {
            st = seen_;
            have_seen_ = false;
        } else if (::stat(path_.c_str(), &st) != 0) {
            forget();
            return raise_not_ready(drive_);
        }
        const bool same_host = same_host_file(st, stat_);
        device_ = S_ISBLK(st.st_mode);
        if (image_ && same_host) return ERR_NONE;
        iso::Status status = iso::Status::ok;
        std::shared_ptr<iso::IsoImage> image = iso::IsoImage::open_path(path_, status);
        if (!image) {
            forget();
            return dos_error(status, drive_);
        }
        if (!same_host || image->descriptor() != descriptor_) {
            forget();
            descriptor_ = image->descriptor();
            places_[""] = {image->root(), true};
            owners_[image->root().lsn] = "";
        }
        image_ = std::move(image);
        stat_ = st;
        return ERR_NONE;
    }

    // Held through each call: lets a drive's device go at the end of it.
    class Use {
    public:
        explicit Use(IsoVolume& volume) : volume_(volume) {}
        ~Use() {
            if (volume_.device_) volume_.image_.reset();
        }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        IsoVolume& volume_;
    };

    void forget() {
        image_.reset();
        descriptor_ = {};
        places_.clear();
        owners_.clear();
    }

    int list_directory(const DosDir& dir, Listing& listing) {
        if (const int e = current()) return e;
        PathKey key;
        iso::Extent extent;
        if (const int e = resolve(dir, key, extent)) return e;
        return read_listing(key, extent, listing);
    }

    // The directory's data, through the places of the directories above it,
    // each learnt from its parent's listing.
    int resolve(const DosDir& dir, PathKey& key, iso::Extent& extent) {
        key.clear();
        extent = image_->root();
        for (const std::string& component : dir) {
            PathKey child = key.empty() ? component : key + '\\' + component;
            auto it = places_.find(child);
            if (it == places_.end()) {
                Listing parent;
                if (const int e = read_listing(key, extent, parent)) return e;
                it = places_.find(child);
                if (it == places_.end()) return ERR_PATH_NOT_FOUND;
            }
            if (!it->second.sole) return raise_critical_error(CRIT_GENERAL_FAILURE, true, drive_);
            extent = it->second.extent;
            key = std::move(child);
        }
        return ERR_NONE;
    }

    // Reads the directory at key, names its entries and learns where its
    // subdirectories lie.
    int read_listing(const PathKey& key, const iso::Extent& extent, Listing& listing) {
        std::vector<iso::IsoEntry> records = std::move(spare_records_);
        spare_records_.clear();
        if (const int e = dos_error(image_->read_directory(extent, records), drive_)) return e;

        // "." and ".." first below the root, as DOS gives them; the root has none.
        const bool root = key.empty();
        listing = {};
        const bool dots_first =
            records.size() >= 2 && records[0].kind == iso::IsoEntry::Kind::self &&
            records[1].kind == iso::IsoEntry::Kind::parent &&
            std::all_of(records.begin() + 2, records.end(), [](const iso::IsoEntry& r) {
                return r.kind == iso::IsoEntry::Kind::named;
            });
        if (dots_first) {
            // As nearly every disc records them: the records stand as they
            // are, without a copy of each.
            if (root)
                records.erase(records.begin(), records.begin() + 2);
            else
                records[0].directory = records[1].directory = true;
            listing.records = std::move(records);
        } else {
            listing.records.reserve(records.size() + 2);
            if (!root)
                for (iso::IsoEntry::Kind kind :
                     {iso::IsoEntry::Kind::self, iso::IsoEntry::Kind::parent}) {
                    auto it = std::find_if(records.begin(), records.end(),
                                           [&](const iso::IsoEntry& r) { return r.kind == kind; });
                    iso::IsoEntry dot;
                    if (it != records.end()) dot = *it;
                    dot.kind = kind;
                    dot.directory = true;
                    listing.records.push_back(std::move(dot));
                }
            for (iso::IsoEntry& r : records)
                if (r.kind == iso::IsoEntry::Kind::named) listing.records.push_back(std::move(r));
        }
        if (!root) {
            listing.names.reserve(listing.records.size());
            listing.names.push_back(short_name("."));
            listing.names.push_back(short_name(".."));
        }
        const std::size_t first_named = root ? 0 : 2;

        // Aliases come from the names in byte order, whatever order the
        // records stand in, so that the rule is the directory drives' one.
        const std::size_t named = listing.records.size() - first_named;
        // Both kept from one directory to the next.
        std::vector<std::size_t>& order = order_;
        order.resize(named);
        std::iota(order.begin(), order.end(), first_named);
        const auto by_name = [&](std::size_t a, std::size_t b) {
            return listing.records[a].name < listing.records[b].name;
        };
        // A disc records its names sorted, nearly always in byte order too:
        // names in strictly rising order have no other order to take. (Equal
        // names, on damaged discs, keep the order the sort gives them.)
        const bool rising =
            std::adjacent_find(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                return !by_name(a, b);
            }) == order.end();
        if (!rising) std::sort(order.begin(), order.end(), by_name);
        std::vector<std::string_view>& sorted = sorted_;
        sorted.clear();
        for (std::size_t i : order) sorted.push_back(listing.records[i].name);
        const std::vector<ShortName> aliases = assign_short_names(sorted);
        listing.names.resize(listing.records.size());
        for (std::size_t k = 0; k < named; ++k) listing.names[order[k]] = aliases[k];

        for (std::size_t i = first_named; i < listing.records.size(); ++i) {
            const iso::IsoEntry& r = listing.records[i];
            if (!r.directory) continue;
            const std::string_view alias(listing.names[i].data());
            PathKey child = root ? PathKey(alias) : key + '\\' + std::string(alias);
            const iso::Extent& data = r.extents.front();
            auto owner = owners_.try_emplace(data.lsn, child).first;
            places_[child] = {data, owner->second == child};
        }
        return ERR_NONE;
    }

    int find(const DosDir& dir, std::string_view name, Listing& listing, std::size_t& index) {
        if (name.empty()) return ERR_PATH_NOT_FOUND;
        if (const int e = list_directory(dir, listing)) return e;
        for (index = 0; index < listing.records.size(); ++index)
            if (same_dos_name(listing.names[index].data(), name)) return ERR_NONE;
        return ERR_FILE_NOT_FOUND;
    }

    std::string path_;
    int drive_;
    std::shared_ptr<iso::IsoImage> image_;
    bool device_ = false;  // a drive's device rather than an image file
    struct stat stat_ {};
    std::array<std::uint8_t, iso::SECTOR_BYTES> descriptor_{};
    std::unordered_map<PathKey, Place> places_;
    std::unordered_map<std::uint32_t, PathKey> owners_;
    struct stat seen_ {};  // the drive table's look at the host file (host_seen)
    bool have_seen_ = false;
    // The last listing's records, written over by the next one.
    std::vector<iso::IsoEntry> spare_records_;
    // A listing's names in byte order, and where each record stands among them.
    std::vector<std::size_t> order_;
    std::vector<std::string_view> sorted_;
};

}  // namespace

bool is_iso_image(const std::string& path) {
    return iso::probe(path) == iso::Status::ok;
}

std::shared_ptr<Volume> make_iso_volume(const std::string& path, int drive) {
    return std::make_shared<IsoVolume>(path, drive);
}

}  // namespace talliver::dos::host
