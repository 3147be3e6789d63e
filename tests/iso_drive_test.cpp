// Drives mapped to ISO 9660 images made by genisoimage and xorriso, compared
// with what isoinfo -l lists of the same images: names, order, sizes,
// attributes and dates; the label, the write protection, multi-extent files,
// damaged images and a change of disc.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "console/dos_services.h"
#include "console/messages.h"
#include "platform/dos/short_names.h"
#include "platform/host_testing.h"
#include "shell/critical_error.h"
#include "tests/support/host_tools.h"
#include "tests/support/iso_listing.h"
#include "tests/support/loop_device.h"
#include "tests/support/temp_tree.h"

namespace talliver {
namespace {

namespace fs = std::filesystem;
using test::IsoRecord;
using test::IsoTree;
using test::shell_quoted;
using test::utc;

// The tests turn sector numbers into byte offsets with this when they patch or cut an image.
constexpr std::uint32_t SECTOR = 2048;

// Packs years since 1980 into the top 7 bits, then 4 bits of month and 5 of day: 1989-03-05 is 9
// << 9 | 3 << 5 | 5 = 0x1265. Years outside 1980 to 2107 do not fit and become the first or the
// last date that does.
std::uint16_t dos_date(int y, int m, int d) {
    if (y < 1980) return 1 << 5 | 1;
    if (y > 2107) return 127 << 9 | 12 << 5 | 31;
    return static_cast<std::uint16_t>((y - 1980) << 9 | m << 5 | d);
}
// Seconds are held in steps of two, so 23:59:58 is 23 << 11 | 59 << 5 | 29 = 0xBF7D and an odd
// second would lose one. The source files use even seconds for that reason or compare only their
// dates.
constexpr std::uint16_t dos_time(int h, int m, int s) {
    return static_cast<std::uint16_t>(h << 11 | m << 5 | s / 2);
}

// Sets access and modification time alike, to the whole second; a symbolic link would get the time
// itself, not its target.
void set_time(const std::string& path, std::time_t when) {
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// The default mask 0x37 asks for read-only, hidden, system, directory and archive entries but not
// for the volume label (0x08). A failed search and one without matches both give an empty vector,
// so callers that care look at critical_error_text too.
std::vector<dos::FindData> search(const std::string& pattern, unsigned mask = 0x37) {
    std::vector<dos::FindData> entries;
    dos::FindData found;
    // The same FindData goes back into find_next to carry the search on, so the loop stores copies
    // and leaves it unchanged.
    for (int rc = dos::find_first(pattern, mask, found); rc == 0; rc = dos::find_next(found))
        entries.push_back(found);
    return entries;
}

// Stream buffer iterators keep white space and line ends as they are. A file that cannot be opened
// gives an empty string.
std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// The temporary stream is closed at the end of the statement, so the bytes are written out before
// a caller maps the file.
void put_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Two tools make the images and isoinfo supplies the expected listing, so the tests need the three
// together.
bool have_iso_tools() {
    return test::have_tool("genisoimage") && test::have_tool("xorriso") &&
           test::have_tool("isoinfo");
}

// Drive A: over images in a scratch folder, with the program's own
// critical-error handler and local time in UTC.
class IsoDrive : public ::testing::Test {
protected:
    // A skip returns before the hook is installed, but GoogleTest still runs TearDown; the steps
    // there must therefore work without this setup having finished.
    void SetUp() override {
        if (!have_iso_tools()) GTEST_SKIP() << "genisoimage, isoinfo and xorriso are needed";
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        dos::install_critical_error_hook(critical_error_handler);
        critical_error_text.clear();
    }
    // Drive maps, current directories, the hook and the time zone belong to the whole process, so
    // they are put back here or the next test would inherit them.
    void TearDown() override {
        dos::clear_drive_maps();
        dos::reset_current_directories();
        dos::install_critical_error_hook(nullptr);
        critical_error_text.clear();
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }

    // A tree with what CD images hold: 8.3 names and long ones, names without
    // extension and with several dots, a hidden file and a hidden directory,
    // a file from before 1980 and directories ten levels deep.
    std::string make_source() {
        const test::TempTree& t = work;
        t.dir("src");
        t.write("src/README.TXT", "Read me first\r\n");
        set_time(t.at("src/README.TXT"), utc(1989, 3, 5, 13, 5, 0));
        t.file("src/Long File Name.text", 10, utc(2001, 6, 15, 12, 0, 0));
        t.file("src/NOEXT", 3000, utc(1999, 12, 31, 23, 59, 58));
        t.file("src/hidden.txt", 1, utc(2010, 1, 2, 3, 4, 6));
        t.file("src/two.dots.tar.gz", 5, utc(2020, 2, 29, 8, 0, 0));
        t.file("src/OLD.TXT", 7, utc(1975, 5, 1, 0, 0, 0));
        t.dir("src/SUB");
        t.file("src/SUB/NOTES.TXT", 3000, utc(1992, 12, 31, 23, 59, 58));
        t.dir("src/SUB/Hidden Dir");
        t.file("src/SUB/Hidden Dir/INSIDE.TXT", 4, utc(1995, 7, 1, 9, 30, 0));
        std::string deep = "src/DEEP";
        t.dir(deep);
        // DEEP is level 1 and the loop adds L2 to L10. ISO 9660 allows eight levels, so a maker
        // has to relocate the deeper directories or be told to leave them in place with -D.
        for (int level = 2; level <= 10; ++level) {
            deep += "/L" + std::to_string(level);
            t.dir(deep);
        }
        t.file(deep + "/BOTTOM.TXT", 12, utc(2004, 4, 4, 4, 4, 4));
        // Directory times last: making their entries moved them.
        for (auto it = fs::recursive_directory_iterator(t.at("src"));
             it != fs::recursive_directory_iterator(); ++it)
            if (it->is_directory()) set_time(it->path().string(), utc(2003, 3, 3, 3, 3, 2));
        return t.at("src");
    }

    // Reads source_, which make_source returns but does not set: a test must assign it first. zone
    // is the time zone for the maker, separate from the one the drive is read in. If making fails,
    // the path is returned all the same and the test goes on with a recorded failure.
    std::string make_image(const std::string& maker, const std::string& name,
                           const char* zone = "UTC") {
        const std::string image = work.at(name);
        EXPECT_TRUE(test::make_iso(maker, image, source_, zone)) << maker;
        return image;
    }

    // Tests map several images in turn to the same letter, so the letter is released before it
    // takes the next one.
    void map(const std::string& image) {
        dos::unmap_drive('A');
        dos::map_drive('A', image);
    }

    test::TempTree work;
    std::string source_;
};

// Compares one directory of the drive with isoinfo's records of it, then
// every directory below it.
void expect_same_tree(const IsoTree& tree, const std::string& iso_dir, const std::string& dos_dir,
                      int& directories) {
    // Counted across the whole recursion, so that the caller can compare the total with isoinfo's
    // and notice directories that were not reached.
    ++directories;
    const auto it = tree.find(iso_dir);
    ASSERT_NE(it, tree.end()) << iso_dir;
    std::vector<IsoRecord> records;
    bool more_extents = false;
    for (const IsoRecord& r : it->second) {
        // The root shows no "." and ".."; a file's further extents are part of it.
        const bool continues =
            more_extents && test::iso_name(r.name) == test::iso_name(records.back().name);
        // Updated before the continue below, so that a third extent is still joined to the second.
        more_extents = (r.flags & 0x80) != 0;
        if (continues) {
            records.back().size += r.size;
            continue;
        }
        if (iso_dir == "/" && (r.name == "." || r.name == "..")) continue;
        records.push_back(r);
    }
    // The drive has to list entries in the image's own order, since the loop below pairs them by
    // index.
    const std::vector<dos::FindData> entries = search(dos_dir + "*.*");
    ASSERT_EQ(entries.size(), records.size()) << iso_dir;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const IsoRecord& r = records[i];
        const dos::FindData& e = entries[i];
        const std::string name = test::iso_name(r.name);
        SCOPED_TRACE(iso_dir + r.name + " as " + e.name);
        // A name that already is a valid 8.3 name must come through unchanged; another one must
        // have been shortened with a tilde.
        if (name == "." || name == ".." || dos::host::is_valid_short_name(name))
            EXPECT_EQ(std::string(e.name), name);
        else
            EXPECT_NE(std::strchr(e.name, '~'), nullptr);
        const bool directory = (r.flags & 0x02) != 0;
        // The hidden flag is disregarded for "." and "..", which are expected with the plain
        // directory attribute even inside a hidden directory.
        const bool hidden = (r.flags & 0x01) != 0 && name != "." && name != "..";
        // Files are read-only (0x01) because the medium is; directories are 0x10. Hidden adds
        // 0x02, so a hidden file shows 0x03 and a hidden directory 0x12.
        EXPECT_EQ(e.attribute, (directory ? 0x10 : 0x01) | (hidden ? 0x02 : 0));
        EXPECT_EQ(e.size, directory ? 0u : std::min<unsigned long long>(r.size, 2147483647u));
        EXPECT_EQ(e.date, dos_date(r.year, r.month, r.day));
        // Following "." or ".." would never end. The two paths go down side by side, one built
        // from isoinfo's names and the other from the short names the drive gave.
        if (directory && name != "." && name != "..")
            expect_same_tree(tree, iso_dir + r.name + "/", dos_dir + e.name + "\\", directories);
    }
}

struct Maker {
    const char* title;
    const char* command;
};

// GoogleTest finds this overload by its argument type and prints the title for the parameter,
// instead of the raw bytes of two pointers.
void PrintTo(const Maker& m, std::ostream* out) {
    *out << m.title;
}

class IsoDriveMakers : public IsoDrive, public ::testing::WithParamInterface<Maker> {};

TEST_P(IsoDriveMakers, ListsWhatIsoinfoLists) {
    source_ = make_source();
    const std::string image = make_image(GetParam().command, "disc.iso");
    const IsoTree tree = test::isoinfo_listing(image);
    // An empty listing would make the comparison meaningless, so it stops the test here.
    ASSERT_FALSE(tree.empty());
    map(image);
    int directories = 0;
    expect_same_tree(tree, "/", "A:\\", directories);
    // The map has one key per directory, so equal totals mean that the walk reached what isoinfo
    // lists.
    EXPECT_EQ(directories, static_cast<int>(tree.size()));
    EXPECT_GE(directories, 13);  // the root, SUB, its hidden one and DEEP's ten levels
    EXPECT_EQ(critical_error_text, "");
}

// The commands cover the three interchange levels, with and without the Rock Ridge and Joliet
// extensions. Only the genisoimage ones hide entries, so the hidden attribute is checked on those
// images; -D keeps deep directories where they are.
const Maker MAKERS[] = {
    {"genisoimage level 1", "genisoimage -quiet -iso-level 1 -D -hidden hidden.txt "
                            "-hidden 'Hidden Dir'"},
    {"genisoimage level 2", "genisoimage -quiet -iso-level 2 -D -hidden hidden.txt "
                            "-hidden 'Hidden Dir'"},
    {"genisoimage level 3, Rock Ridge and Joliet, deep directories relocated",
     "genisoimage -quiet -iso-level 3 -R -J -hidden hidden.txt -hidden 'Hidden Dir'"},
    {"xorriso level 1, Rock Ridge and Joliet", "xorriso -as mkisofs -quiet -iso-level 1 -R -J"},
    {"xorriso level 2, no Rock Ridge", "xorriso -as mkisofs -quiet -iso-level 2 -D --norock"},
    {"xorriso level 3, Rock Ridge and Joliet", "xorriso -as mkisofs -quiet -iso-level 3 -R -J -D"},
};

INSTANTIATE_TEST_SUITE_P(Images, IsoDriveMakers, ::testing::ValuesIn(MAKERS));

TEST_F(IsoDrive, NamesAreTheIsoNamesNeverJolietOrRockRidge) {
    source_ = make_source();
    struct Case {
        const char* maker;
        std::vector<std::string> root;  // the names the root lists, in order
    } cases[] = {
        {"genisoimage -quiet -iso-level 1 -R -J",
         {"DEEP", "HIDDEN.TXT", "LONG_FIL.TEX", "NOEXT", "OLD.TXT", "README.TXT", "RR_MOVED", "SUB",
          "TWO_DOTS.TGZ"}},
        {"xorriso -as mkisofs -quiet -iso-level 2 -R -J",
         {"DEEP", "HIDDEN.TXT", "LONG_F~1.TEX", "NOEXT", "OLD.TXT", "README.TXT", "SUB",
          "TWO_DO~1.GZ"}},
    };
    for (const Case& c : cases) {
        map(make_image(c.maker, "names.iso"));
        std::vector<std::string> names;
        for (const dos::FindData& e : search("A:\\*.*")) names.emplace_back(e.name);
        EXPECT_EQ(names, c.root) << c.maker;
        // The next case uses the same file name; with the old image gone, a maker that fails
        // cannot leave it to be tested again.
        fs::remove(work.at("names.iso"));
    }
}

// What a search gives, every field of every entry.
struct Given {
    std::string name, long_name;
    unsigned attribute, time, date;
    std::uint32_t size;
    std::uint64_t whole_size;
    bool boundary;
    bool operator==(const Given&) const = default;
};

void PrintTo(const Given& g, std::ostream* out) {
    *out << g.name << " [" << g.long_name << "] " << g.attribute << ' ' << g.date << ' ' << g.time
         << ' ' << g.size;
}

std::vector<Given> given(const std::string& pattern, unsigned mask) {
    std::vector<Given> out;
    for (const dos::FindData& f : search(pattern, mask))
        out.push_back(
            {f.name, f.long_name, f.attribute, f.time, f.date, f.size, f.whole_size, f.boundary});
    return out;
}

// A search is handed the entries of the one before it, whichever drive
// that read, to write its listing over: what it gives is what it gives as
// a thread's first search.
TEST_F(IsoDrive, SearchesGiveTheSameWhateverSearchCameBefore) {
    source_ = make_source();
    for (int i = 0; i < 30; ++i)  // a directory larger than the others
        work.file("src/SUB/A rather long name number " + std::to_string(i) + ".text", i,
                  utc(2011, 1, 1, 0, 0, i * 2));
    map(make_image("xorriso -as mkisofs -quiet -iso-level 2 -R -J", "disc.iso"));
    dos::map_drive('C', work.at("src"));
    struct Search {
        const char* pattern;
        unsigned mask;
    };
    const std::vector<Search> searches = {
        {"A:\\SUB\\*.*", 0x37}, {"A:\\*.*", 0x37},   {"A:\\DEEP\\*.*", 0x37},
        {"C:\\SUB\\*.*", 0x37}, {"A:\\*.*", 0x08},   {"A:\\*.*", 0x3F},
        {"A:\\SUB\\*.*", 0},    {"A:\\*.TXT", 0x37}, {"A:\\NOSUCH\\*.*", 0x37},
    };
    std::vector<std::vector<Given>> alone;
    for (const Search& s : searches) {
        std::thread first([&] { alone.push_back(given(s.pattern, s.mask)); });
        first.join();
        ASSERT_FALSE(alone.back().empty() && std::string(s.pattern) != "A:\\NOSUCH\\*.*")
            << s.pattern;
    }
    for (int round = 0; round < 2; ++round)
        for (std::size_t k = 0; k < searches.size(); ++k) {
            const std::size_t i = round == 0 ? k : searches.size() - 1 - k;
            EXPECT_EQ(given(searches[i].pattern, searches[i].mask), alone[i])
                << searches[i].pattern << " mask " << searches[i].mask;
        }
}

TEST_F(IsoDrive, SubdirectoriesStartWithDotAndDotDot) {
    source_ = make_source();
    map(make_image("genisoimage -quiet -iso-level 2 -D", "disc.iso"));
    const auto entries = search("A:\\SUB\\*.*");
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_STREQ(entries[0].name, ".");
    EXPECT_STREQ(entries[1].name, "..");
    EXPECT_EQ(entries[0].attribute, 0x10);
    EXPECT_EQ(entries[1].attribute, 0x10);
    // This is the time make_source gives to directories once their contents are in place.
    EXPECT_EQ(entries[0].date, dos_date(2003, 3, 3));
    EXPECT_EQ(entries[0].time, dos_time(3, 3, 2));
    EXPECT_STREQ(entries[2].name, "HIDDEN~1");  // HIDDEN_DIR
    EXPECT_STREQ(entries[3].name, "NOTES.TXT");
    // The search's mask keeps hidden entries out unless asked for.
    EXPECT_EQ(search("A:\\SUB\\*.*", 0).size(), 1u);
}

// The recording time is the recorder's local time, shown as recorded
// whatever the zone of the machine that reads it.
TEST_F(IsoDrive, TimesAreTheRecordedLocalTimes) {
    source_ = make_source();
    struct Case {
        const char* maker;
        // POSIX zone strings count westward: EST5 is five hours behind UTC and JST-9 nine hours
        // ahead.
        const char* zone;
        const char* name;
        std::uint16_t date, time;
    } cases[] = {
        // 1989-03-05 13:05 UTC recorded in New York's winter zone, five hours behind.
        {"genisoimage -quiet -iso-level 2", "EST5", "README.TXT", dos_date(1989, 3, 5),
         dos_time(8, 5, 0)},
        // 1999-12-31 23:59:58 UTC recorded nine hours ahead: the next century.
        {"genisoimage -quiet -iso-level 2", "JST-9", "NOEXT", dos_date(2000, 1, 1),
         dos_time(8, 59, 58)},
        // xorriso records in UTC.
        {"xorriso -as mkisofs -quiet -iso-level 2", "EST5", "README.TXT", dos_date(1989, 3, 5),
         dos_time(13, 5, 0)},
        // Before 1980: the first moment the words hold.
        {"genisoimage -quiet -iso-level 2", "UTC", "OLD.TXT", dos_date(1980, 1, 1),
         dos_time(0, 0, 0)},
    };
    for (const Case& c : cases) {
        map(make_image(c.maker, "times.iso", c.zone));
        // The same image is read in three zones and must give the same words; a conversion to the
        // reader's local time would shift at least two of them.
        for (const char* reader_zone : {"UTC", "JST-9", "PST8"}) {
            ::setenv("TZ", reader_zone, 1);
            ::tzset();
            const auto entries = search(std::string("A:\\") + c.name);
            ASSERT_EQ(entries.size(), 1u) << c.name;
            EXPECT_EQ(entries[0].date, c.date)
                << c.maker << " in " << c.zone << ", read in " << reader_zone;
            EXPECT_EQ(entries[0].time, c.time)
                << c.maker << " in " << c.zone << ", read in " << reader_zone;
        }
        fs::remove(work.at("times.iso"));
    }
}

// The label is the primary volume descriptor's volume identifier.
TEST_F(IsoDrive, LabelIsTheVolumeIdentifierCutToEleven) {
    source_ = make_source();
    const std::string image = make_image("genisoimage -quiet -V SOMETHING", "label.iso");
    const std::string original = bytes_of(image);
    struct Case {
        std::string volume_id;  // the 32 bytes, blank-padded here
        const char* label;      // what the label search gives; null for none
    } cases[] = {
        {"MY DISC LABEL", "MY DISC LAB"},
        {"DATA", "DATA       "},
        {"MIXED case", "MIXED case "},
        {std::string("NUL\0PADDED", 10) + std::string(22, '\0'), "NUL_PADDED "},
        {std::string("A\x01"
                     "B\xC3\xA9",
                     5),
         "A_B_       "},  // a UTF-8 character is one
        {"  LEADING", "  LEADING  "},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        std::string bytes = original;
        std::string id = c.volume_id;
        id.resize(32, ' ');
        // The primary volume descriptor is in sector 16 and its volume identifier takes 32 bytes
        // from offset 40. The replacement has the same length, so the rest of the image does not
        // move.
        bytes.replace(16 * SECTOR + 40, 32, id);
        put_bytes(image, bytes);
        map(image);
        // The label comes back as 11 characters without a terminator, so strings are built from it
        // with an explicit length.
        char raw[11];
        const int rc = dos::find_volume_label('A', raw);
        if (!c.label) {
            // An identifier of blanks counts as no label: both the label call and a search for
            // volume entries find nothing.
            EXPECT_EQ(rc, dos::ERR_NO_MORE_FILES) << c.volume_id;
            EXPECT_TRUE(search("A:\\*.*", dos::ATTR_VOLUME).empty());
            continue;
        }
        ASSERT_EQ(rc, dos::ERR_NONE) << c.volume_id;
        // Trailing zero bytes are dropped and one inside becomes an underscore, so "NUL\0PADDED"
        // gives "NUL_PADDED" and one blank to reach 11.
        EXPECT_EQ(std::string(raw, 11), c.label);
    }
}

TEST_F(IsoDrive, IsWriteProtected) {
    source_ = make_source();
    map(make_image("genisoimage -quiet -V PROTECTED", "ro.iso"));
    const std::string before = bytes_of(work.at("ro.iso"));
    const std::string protect = "Disk A: error Write protected disk error";
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; each gives back
        // the DOS error of its attempt, so one loop can check them alike.
        int (*attempt)();
    } cases[] = {
        {"label create", [] { return dos::create_volume_label('A', "NEWNAME    "); }},
        {"label rename", [] { return dos::rename_volume_label('A', "NEWNAME    "); }},
        {"new file",
         [] {
             int e = 0;
             dos::open_file("A:\\NEW.TXT", dos::OpenMode::write_binary, e);
             return e;
         }},
        {"existing file",
         [] {
             int e = 0;
             dos::open_file("A:\\README.TXT", dos::OpenMode::write_text, e);
             return e;
         }},
        {"rename", [] { return dos::rename_file("A:\\README.TXT", "A:\\OTHER.TXT"); }},
        {"remove", [] { return dos::remove_file("A:\\README.TXT"); }},
        {"mkdir", [] { return dos::make_directory("A:\\NEWDIR"); }},
    };
    for (const Case& c : cases) {
        // Cleared each time, so that the text compared below comes from this attempt and not from
        // the one before.
        critical_error_text.clear();
        EXPECT_EQ(c.attempt(), dos::ERR_CRITICAL) << c.what;
        EXPECT_EQ(critical_error_text, protect) << c.what;
    }
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole images.
    EXPECT_TRUE(bytes_of(work.at("ro.iso")) == before);

