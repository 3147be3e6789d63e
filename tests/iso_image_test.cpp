// The ISO 9660 reader's walk of the directory records against libiso9660's
// own listing (iso9660_ifs_readdir) of the same images, made by genisoimage
// and xorriso without Rock Ridge (the library names entries by Rock Ridge
// where it finds it): the same records in the same order, with the same
// names, first sectors, sizes, kinds and times.

#include <gtest/gtest.h>

#include <cdio/iso9660.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/drives/iso_image.h"
#include "tests/support/host_tools.h"
#include "tests/support/iso_listing.h"
#include "tests/support/temp_tree.h"

namespace talliver::iso {
namespace {

struct LibraryRecord {
    std::string name;
    std::uint32_t lsn;
    std::uint32_t size;
    bool directory;
    std::tm tm;
};

// Lists one directory in the library's own order. A path it cannot list yields an empty vector,
// which fails the size check in expect_same_directory unless the reader found nothing either.
std::vector<LibraryRecord> library_listing(iso9660_t* iso, const std::string& path) {
    std::vector<LibraryRecord> out;
    CdioList_t* list = iso9660_ifs_readdir(iso, path.c_str());
    if (!list) return out;
    for (CdioListNode_t* node = _cdio_list_begin(list); node; node = _cdio_list_node_next(node)) {
        const auto* stat = static_cast<const iso9660_stat_t*>(_cdio_list_node_data(node));
        out.push_back({stat->filename, static_cast<std::uint32_t>(stat->lsn), stat->size,
                       stat->type == iso9660_stat_s::_STAT_DIR, stat->tm});
    }
    // This frees the stat structures along with the list, so the names and times must have been
    // copied out by now.
    iso9660_filelist_free(list);
    return out;
}

// The reader marks a directory's own record and its parent's by kind, while the library lists them
// as "." and "..", so they are given those names for the comparison.
std::string kind_name(const IsoEntry& e) {
    switch (e.kind) {
    case IsoEntry::Kind::self:
        return ".";
    case IsoEntry::Kind::parent:
        return "..";
    case IsoEntry::Kind::named:
        break;
    }
    return e.name;
}

// Every field of two readings of one directory alike.
void expect_same_entries(const std::vector<IsoEntry>& a, const std::vector<IsoEntry>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(a[i].name);
        EXPECT_EQ(a[i].kind, b[i].kind);
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(a[i].long_name, b[i].long_name);
        EXPECT_EQ(a[i].directory, b[i].directory);
        EXPECT_EQ(a[i].hidden, b[i].hidden);
        const std::tm &x = a[i].recorded, &y = b[i].recorded;
        EXPECT_EQ(std::tie(x.tm_year, x.tm_mon, x.tm_mday, x.tm_hour, x.tm_min, x.tm_sec),
                  std::tie(y.tm_year, y.tm_mon, y.tm_mday, y.tm_hour, y.tm_min, y.tm_sec));
        EXPECT_EQ(a[i].size, b[i].size);
        ASSERT_EQ(a[i].extents.size(), b[i].extents.size());
        for (std::size_t k = 0; k < a[i].extents.size(); ++k) {
            EXPECT_EQ(a[i].extents[k].lsn, b[i].extents[k].lsn);
            EXPECT_EQ(a[i].extents[k].bytes, b[i].extents[k].bytes);
        }
    }
}

// reused holds what the walk read last (another directory, larger or
// smaller): read into it, a directory gives what it gives a new vector.
void expect_same_directory(IsoImage& image, iso9660_t* library, const Extent& dir,
                           const std::string& path, int& directories,
                           std::vector<IsoEntry>& reused) {
    ++directories;
    std::vector<IsoEntry> ours;
    ASSERT_EQ(image.read_directory(dir, ours), Status::ok) << path;
    ASSERT_EQ(image.read_directory(dir, reused), Status::ok) << path;
    expect_same_entries(ours, reused);
    const std::vector<LibraryRecord> theirs = library_listing(library, path);
    ASSERT_EQ(ours.size(), theirs.size()) << path;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const IsoEntry& o = ours[i];
        const LibraryRecord& t = theirs[i];
        SCOPED_TRACE(path + t.name);
        EXPECT_EQ(kind_name(o), test::iso_name(t.name));
        ASSERT_EQ(o.extents.size(), 1u);
        EXPECT_EQ(o.extents[0].lsn, t.lsn);
        EXPECT_EQ(o.size, t.size);
        EXPECT_EQ(o.directory, t.directory);
        EXPECT_EQ(o.recorded.tm_year, t.tm.tm_year);
        EXPECT_EQ(o.recorded.tm_mon, t.tm.tm_mon);
        EXPECT_EQ(o.recorded.tm_mday, t.tm.tm_mday);
        EXPECT_EQ(o.recorded.tm_hour, t.tm.tm_hour);
        EXPECT_EQ(o.recorded.tm_min, t.tm.tm_min);
        EXPECT_EQ(o.recorded.tm_sec, t.tm.tm_sec);
        if (o.directory && o.kind == IsoEntry::Kind::named)
            expect_same_directory(image, library, o.extents[0], path + o.name + "/", directories,
                                  reused);
    }
}

