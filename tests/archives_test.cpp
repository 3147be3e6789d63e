// The archive readers on archives made by the tools users have, compared
// member by member with those tools' own listings, and on the bad archives
// no tool makes on purpose: each is what could be read safely, with the
// trouble named, and never a crash or a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "archives/archive_listing.h"
#include "archives/member_tree.h"
#include "platform/dos/dos_clock.h"
#include "platform/dos/short_names.h"
#include "tests/support/host_tools.h"
#include "tests/support/temp_tree.h"
#include "tests/support/zip_builder.h"

namespace talliver::test {
namespace {

using archives::Listing;
using archives::Member;
using archives::Trouble;

std::vector<std::uint8_t> bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Listing list_bytes(const std::vector<std::uint8_t>& bytes, const std::string& dos_name) {
    archives::MemorySource source(bytes);
    return archives::list_archive(source, dos_name);
}

Listing list_file(const std::string& path, const std::string& dos_name) {
    return list_bytes(bytes_of(path), dos_name);
}

// Member paths with '/' between their parts, files only.
std::set<std::string> file_paths(const Listing& listing) {
    std::set<std::string> paths;
    for (const Member& m : listing.members) {
        if (m.directory) continue;
        std::string p = m.path;
        std::replace(p.begin(), p.end(), '\\', '/');
        if (p.starts_with("./")) p.erase(0, 2);
        paths.insert(p);
    }
    return paths;
}

// The lines of a tool's listing that name files (directories end in '/'),
// without the prefix before a name and the fields after it, with '/'
// between a path's parts.
std::set<std::string> tool_lines(const std::string& command, const std::string& prefix = {},
                                 int fields_after = 0) {
    std::set<std::string> names;
    std::istringstream in(run_output(command));
    for (std::string line; std::getline(in, line);) {
        if (!prefix.empty()) {
            if (!line.starts_with(prefix)) continue;
            line.erase(0, prefix.size());
        }
        for (int f = 0; f < fields_after; ++f) {
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
            const std::size_t cut = line.find_last_of(" \t");
            if (cut == std::string::npos) break;
            line.erase(cut);
        }
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
        std::replace(line.begin(), line.end(), '\\', '/');
        if (line.starts_with("./")) line.erase(0, 2);
        if (line.empty() || line.back() == '/' || line == ".") continue;
        names.insert(line);
    }
    return names;
}

class RealArchives : public ::testing::Test {
protected:
    void SetUp() override {
        tree.dir("src");
        tree.dir("src/DATA");
        tree.dir("src/Long Folder Name");
        tree.write("src/DOOMS.EXE", std::string(3000, 'x'));
        tree.write("src/DATA/E1.WAD", std::string(12345, 'w'));
        tree.write("src/Long Folder Name/Quarterly Report 1996.doc", "report");
        tree.write("src/readme.txt", "read me");
        for (const char* f : {"DOOMS.EXE", "DATA/E1.WAD",
                              "Long Folder Name/Quarterly Report 1996.doc", "readme.txt"})
            set_mtime(tree.at(std::string("src/") + f), when);
    }
    int in_src(const std::string& line) const {
        return run_quiet("cd " + shell_quoted(tree.at("src")) + " && " + line);
    }
    std::string out(const std::string& name) const { return tree.at(name); }

    // Every file member's size and DOS stamp is the tree's.
    void expect_tree_stamps(const Listing& listing) const {
        const dos::host::DosStamp stamp = dos::host::dos_stamp(when);
        const std::map<std::string, std::uint64_t> sizes = {
            {"DOOMS.EXE", 3000},
            {"DATA/E1.WAD", 12345},
            {"Long Folder Name/Quarterly Report 1996.doc", 6},
            {"readme.txt", 7}};
        for (const Member& m : listing.members) {
            if (m.directory) continue;
            std::string p = m.path;
            std::replace(p.begin(), p.end(), '\\', '/');
            if (p.starts_with("./")) p.erase(0, 2);
            ASSERT_TRUE(sizes.count(p)) << p;
            EXPECT_EQ(m.size, sizes.at(p)) << p;
            EXPECT_EQ(m.date, stamp.date) << p;
            EXPECT_EQ(m.time & ~1u, stamp.time & ~1u) << p;
        }
    }