    dos::DiskSpace space;
    // Drives are numbered from 1 here, so 1 is A:, the drive mapped above. The product below
    // starts in 64 bits to keep it from overflowing.
    ASSERT_EQ(dos::get_disk_space(1, space), dos::ERR_NONE);
    EXPECT_EQ(std::uint64_t{space.available_clusters} * space.sectors_per_cluster *
                  space.bytes_per_sector,
              0u);
    EXPECT_EQ(space.bytes_per_sector, 2048u);
}

TEST_F(IsoDrive, FilesReadAsStored) {
    source_ = make_source();
    map(make_image("genisoimage -quiet -iso-level 2 -D", "read.iso"));
    struct Case {
        const char* dos_path;
        std::string content;
    } cases[] = {
        {"A:\\README.TXT", "Read me first\r\n"},
        {"A:\\SUB\\NOTES.TXT", std::string(3000, '\0')},
        {"A:\\DEEP\\L2\\L3\\L4\\L5\\L6\\L7\\L8\\L9\\L10\\BOTTOM.TXT", std::string(12, '\0')},
    };
    for (const Case& c : cases) {
        int error = 0;
        dos::File file = dos::open_file(c.dos_path, dos::OpenMode::read_binary, error);
        ASSERT_TRUE(file.is_open()) << c.dos_path << " " << error;
        EXPECT_EQ(file.length(), static_cast<long>(c.content.size()));
        // The buffer is ten bytes longer than the file: read must stop at the file's end and
        // return the true count, not the size asked for.
        std::string got(c.content.size() + 10, 'x');
        EXPECT_EQ(file.read(got.data(), got.size()), static_cast<long>(c.content.size()));
        got.resize(c.content.size());
        EXPECT_TRUE(got == c.content) << c.dos_path;
    }
    int error = 0;
    // A directory cannot be opened as a file. The error checked at the end belongs to the missing
    // file, as the second call writes the same variable.
    EXPECT_FALSE(dos::open_file("A:\\SUB", dos::OpenMode::read_binary, error).is_open());
    EXPECT_FALSE(dos::open_file("A:\\MISSING.TXT", dos::OpenMode::read_binary, error).is_open());
    EXPECT_EQ(error, dos::ERR_FILE_NOT_FOUND);
}

// Files over 4 GiB are stored in several extents; the drive shows one entry
// of the whole size, capped as the catalogue's signed 32 bits need. The
// image is cut after its directories (the files' data would be gigabytes of
// zeros), so reading the file meets the end of the image.
TEST_F(IsoDrive, MultiExtentFilesCountOnceCapped) {
    const test::TempTree& t = work;
    t.dir("big");
    t.file("big/HUGE.BIN", 5LL << 30, utc(2015, 5, 5, 5, 5, 4));
    t.file("big/LARGE.BIN", 3LL << 30, utc(2015, 5, 5, 5, 5, 4));
    t.file("big/SMALL.TXT", 2, utc(2015, 5, 5, 5, 5, 4));
    const std::string image = t.at("big.iso");
    // xorriso writes to a pipe and head keeps the first 1048576 bytes, so the gigabytes of data do
    // not reach the disk. The directories lie near the front and survive the cut.
    test::run_quiet("(xorriso -as mkisofs -quiet -iso-level 3 -V BIG -o - " +
                    shell_quoted(t.at("big")) + " 2>/dev/null | head -c 1048576 > " +
                    shell_quoted(image) + ")");
    const IsoTree tree = test::isoinfo_listing(image);
    ASSERT_EQ(tree.count("/"), 1u);
    // An extent's length is a 32-bit field, so 5 GiB need two records while 3 GiB fit in one.
    ASSERT_EQ(tree.at("/").size(), 6u);  // ".", "..", HUGE.BIN twice, LARGE.BIN, SMALL.TXT
    const std::string extents = test::run_output("xorriso -indev " + shell_quoted(image) +
                                                 " -find /HUGE.BIN -exec report_lba");
    map(image);
    int directories = 0;
    expect_same_tree(tree, "/", "A:\\", directories);
    const auto entries = search("A:\\*.*");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_STREQ(entries[0].name, "HUGE.BIN");
    // 2147483647 is the largest signed 32-bit value. LARGE.BIN is over it too, with a single
    // extent, so the cap does not depend on joining extents.
    EXPECT_EQ(entries[0].size, 2147483647u);
    EXPECT_EQ(entries[0].attribute, 0x01);
    EXPECT_STREQ(entries[1].name, "LARGE.BIN");
    EXPECT_EQ(entries[1].size, 2147483647u);
    EXPECT_STREQ(entries[2].name, "SMALL.TXT");
    EXPECT_EQ(entries[2].size, 2u);

    int error = 0;
    dos::File file = dos::open_file("A:\\HUGE.BIN", dos::OpenMode::read_binary, error);
    ASSERT_TRUE(file.is_open());
    // The open file reports its real length, unlike the search entry; 5L << 30 needs a long of 64
    // bits.
    EXPECT_EQ(file.length(), 5L << 30);
    char buffer[4096];
    EXPECT_EQ(file.read(buffer, sizeof buffer), static_cast<long>(sizeof buffer));
    critical_error_text.clear();
    // 2 MiB is inside the file but past the 1 MiB that was kept: the seek succeeds, and the read
    // after it is what fails.
    ASSERT_TRUE(file.seek(2L << 20));
    EXPECT_EQ(file.read(buffer, sizeof buffer), -1);
    EXPECT_EQ(critical_error_text, "Disk A: error Sector not found");
}

// Where a directory record of the image lies, found by its name.
std::size_t record_at(const std::string& bytes, unsigned long dir_lsn, const std::string& name) {
    // Walks the records in the directory's first sector: byte 0 of a record is its length, byte 32
    // the length of its name, and the name starts at byte 33. A length of 0 ends the records.
    // Names are matched as stored, so a file needs its version, as in "TOP.TXT;1".
    const std::size_t start = dir_lsn * SECTOR;
    for (std::size_t at = start; at < start + SECTOR && bytes[at] != 0;
         at += static_cast<unsigned char>(bytes[at])) {
        const std::size_t length = static_cast<unsigned char>(bytes[at + 32]);
        if (bytes.compare(at + 33, length, name) == 0) return at;
    }
    ADD_FAILURE() << name << " not found";
    return 0;
}

// ISO 9660 stores such numbers twice, low byte first and then high byte first. 80 becomes 50 00 00
// 00 00 00 00 50 in hex; changing one half alone would leave the two in conflict.
void put_both_endian(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>(value >> (8 * i));
        bytes[at + 7 - i] = static_cast<char>(value >> (8 * i));
    }
}