class MemorySource final : public SectorSource {
public:
    explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
    bool read(std::uint32_t lsn, std::uint32_t count, std::uint8_t* out) override {
        // lsn is widened before the multiply: at 2048 bytes a sector, sector 2097152 starts at 4
        // GiB, which would wrap to 0 in 32 bits.
        std::memcpy(out, bytes_.data() + std::size_t{lsn} * SECTOR_BYTES,
                    std::size_t{count} * SECTOR_BYTES);
        return true;
    }
    std::uint64_t sectors() const override { return bytes_.size() / SECTOR_BYTES; }

private:
    std::string bytes_;
};

TEST(IsoImage, WalksTheRecordsAsLibiso9660Does) {
    for (const char* tool : {"genisoimage", "xorriso"})
        if (!test::have_tool(tool)) GTEST_SKIP() << tool << " is needed";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    test::TempTree work;
    work.dir("src");
    work.write("src/README.TXT", "hello");
    work.file("src/Long Name With Blanks.text", 70000, 1234567890);
    work.file("src/NOEXT", 1, 946684798);
    work.dir("src/SUB");
    work.dir("src/SUB/INNER");
    work.file("src/SUB/INNER/A.B", 2048, 700000000);
    for (int i = 0; i < 120; ++i)  // a directory of several sectors
        work.file("src/SUB/FILE" + std::to_string(i) + ".DAT", i, 800000000 + i);

    const char* makers[] = {
        "genisoimage -quiet -iso-level 1",
        "genisoimage -quiet -iso-level 2 -J",
        "genisoimage -quiet -iso-level 3",
        "xorriso -as mkisofs -quiet -iso-level 2 -J --norock",
        "xorriso -as mkisofs -quiet -iso-level 3 --norock",
    };
    for (const char* maker : makers) {
        SCOPED_TRACE(maker);
        const std::string path = work.at("disc.iso");
        ASSERT_TRUE(test::make_iso(maker, path, work.at("src")));
        Status status = Status::ok;
        std::unique_ptr<IsoImage> image = IsoImage::open_path(path, status);
        ASSERT_TRUE(image) << static_cast<int>(status);
        iso9660_t* library = iso9660_open_ext(path.c_str(), ISO_EXTENSION_NONE);
        ASSERT_NE(library, nullptr);
        int directories = 0;
        std::vector<IsoEntry> reused;
        expect_same_directory(*image, library, image->root(), "/", directories, reused);
        EXPECT_EQ(directories, 3);

        // The same walk from the image's bytes in memory (as the fuzzer reads them).
        std::ifstream in(path, std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::unique_ptr<IsoImage> copy =
            IsoImage::open_source(std::make_unique<MemorySource>(bytes), status);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->volume_id(), image->volume_id());
        directories = 0;
        expect_same_directory(*copy, library, copy->root(), "/", directories, reused);
        iso9660_close(library);
    }
}

// A missing file gives not_ready, while one that can be read but holds no volume gives not_iso. 64
// KiB of zeros is 32 sectors, which reaches past the first descriptor at sector 16 (byte 32768),
// so the contents are tested and not just the length.
TEST(IsoImage, ProbeTellsImagesFromOtherFiles) {
    test::TempTree work;
    work.file("empty.img");
    work.file("zeros.img", 64 * 1024);
    EXPECT_EQ(probe(work.at("missing.iso")), Status::not_ready);
    EXPECT_EQ(probe(work.at("empty.img")), Status::not_iso);
    EXPECT_EQ(probe(work.at("zeros.img")), Status::not_iso);
    // The tool is looked for only here so that the cases above still run on a host without it.
    if (!test::have_tool("genisoimage")) GTEST_SKIP() << "genisoimage is needed";
    work.dir("src");
    ASSERT_TRUE(test::make_iso("genisoimage -quiet", work.at("disc.iso"), work.at("src")));
    EXPECT_EQ(probe(work.at("disc.iso")), Status::ok);
}