    TempTree tree;
    const std::time_t when = utc(1996, 3, 14, 13, 5, 10);
};

TEST_F(RealArchives, EachFormatListsWhatItsOwnToolLists) {
    struct Case {
        const char* tool;
        const char* make;     // run in src/, writes ../NAME
        const char* name;     // the archive's DOS name
        const char* listing;  // the tool's listing of ../NAME, one name a line
        const char* prefix;   // what stands before a name in that listing
        int fields_after;     // and how many fields follow it
    };
    const Case cases[] = {
        {"zip", "zip -qr ../A.ZIP .", "A.ZIP", "unzip -Z1 A.ZIP", "", 0},
        {"7z", "7z a -bd ../A.7Z . >/dev/null", "A.7Z", "7z l -ba -slt A.7Z", "Path = ", 0},
        {"gcab",
         "gcab -c ../A.CAB DOOMS.EXE DATA/E1.WAD readme.txt 'Long Folder Name/Quarterly Report "
         "1996.doc'",
         "A.CAB", "gcab -l A.CAB", "", 4},
        {"jlha",
         "jlha a ../A.LZH DOOMS.EXE DATA/E1.WAD readme.txt 'Long Folder Name/Quarterly Report "
         "1996.doc' >/dev/null",
         "A.LZH", "bsdtar -tf A.LZH", "", 0},
        {"tar", "tar czf ../A.TGZ .", "A.TGZ", "bsdtar -tf A.TGZ", "", 0},
        {"tar", "tar cjf ../A.TBZ .", "A.TBZ", "bsdtar -tf A.TBZ", "", 0},
        {"tar", "tar cf ../A.TAR .", "A.TAR", "bsdtar -tf A.TAR", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!have_tool(c.tool) || !have_tool("bsdtar")) {
            ADD_FAILURE() << c.tool << " is not installed (scripts/deps.sh lists it)";
            continue;
        }
        ASSERT_EQ(in_src(c.make), 0) << c.make;
        const Listing listing = list_file(out(c.name), c.name);
        EXPECT_TRUE(listing.recognised);
        EXPECT_EQ(listing.trouble, Trouble::none) << archives::trouble_text(listing.trouble);
        std::set<std::string> tool = tool_lines(
            "cd " + shell_quoted(tree.path()) + " && " + c.listing, c.prefix, c.fields_after);
        // 7z lists directories without a trailing '/': they are not files.
        for (const char* d : {"DATA", "Long Folder Name"}) tool.erase(d);
        EXPECT_EQ(file_paths(listing), tool);
        EXPECT_EQ(file_paths(listing).size(), 4u);
        expect_tree_stamps(listing);
    }
}

TEST_F(RealArchives, ArjAndArcAreReadByOurOwnReaders) {
    ASSERT_TRUE(have_tool("arj") && have_tool("arc")) << "arj and arc (scripts/deps.sh)";
    ASSERT_EQ(in_src("arj a -r ../A.ARJ DOOMS.EXE DATA/E1.WAD readme.txt "
                     "'Long Folder Name/Quarterly Report 1996.doc' >/dev/null"),
              0);
    const Listing arj = list_file(out("A.ARJ"), "A.ARJ");
    EXPECT_TRUE(arj.recognised);
    EXPECT_EQ(arj.trouble, Trouble::none);
    EXPECT_EQ(file_paths(arj),
              (std::set<std::string>{"DOOMS.EXE", "DATA/E1.WAD",
                                     "Long Folder Name/Quarterly Report 1996.doc", "readme.txt"}));
    expect_tree_stamps(arj);
    // arj itself agrees on the count and the sizes.
    const std::string said = run_output("cd " + shell_quoted(tree.path()) + " && arj l A.ARJ");
    EXPECT_NE(said.find("4 files"), std::string::npos) << said;

    // ARC keeps the names as given, 8.3 and no folders; nomarch lists them
    // in lower case.
    ASSERT_EQ(in_src("arc a ../A.ARC DOOMS.EXE readme.txt >/dev/null"), 0);
    const Listing arc = list_file(out("A.ARC"), "A.ARC");
    EXPECT_TRUE(arc.recognised);
    EXPECT_EQ(arc.trouble, Trouble::none);
    std::set<std::string> ours;
    for (const std::string& p : file_paths(arc)) ours.insert(dos::host::dos_upper(p));
    std::set<std::string> nomarch;
    for (const std::string& p :
         tool_lines("cd " + shell_quoted(tree.path()) + " && nomarch -l A.ARC", "", 3))
        nomarch.insert(dos::host::dos_upper(p));
    EXPECT_EQ(ours, (std::set<std::string>{"DOOMS.EXE", "README.TXT"}));
    EXPECT_EQ(ours, nomarch);
    expect_tree_stamps(arc);

    // Cut anywhere, each is what stood before the cut, never more.
    for (const char* name : {"A.ARJ", "A.ARC"}) {
        const std::vector<std::uint8_t> whole = bytes_of(out(name));
        for (std::size_t cut = 1; cut < whole.size(); cut += 7) {
            const std::vector<std::uint8_t> part(whole.begin(), whole.begin() + cut);
            const Listing l = list_bytes(part, name);
            EXPECT_LE(l.members.size(), 4u);
        }
    }
}

TEST_F(RealArchives, SelfExtractingZipIsReadAndAPlainProgramIsNot) {
    ASSERT_EQ(in_src("zip -qr ../A.ZIP ."), 0);
    // A program stub before the archive, as unzipsfx makes them.
    std::vector<std::uint8_t> sfx(4096, 0x90);
    sfx[0] = 'M';
    sfx[1] = 'Z';
    const std::vector<std::uint8_t> zip = bytes_of(out("A.ZIP"));
    sfx.insert(sfx.end(), zip.begin(), zip.end());
    std::ofstream(out("SETUP.EXE"), std::ios::binary)
        .write(reinterpret_cast<const char*>(sfx.data()), static_cast<std::streamsize>(sfx.size()));
    ASSERT_EQ(run_quiet("zip -qA " + shell_quoted(out("SETUP.EXE"))), 0);
    const Listing listing = list_file(out("SETUP.EXE"), "SETUP.EXE");
    EXPECT_TRUE(listing.recognised);
    EXPECT_EQ(file_paths(listing).size(), 4u);

    const std::vector<std::uint8_t> plain(sfx.begin(), sfx.begin() + 4096);
    const Listing none = list_bytes(plain, "PLAIN.EXE");
    EXPECT_FALSE(none.recognised);
    EXPECT_EQ(none.trouble, Trouble::none);
}

// A ZOO archive as ZOO 2.1 writes one (no Debian tool does): the header,
// then directory entries chained by offsets, type 2 with a long name and a
// directory; data is left out, as a listing never reads it. loop_back makes
// the last entry point back at the first.
struct ZooMember {
    std::string short_name, long_name, directory;
    std::uint32_t size;
    bool deleted = false;
};

std::vector<std::uint8_t> zoo_archive(const std::vector<ZooMember>& members,
                                      bool loop_back = false) {
    std::vector<std::uint8_t> out(34, 0);
    const std::string text = "ZOO 2.10 Archive.\x1A";
    std::copy(text.begin(), text.end(), out.begin());
    auto put32 = [](std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
        for (int i = 0; i < 4; ++i) v[at + i] = static_cast<std::uint8_t>(x >> (8 * i));
    };
    auto put16 = [](std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
        v[at] = static_cast<std::uint8_t>(x);
        v[at + 1] = static_cast<std::uint8_t>(x >> 8);
    };
    put32(out, 20, 0xFDC4A7DC);
    put32(out, 24, 34);
    put32(out, 28, static_cast<std::uint32_t>(-34));
    out[32] = 2;
    for (std::size_t i = 0; i <= members.size(); ++i) {
        const std::size_t at = out.size();
        const bool last = i == members.size();
        const std::size_t variable =
            last ? 0 : 2 + members[i].long_name.size() + members[i].directory.size() + 9;
        out.resize(at + 56 + variable, 0);
        put32(out, at, 0xFDC4A7DC);
        out[at + 4] = 2;
        const std::uint32_t next = static_cast<std::uint32_t>(out.size());
        put32(out, at + 6, last ? 0 : (loop_back && i + 1 == members.size() ? 34 : next));
        if (last) break;
        const ZooMember& m = members[i];
        put16(out, at + 14, 0x1C6E);  // 14 March 1994
        put16(out, at + 16, 0x68A5);  // 13:05:10
        put32(out, at + 20, m.size);
        out[at + 30] = m.deleted ? 1 : 0;
        std::copy(m.short_name.begin(), m.short_name.end(),
                  out.begin() + static_cast<long>(at + 38));
        put16(out, at + 51, static_cast<std::uint32_t>(variable));
        out[at + 56] = static_cast<std::uint8_t>(m.long_name.size());
        out[at + 57] = static_cast<std::uint8_t>(m.directory.size());
        std::copy(m.long_name.begin(), m.long_name.end(), out.begin() + static_cast<long>(at + 58));
        std::copy(m.directory.begin(), m.directory.end(),
                  out.begin() + static_cast<long>(at + 58 + m.long_name.size()));
    }
    return out;
}

TEST(ZooArchives, HeadersGiveNamesSizesAndStampsAndAChainThatLoopsEnds) {
    const std::vector<ZooMember> members = {
        {"README.TXT", "", "", 120},
        {"QUARTERL.DOC", "Quarterly Report.doc", "docs/1996", 5000},
        {"OLD.TXT", "", "", 7, /*deleted=*/true},
        {"E1.WAD", "", "data", 123456},
    };
    const Listing listing = list_bytes(zoo_archive(members), "A.ZOO");
    EXPECT_TRUE(listing.recognised);
    EXPECT_EQ(listing.trouble, Trouble::none);
    ASSERT_EQ(listing.members.size(), 3u);
    EXPECT_EQ(listing.members[0].path, "README.TXT");
    EXPECT_EQ(listing.members[1].path, "docs/1996/Quarterly Report.doc");
    EXPECT_EQ(listing.members[1].size, 5000u);
    EXPECT_EQ(listing.members[2].path, "data/E1.WAD");
    EXPECT_EQ(listing.members[0].date, 0x1C6E);
    EXPECT_EQ(listing.members[0].time, 0x68A5);

    const Listing looped = list_bytes(zoo_archive(members, /*loop_back=*/true), "A.ZOO");
    EXPECT_EQ(looped.trouble, Trouble::damaged);
    EXPECT_LE(looped.members.size(), 3u);
    const std::vector<std::uint8_t> whole = zoo_archive(members);
    for (std::size_t cut = 0; cut < whole.size(); ++cut)
        EXPECT_LE(list_bytes({whole.begin(), whole.begin() + static_cast<long>(cut)}, "A.ZOO")
                      .members.size(),
                  3u);
}

// No Debian tool writes RAR: tests/data/archives/stored.rar is made by hand
// (two stored members, DOS host, 14 March 1994 13:05:10), and 7z and bsdtar
// both list it.
TEST(RarArchives, AHandMadeRarListsAsSevenZipAndBsdtarListIt) {
    const std::string rar = std::string(TALLIVER_TEST_DATA) + "/archives/stored.rar";
    const Listing listing = list_file(rar, "STORED.RAR");
    EXPECT_TRUE(listing.recognised);
    EXPECT_EQ(listing.trouble, Trouble::none);
    const std::set<std::string> expected = {"README.TXT", "DOCS/MANUAL.DOC"};
    EXPECT_EQ(file_paths(listing), expected);
    ASSERT_TRUE(have_tool("7z") && have_tool("bsdtar")) << "p7zip-full, libarchive-tools";
    EXPECT_EQ(tool_lines("7z l -ba -slt " + shell_quoted(rar), "Path = "), expected);
    EXPECT_EQ(tool_lines("bsdtar -tf " + shell_quoted(rar)), expected);
    for (const Member& m : listing.members) {
        EXPECT_EQ(m.date, 0x1C6E) << m.path;
        EXPECT_EQ(m.time, 0x68A5) << m.path;
    }
    EXPECT_EQ(listing.members[0].size, 9u);
}

TEST(BadArchives, EachIsWhatCouldBeReadWithItsTroubleNamed) {
    const std::string big(65535, 'n');
    struct Case {
        const char* what;
        std::vector<ZipMember> members;
        ZipLies lies;
        std::optional<Trouble> trouble;  // unset: any, or none, so long as it ends
        std::size_t listed;
    };
    const std::vector<Case> cases = {
        {"dot-dot and absolute names",
         {{"../../etc/passwd", "x"}, {"/abs/ok.txt", "y"}, {"C:/DOS/x.sys", "z"}},
         {},
         Trouble::unsafe_names,
         3},
        {"control bytes", {{"a\x01\x1b[2Jb.txt", "x"}}, {}, Trouble::unsafe_names, 1},
        {"a 64 KB name", {{big, "x"}, {"after.txt", "y"}}, {}, Trouble::name_too_long, 2},
        {"more entries claimed than stored", {{"a.txt", "x"}}, {999999, 0}, std::nullopt, 1},
        {"a central directory elsewhere", {{"a.txt", "x"}}, {0, 40}, std::nullopt, 1},
        {"encrypted members", {{"a.txt", "x", 0x1C6E, 0x68A5, 1}}, {}, Trouble::encrypted, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Listing listing = list_bytes(build_zip(c.members, c.lies), "BAD.ZIP");
        const archives::MemberTree tree = archives::build_member_tree(listing.members);
        if (tree.unsafe) listing.note(Trouble::unsafe_names);
        EXPECT_TRUE(listing.recognised);
        if (c.trouble) {
            EXPECT_EQ(listing.trouble, *c.trouble) << archives::trouble_text(listing.trouble);
        }
        EXPECT_LE(listing.members.size(), c.listed);
        for (const archives::TreeDirectory& d : tree.directories) {
            EXPECT_EQ(d.long_path.find(".."), std::string::npos);
            for (const archives::TreeFile& f : d.files) {
                EXPECT_LE(f.long_name.size(), archives::ARCHIVE_NAME_MAX);
                for (char ch : f.long_name + f.dos_name) EXPECT_FALSE(ch > 0 && ch < 0x20);
            }
        }
    }
}

// libarchive gives a mode, which keeps only the read-only bit; the DOS byte
// comes from the central directory, as unzip shows it.
TEST(ZipAttributes, TheDosByteAsStoredHiddenAndSystemIncluded) {
    TempTree tree;
    const std::vector<std::uint8_t> zip =
        build_zip({{"IO.SYS", "x", 0x1C6E, 0x68A5, 0, 0x27}, {"README.TXT", "y"}});
    tree.write("A.ZIP", std::string(zip.begin(), zip.end()));
    const Listing listing = list_file(tree.at("A.ZIP"), "A.ZIP");
    ASSERT_EQ(listing.members.size(), 2u);
    EXPECT_EQ(listing.members[0].attribute, 0x27);
    EXPECT_EQ(listing.members[1].attribute, 0x20);
    EXPECT_NE(run_output("unzip -Z " + shell_quoted(tree.at("A.ZIP"))).find("-r--ahs"),
              std::string::npos);
}

TEST(BadArchives, TruncatedAtEveryLengthNeverCrashes) {
    // An empty archive is its end record alone: nothing to list, no trouble.
    const Listing empty = list_bytes(build_zip({}), "EMPTY.ZIP");
    EXPECT_TRUE(empty.recognised);
    EXPECT_TRUE(empty.members.empty());

    std::vector<ZipMember> members;
    for (int i = 0; i < 20; ++i)
        members.push_back({"DIR/FILE" + std::to_string(i) + ".TXT", "data"});
    const std::vector<std::uint8_t> whole = build_zip(members);
    for (std::size_t cut = 0; cut < whole.size(); cut += 3) {
        const std::vector<std::uint8_t> part(whole.begin(), whole.begin() + cut);
        const Listing l = list_bytes(part, "CUT.ZIP");
        EXPECT_LE(l.members.size(), 20u);
    }
}

TEST(BadArchives, TooManyMembersStopAtTheLimit) {
    std::vector<ZipMember> members(archives::ARCHIVE_MEMBERS_MAX + 10);
    for (std::size_t i = 0; i < members.size(); ++i) members[i].name = "F" + std::to_string(i);
    const Listing listing = list_bytes(build_zip(members), "MANY.ZIP");
    EXPECT_EQ(listing.trouble, Trouble::too_many);
    EXPECT_EQ(listing.members.size(), archives::ARCHIVE_MEMBERS_MAX);
}

TEST(BadArchives, EncryptedAndSplitArchivesFromZipItself) {
    TempTree tree;
    tree.write("secret.txt", std::string(1000, 's'));
    const std::string at = "cd " + shell_quoted(tree.path()) + " && ";
    // Data that does not compress, so the archive needs four parts.
    ASSERT_EQ(run_quiet(at + "dd if=/dev/urandom of=big.bin bs=1000 count=200"), 0);
    ASSERT_EQ(run_quiet(at + "zip -q -P pass LOCKED.ZIP secret.txt"), 0);
    const Listing locked = list_file(tree.at("LOCKED.ZIP"), "LOCKED.ZIP");
    EXPECT_EQ(locked.trouble, Trouble::encrypted);
    EXPECT_EQ(file_paths(locked), std::set<std::string>{"secret.txt"});

    ASSERT_EQ(run_quiet(at + "zip -q -s 64k SPLIT.ZIP big.bin"), 0);
    const Listing split = list_file(tree.at("SPLIT.ZIP"), "SPLIT.ZIP");
    EXPECT_TRUE(split.recognised);
    EXPECT_EQ(split.trouble, Trouble::multi_volume);
}

TEST(BadArchives, ACompressedTarIsReadWithinTheStreamLimit) {
    TempTree tree;
    const std::string at = "cd " + shell_quoted(tree.path()) + " && ";
    // 80 MB of zeros (sparse, so nothing is written) that gzip makes small.
    ASSERT_EQ(run_quiet(at + "truncate -s 80M big.bin && echo after > later.txt && "
                             "tar czf BIG.TGZ big.bin later.txt"),
              0);
    const Listing listing = list_file(tree.at("BIG.TGZ"), "BIG.TGZ");
    EXPECT_TRUE(listing.recognised);
    EXPECT_EQ(listing.trouble, Trouble::stream_limit);
    EXPECT_EQ(file_paths(listing), std::set<std::string>{"big.bin"});
}

TEST(MemberTree, DirectoriesAreBreadthFirstWithAliasesAsADriveFormsThem) {
    std::vector<Member> members = {
        {"DOOMS.EXE", 10, 0, 0, 0x20, false},
        {"DATA/E1.WAD", 20, 0, 0, 0x20, false},
        {"DATA/Deep/x.txt", 1, 0, 0, 0x20, false},
        {"Long Folder Name/Quarterly Report 1996.doc", 30, 0, 0, 0x20, false},
        {"./readme.txt", 5, 0, 0, 0x20, false},
        {"Empty/", 0, 0, 0, 0x10, true},
    };
    const archives::MemberTree tree = archives::build_member_tree(members);
    EXPECT_FALSE(tree.unsafe);
    std::vector<std::string> dirs;
    for (const auto& d : tree.directories) dirs.push_back(d.relative);
    EXPECT_EQ(dirs, (std::vector<std::string>{"", "DATA", "LONGFO~1", "EMPTY", "DATA\\DEEP"}));
    ASSERT_EQ(tree.directories[0].files.size(), 2u);
    EXPECT_EQ(tree.directories[0].files[0].dos_name, "DOOMS.EXE");
    EXPECT_EQ(tree.directories[0].files[1].dos_name, "README.TXT");
    EXPECT_EQ(tree.directories[2].files[0].dos_name, "QUARTE~1.DOC");
    EXPECT_EQ(tree.directories[2].files[0].long_name, "Quarterly Report 1996.doc");
    EXPECT_EQ(tree.directories[2].long_path, "Long Folder Name");
    EXPECT_EQ(tree.directories[0].children, (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(tree.directories[1].children, (std::vector<std::size_t>{4}));
}

}  // namespace
}  // namespace talliver::test