// Damage gives a critical error or a failed search, never a crash, a hang
// or a read past the image: every directory reachable is searched, as the
// disk scan does, and the walk ends.
TEST_F(IsoDrive, DamagedImagesFailTheirSearches) {
    const test::TempTree& t = work;
    t.dir("src");
    t.dir("src/ONE");
    t.dir("src/TWO");
    t.dir("src/ONE/INNER");
    t.file("src/ONE/INNER/A.TXT", 3);
    t.file("src/TOP.TXT", 3);
    const std::string image = t.at("good.iso");
    ASSERT_TRUE(test::make_iso("genisoimage -quiet -V DAMAGED", image, t.at("src")));
    const IsoTree tree = test::isoinfo_listing(image);
    // The first record of a directory is ".", whose sector is that of the directory itself.
    const unsigned long root = tree.at("/").front().lsn;
    const unsigned long one = tree.at("/ONE/").front().lsn;
    const std::string good = bytes_of(image);

    struct Case {
        const char* title;
        // Takes the image by value, so each case damages its own copy and the good bytes stay as
        // they were.
        std::string (*damage)(std::string bytes, unsigned long root, unsigned long one);
        const char* failing;  // the first search that fails
        const char* text;     // its critical error; null for a failed search without one
    } cases[] = {
        {"a directory leading back to the root",
         [](std::string b, unsigned long r, unsigned long) {
             // Offset 2 of a directory record holds the sector where its data starts, so ONE now
             // shows the root's contents.
             put_both_endian(b, record_at(b, r, "ONE") + 2, static_cast<std::uint32_t>(r));
             return b;
         },
         "A:\\ONE\\*.*", "Disk A: error General failure"},
        {"a directory leading back to its parent",
         [](std::string b, unsigned long, unsigned long o) {
             put_both_endian(b, record_at(b, o, "INNER") + 2, static_cast<std::uint32_t>(o));
             return b;
         },
         "A:\\ONE\\INNER\\*.*", "Disk A: error General failure"},
        {"two directories sharing their data",
         [](std::string b, unsigned long r, unsigned long o) {
             // ONE comes before TWO in the walk and is still searched without failure; the second
             // way to the same sector is the one refused.
             put_both_endian(b, record_at(b, r, "TWO") + 2, static_cast<std::uint32_t>(o));
             return b;
         },
         "A:\\TWO\\*.*", "Disk A: error General failure"},
        {"a directory past the end of the image",
         [](std::string b, unsigned long r, unsigned long) {
             // Sector 0x00FFFFFF would lie about 32 GiB into an image that is far smaller.
             put_both_endian(b, record_at(b, r, "ONE") + 2, 0x00FFFFFF);
             return b;
         },
         "A:\\ONE\\*.*", "Disk A: error Sector not found"},
        {"a directory of four gigabytes",
         [](std::string b, unsigned long r, unsigned long) {
             // Offset 10 holds the data length. The directory still starts inside the image, but
             // its stated end is far outside.
             put_both_endian(b, record_at(b, r, "ONE") + 10, 0xFFFFFFFF);
             return b;
         },
         "A:\\ONE\\*.*", "Disk A: error Sector not found"},
        {"a record running past the directory's end",
         [](std::string b, unsigned long r, unsigned long) {
             // "." and ".." take 34 bytes each, so INNER's record starts at 68 and needs more than
             // the 12 bytes left before 80.
             put_both_endian(b, record_at(b, r, "ONE") + 10, 80);
             return b;
         },
         "A:\\ONE\\*.*", "Disk A: error General failure"},
        {"a record shorter than its fixed part",
         [](std::string b, unsigned long, unsigned long o) {
             // The first byte is the record's length; the fixed fields before the name alone take
             // 33.
             b[record_at(b, o, "INNER")] = 20;
             return b;
         },
         "A:\\ONE\\*.*", "Disk A: error General failure"},
        {"a name longer than its record",
         [](std::string b, unsigned long r, unsigned long) {
             b[record_at(b, r, "TOP.TXT;1") + 32] = static_cast<char>(200);
             return b;
         },
         "A:\\*.*", "Disk A: error General failure"},
        {"an image cut after its descriptors",
         [](std::string b, unsigned long r, unsigned long) {
             // Cuts just before the root directory, so the descriptors can still be read and the
             // first search is what fails.
             b.resize(r * SECTOR);
             return b;
         },
         "A:\\*.*", "Disk A: error Sector not found"},
        {"sectors of 512 bytes",
         [](std::string b, unsigned long, unsigned long) {
             // The logical block size is a 16-bit number stored in both byte orders: 00 02 and
             // then 02 00, which is 512.
             b[16 * SECTOR + 128] = 0;
             b[16 * SECTOR + 129] = 2;
             b[16 * SECTOR + 130] = 2;
             b[16 * SECTOR + 131] = 0;
             return b;
         },
         "A:\\*.*", "Disk A: error General failure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        put_bytes(image, c.damage(good, root, one));
        map(image);
        std::vector<std::string> pending{"A:\\"};
        std::vector<std::string> failed;
        std::vector<std::string> texts;
        // Walks breadth first, by index because push_back may move the vector's contents. The real
        // tree has four directories, so reaching 100 means that the damage leads in circles.
        for (std::size_t next = 0; next < pending.size() && next < 100; ++next) {
            critical_error_text.clear();
            dos::FindData found;
            int rc = dos::find_first(pending[next] + "*.*", 0x37, found);
            if (rc != dos::ERR_NONE) {
                failed.push_back(pending[next] + "*.*");
                // failed and texts grow together, so their first elements belong to the same
                // search.
                texts.push_back(critical_error_text);
            }
            for (; rc == dos::ERR_NONE; rc = dos::find_next(found))
                if (found.attribute == 0x10 && found.name[0] != '.')
                    pending.push_back(pending[next] + found.name + "\\");
        }
        EXPECT_LT(pending.size(), 100u) << "the walk did not end";
        ASSERT_FALSE(failed.empty());
        // Only the first failure is compared: the walk goes on after it and may meet others.
        EXPECT_EQ(failed.front(), c.failing);
        EXPECT_EQ(texts.front(), c.text);
    }
}

// A host file copied over the mapped image is another disc; so is a disc
// changed in a drive (a loop device here, detached and attached again).
TEST_F(IsoDrive, AnotherDiscIsReadAnew) {
    const test::TempTree& t = work;
    t.dir("one");
    t.file("one/FIRST.TXT", 1);
    t.dir("two");
    t.file("two/SECOND.TXT", 2);
    ASSERT_TRUE(test::make_iso("genisoimage -quiet -V FIRSTDISC", t.at("one.iso"), t.at("one")));
    ASSERT_TRUE(test::make_iso("genisoimage -quiet -V SECONDDISC", t.at("two.iso"), t.at("two")));
    // A failed label search becomes a text of its own, so a missing disc can be compared like a
    // label.
    auto label = [] {
        char raw[11];
        return dos::find_volume_label('A', raw) == dos::ERR_NONE ? std::string(raw, 11)
                                                                 : std::string("(none)");
    };
    auto names = [] {
        std::string all;
        for (const dos::FindData& e : search("A:\\*.*")) all += std::string(e.name) + " ";
        return all;
    };

    const std::string drive_file = t.at("drive.iso");
    fs::copy_file(t.at("one.iso"), drive_file);
    map(drive_file);
    EXPECT_EQ(label(), "FIRSTDISC  ");
    EXPECT_EQ(names(), "FIRST.TXT ");
    // The drive is not mapped again, so the new label and names show that the change was noticed
    // through the file itself.
    fs::copy_file(t.at("two.iso"), drive_file, fs::copy_options::overwrite_existing);
    EXPECT_EQ(label(), "SECONDDISC ");
    EXPECT_EQ(names(), "SECOND.TXT ");

    // The checks on the copied file have run by now; the skip leaves out just the part with a real
    // device.
    if (!test::have_tool("losetup")) GTEST_SKIP() << "losetup is needed for a disc drive";
    test::LoopDevice::hold_loop_devices();
    // losetup picks a free device, attaches the image read-only and prints the device's name, with
    // a line end that is stripped below.
    std::string device = test::run_output("losetup -f --show -r " + shell_quoted(t.at("one.iso")));
    while (!device.empty() && device.back() == '\n') device.pop_back();
    if (device.empty()) GTEST_SKIP() << "this machine makes no loop devices";
    map(device);
    EXPECT_EQ(label(), "FIRSTDISC  ");
    EXPECT_EQ(names(), "FIRST.TXT ");
    test::run_quiet("losetup -d " + device);
    // Another test's losetup may hold the device for a moment, putting the
    // detach off until it lets go.
    ASSERT_TRUE(test::LoopDevice::wait_detached(device));
    critical_error_text.clear();
    // The mapping to the device still stands while nothing is attached to it, which has to look
    // like an empty drive.
    EXPECT_EQ(label(), "(none)");
    EXPECT_EQ(critical_error_text, "Disk A: error Disk drive not ready");
    // Attaches the second image to the same device name, again without mapping. If that fails, the
    // last checks are left out instead of failing the test.
    const bool attached =
        test::run_quiet("losetup -r " + device + " " + shell_quoted(t.at("two.iso"))) == 0;
    if (attached) {
        EXPECT_EQ(label(), "SECONDDISC ");
        EXPECT_EQ(names(), "SECOND.TXT ");
        test::run_quiet("losetup -d " + device);
    }
}

}  // namespace
}  // namespace talliver