// The image's bytes in memory, its reads counted; a read that reaches
// sector failing_from or beyond fails, as a scratched disc's would.
class CountedSource final : public SectorSource {
public:
    CountedSource(std::string bytes, std::uint32_t failing_from)
        : bytes_(std::move(bytes)), failing_from_(failing_from) {}
    bool read(std::uint32_t lsn, std::uint32_t count, std::uint8_t* out) override {
        ++reads;
        if (std::uint64_t{lsn} + count > failing_from_) return false;
        std::memcpy(out, bytes_.data() + std::size_t{lsn} * SECTOR_BYTES,
                    std::size_t{count} * SECTOR_BYTES);
        return true;
    }
    std::uint64_t sectors() const override { return bytes_.size() / SECTOR_BYTES; }
    int reads = 0;

private:
    std::string bytes_;
    std::uint32_t failing_from_;
};

// Directories read one after another, in the disc's order, backwards and
// at random, from a disc whose sectors past its last directory cannot be
// read: each gives what it gives an image that has read nothing else.
TEST(IsoImage, DirectoriesReadInAnyOrderGiveWhatEachGivesAlone) {
    if (!test::have_tool("xorriso")) GTEST_SKIP() << "xorriso is needed";
    test::TempTree work;
    work.dir("src");
    for (int d = 0; d < 40; ++d) {
        const std::string dir = "src/Folder number " + std::to_string(d);
        work.dir(dir);
        // Some directories of one sector, some of several.
        for (int f = 0; f < (d % 3 == 0 ? 60 : 3); ++f)
            work.file(dir + "/A file with a long name " + std::to_string(f) + ".text", f % 7,
                      900000000 + d);
    }
    const std::string path = work.at("disc.iso");
    ASSERT_TRUE(
        test::make_iso("xorriso -as mkisofs -quiet -iso-level 3 -R -J", path, work.at("src")));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    auto open = [&](std::uint32_t failing_from, CountedSource*& source) {
        auto counted = std::make_unique<CountedSource>(bytes, failing_from);
        source = counted.get();
        Status status = Status::ok;
        std::unique_ptr<IsoImage> image = IsoImage::open_source(std::move(counted), status);
        EXPECT_TRUE(image) << static_cast<int>(status);
        return image;
    };
    // The directories in the order a walk finds them (the root's listing).
    CountedSource* source = nullptr;
    std::unique_ptr<IsoImage> first = open(UINT32_MAX, source);
    ASSERT_TRUE(first);
    std::vector<Extent> dirs{first->root()};
    std::vector<IsoEntry> listing;
    ASSERT_EQ(first->read_directory(first->root(), listing), Status::ok);
    std::uint32_t last_end = 0;
    for (const IsoEntry& e : listing)
        if (e.directory && e.kind == IsoEntry::Kind::named) dirs.push_back(e.extents[0]);
    ASSERT_EQ(dirs.size(), 41u);
    for (const Extent& d : dirs)
        last_end = std::max(last_end, d.lsn + (d.bytes + SECTOR_BYTES - 1) / SECTOR_BYTES);

    std::vector<std::vector<IsoEntry>> alone(dirs.size());
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        std::unique_ptr<IsoImage> fresh = open(UINT32_MAX, source);
        ASSERT_EQ(fresh->read_directory(dirs[i], alone[i]), Status::ok);
        ASSERT_FALSE(alone[i].empty());
    }

    std::vector<std::size_t> in_order(dirs.size());
    for (std::size_t i = 0; i < in_order.size(); ++i) in_order[i] = i;
    std::vector<std::size_t> backwards(in_order.rbegin(), in_order.rend());
    std::vector<std::size_t> shuffled = in_order;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    struct Order {
        const char* name;
        const std::vector<std::size_t>& dirs;
    };
    for (const Order& order : {Order{"in order", in_order}, Order{"backwards", backwards},
                               Order{"shuffled", shuffled}}) {
        SCOPED_TRACE(order.name);
        std::unique_ptr<IsoImage> image = open(last_end, source);
        ASSERT_TRUE(image);
        const int reads_before = source->reads;
        std::vector<IsoEntry> got;
        for (std::size_t i : order.dirs) {
            SCOPED_TRACE(i);
            ASSERT_EQ(image->read_directory(dirs[i], got), Status::ok);
            expect_same_entries(got, alone[i]);
        }
        // In the disc's order, the directories come several to a read.
        if (order.dirs == in_order) {
            EXPECT_LT(source->reads - reads_before, 20);
        }
    }
}

}  // namespace
}  // namespace talliver::iso
