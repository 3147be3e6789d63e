// The catalogue site in a real browser: a small catalogue of plausible disks,
// one of hostile texts and one of names holding every byte value is written
// as a site; Debian's chromium, driven by tests/browser/site_check.py, opens
// it from file:// and checks the disks table, a folder, the duplicates, an
// empty catalogue's page, and the hits of a table of searches against this
// the program's own find (find_matches) over the same records. Screenshots
// stay in the build folder (screenshots/) for a person to look at.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "commands/command_line.h"
#include "commands/open_catalogue.h"
#include "console/entry_fields.h"
#include "console/utf8.h"
#include "find/find_query.h"
#include "format/line_format.h"
#include "platform/terminal/cp437.h"
#include "reports/one_disk_file_reports.h"
#include "site/site_writer.h"
#include "store/beyond_records.h"
#include "tests/support/catalogue_builder.h"
#include "tests/support/e2e_steps.h"
#include "tests/support/host_tools.h"
#include "tests/support/temp_tree.h"

namespace talliver::test {
namespace {

std::string utf8(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        if (c == '\0') break;
        append_utf8(out, cp437_to_unicode(static_cast<std::uint8_t>(c)));
    }
    return out;
}

std::string rtrim(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string folded(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// "README  .TXT" as the pages show it: README.TXT.
std::string shown_name(const char* raw) {
    char name[DOS_NAME_MAX];
    return std::string(name, put_dos_name(name, raw));
}

std::string folder_of(const DiskEntry& dir) {
    return std::strcmp(dir.subdir, " ") == 0 ? "\\" : "\\" + std::string(dir.subdir);
}

// The program's own find over the records, in catalogue order.
std::vector<std::vector<std::string>> find_hits(const Inventory& inventory, const std::string& q) {
    std::vector<std::vector<std::string>> hits;
    const FindQuery query = make_find_query(q);
    for (const DiskEntry* dir = inventory.first_disk; dir; dir = dir->next)
        for (const FileEntry* f = dir->files; f; f = f->next) {
            if (find_matches(query, inventory, *f))
                hits.push_back({utf8(rtrim(dir->disk_name)), utf8(folder_of(*dir)),
                                utf8(shown_name(f->file_name))});
        }
    return hits;
}

std::string json(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string json(const std::vector<std::string>& list) {
    std::string out = "[";
    for (const std::string& s : list) out += (out.size() > 1 ? "," : "") + json(s);
    return out + "]";
}

std::string json(const std::vector<std::vector<std::string>>& table) {
    std::string out = "[";
    for (const auto& row : table) out += (out.size() > 1 ? "," : "") + json(row);
    return out + "]";
}

std::string grouped(long long n) {
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

const char* const HOSTILE_FOLDER = "<script>alert(1)</script>";
const char* const HOSTILE_DESCRIPTION = "\"onmouseover=alert(1) x=\"";
const char* const HOSTILE_LONG_NAMES[] = {"<script>alert(1)</script>.TXT",
                                          "\"onmouseover=\"alert(1)\" x=\".txt"};

// Catalogue order: disks by name, folders by path, files by name.
void fill_catalogue(Inventory& inv, std::vector<std::string>& glyph_names) {
    DiskEntry* d = add_dir(inv, "<B>BOLD", " ", 1024, HOSTILE_DESCRIPTION, "07/04/99");
    set_long_name(inv, *add_file(inv, d, "\"ONMOUSE.TXT", 11), HOSTILE_LONG_NAMES[1]);
    set_long_name(inv, *add_file(inv, d, "SCRIPT~1.TXT", 13), HOSTILE_LONG_NAMES[0]);
    d = add_dir(inv, "<B>BOLD", HOSTILE_FOLDER, 1024, HOSTILE_DESCRIPTION, "07/04/99");
    add_file(inv, d, "<SCRIPT>.TXT", 12);

    // Names of every byte value from 1 to 255 but the blank, eleven a name
    // (the ninth place is the full stop).
    d = add_dir(inv, "ALLBYTES", " ", 0, "every byte value", "01/01/00");
    d = add_dir(inv, "ALLBYTES", "BYTES", 0, "every byte value", "01/01/00");
    std::vector<std::string> raws;
    std::string raw;
    for (int b = 1; b < 256; ++b) {
        if (b == ' ') continue;
        if (raw.size() == 8) raw += '.';
        raw += static_cast<char>(b);
        if (raw.size() == 12) {
            raws.push_back(raw);
            raw.clear();
        }
    }
    while (!raw.empty() && raw.size() < 12) raw += raw.size() == 8 ? '.' : 'Z';
    if (!raw.empty()) raws.push_back(raw);
    std::sort(raws.begin(), raws.end(), [](const std::string& a, const std::string& b) {
        return compare_nocase(a.c_str(), b.c_str()) < 0;
    });
    for (const std::string& r : raws) {
        add_file(inv, d, r.c_str(), 1);
        glyph_names.push_back(utf8(shown_name(r.c_str())));
    }

    d = add_dir(inv, "GAMES1", " ", 20480, "Games and saved games", "03/12/94");
    set_long_name(inv, *add_file(inv, d, "README  .TXT", 2210, " 3/01/94", " 9:15a"),
                  "Read me first.txt");
    add_file(inv, d, "SETUP   .EXE", 48213, " 3/01/94", " 9:15a", 33);
    d = add_dir(inv, "GAMES1", "DOOM", 20480, "Games and saved games", "03/12/94");
    add_file(inv, d, "DOOM    .EXE", 715000, "12/10/93", "12:00a");
    add_file(inv, d, "DOOM1   .WAD", 4196020, "12/10/93", "12:00a");
    add_file(inv, d, "README  .TXT", 6512, "12/10/93", "12:00a");
    d = add_dir(inv, "GAMES1", "DOOM\\SAVES", 20480, "Games and saved games", "03/12/94");
    add_file(inv, d, "DOOMSAV0.DSG", 81234, " 2/27/94", "11:48p");
    add_file(inv, d, "DOOMSAV1.DSG", 80991, " 3/02/94", " 8:02p");
    d = add_dir(inv, "GAMES1", "KEEN", 20480, "Games and saved games", "03/12/94");
    set_long_path(inv, *d, "Commander Keen");
    set_long_name(inv, *add_file(inv, d, "KEEN4E  .EXE", 263000, " 6/15/91", " 4:00p"),
                  "Commander Keen 4 \xE2\x80\x94 Secret of the Oracle.exe");
    add_file(inv, d, "readme  .txt", 1400, " 6/15/91", " 4:00p");

    d = add_dir(inv, "PHOTOS_1996", " ", 1200, "Scans from the summer", "09/30/96");
    add_file(inv, d, "INDEX   .HTM", 3100, " 9/30/96", " 6:40p");
    d = add_dir(inv, "PHOTOS_1996", "SCANS", 1200, "Scans from the summer", "09/30/96");
    for (int i = 1; i <= 6; ++i) {
        char name[13];
        std::snprintf(name, sizeof name, "IMG%04d .JPG", i);
        FileEntry* photo = add_file(inv, d, name, 180000 + i * 1111, " 8/14/96", " 2:10p");
        if (i == 2) set_long_name(inv, *photo, "Summer at the lake.jpg");
        if (i == 3) set_long_name(inv, *photo, "Caf\xC3\xA9 at night \xFF.jpg");
    }

    d = add_dir(inv, "WORK_1990", " ", 512, "Letters and the budget", "12/31/90");
    add_file(inv, d, "BUDGET  .WK1", 14336, "12/30/90", " 5:05p");
    add_file(inv, d, "LETTER  .DOC", 5632, "12/29/90", "10:20a");
    d = add_dir(inv, "WORK_1990", "LETTERS", 512, "Letters and the budget", "12/31/90");
    add_file(inv, d, "BANK    .DOC", 2048, "11/02/90", " 1:00p");
    add_file(inv, d, "MOM     .DOC", 3072, "11/20/90", " 7:45p");
    add_file(inv, d, "README  .TXT", 300, "11/01/90", " 1:00p");
}

std::string attribute_letters(unsigned a) {
    std::string s;
    if (a & 1) s += 'R';
    if (a & 2) s += 'H';
    if (a & 4) s += 'S';
    if (a & 8) s += 'V';
    if (a & 16) s += 'D';
    if (a & 32) s += 'A';
    return s.empty() ? "-" : s;
}

TEST(SiteInTheBrowser, ShowsAndFindsWhatTheCatalogueHolds) {
    TempTree tree;
    Inventory inv;
    std::vector<std::string> glyph_names;
    fill_catalogue(inv, glyph_names);
    SiteWritten written;
    std::string reason;
    ASSERT_TRUE(write_site(inv, tree.at("site"), nullptr, written, reason)) << reason;
    Inventory empty;
    ASSERT_TRUE(write_site(empty, tree.at("empty"), nullptr, written, reason)) << reason;

    std::ostringstream ex;
    ex << "{\"site\":" << json(tree.at("site")) << ",\"empty_site\":" << json(tree.at("empty"));
    // The disks table as the catalogue has it.
    ex << ",\"disks\":[";
    std::map<std::string, std::vector<long long>> totals;  // files, bytes
    std::vector<const DiskEntry*> roots;
    for (const DiskEntry* dir = inv.first_disk; dir; dir = dir->next) {
        if (roots.empty() || std::strcmp(roots.back()->disk_name, dir->disk_name) != 0)
            roots.push_back(dir);
        auto& t = totals[dir->disk_name];
        t.resize(2);
        for (const FileEntry* f = dir->files; f; f = f->next) {
            ++t[0];
            t[1] += f->size;
        }
    }
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const DiskEntry& r = *roots[i];
        ex << (i ? "," : "") << "{\"name\":" << json(utf8(rtrim(r.disk_name)))
           << ",\"date\":" << json(utf8(r.date_taken))
           << ",\"description\":" << json(utf8(rtrim(r.description)))
           << ",\"files\":" << json(grouped(totals[r.disk_name][0]))
           << ",\"bytes\":" << json(grouped(totals[r.disk_name][1]))
           << ",\"free\":" << json(grouped(r.free_space)) << "}";
    }
    ex << "],\"filter\":{\"text\":\"g*\",\"disks\":[\"GAMES1\"]}";
    // The disk filter: a pattern as One Disk Only forms and matches one, or
    // else a piece of the name.
    ex << ",\"disk_filters\":[";
    const char* const filters[] = {
        "g*", "GAMES1",      "games1", "W?RK*",   "*",       "PHOTOS_199?", "<b>*",         "ALL",
        "o",  "PHOTOS_1996", "?",      "GAMES1*", "GAMES1?", "G*X",         "ABCDEFGHIJKL", "game"};
    for (std::size_t i = 0; i < std::size(filters); ++i) {
        const std::string text = filters[i];
        std::vector<std::string> kept;
        char pattern[12];
        const bool wild = text.find_first_of("*?") != std::string::npos;
        const bool formed = wild && form_disk_pattern(text, pattern);
        for (const DiskEntry* root : roots) {
            const bool keep =
                wild ? formed && match_disk_name(root->disk_name, pattern) == 1
                     : folded(rtrim(root->disk_name)).find(folded(text)) != std::string::npos;
            if (keep) kept.push_back(utf8(rtrim(root->disk_name)));
        }
        ex << (i ? "," : "") << "{\"text\":" << json(text) << ",\"disks\":" << json(kept) << "}";
    }
    ex << "]";

    // The folder DOOM of GAMES1 as its table must show it.
    std::vector<std::vector<std::string>> doom;
    for (const DiskEntry* dir = inv.first_disk; dir; dir = dir->next)
        if (std::strcmp(dir->subdir, "DOOM") == 0)
            for (const FileEntry* f = dir->files; f; f = f->next)
                doom.push_back({shown_name(f->file_name), std::to_string(f->size), f->date, f->time,
                                attribute_letters(f->attribute)});
    ex << ",\"open\":{\"disk\":\"GAMES1\",\"folder\":\"DOOM\",\"files\":" << json(doom) << "}";

    const std::vector<std::string> queries = {
        "readme", "DOOM", "e.t", "\\DOOM\\", "doom\\s", "\\doom", "\\", "*.TXT", "img000?.jpg",
        "doom*", "?", "*", "README", "README.TXT", "ABCDEFGHIJKL*", "<script", "\\<SCRIPT>\\", "\"",
        "nothing", "", "readme.*", "*.t?t", "D*.*", "*.", "lake", "keen 4", "script>",
        "onmouseover", "at ", "\\KEEN\\c", "\\commander keen\\", "keen\\read", "der keen\\KEEN4",
        "\\keen\\com", "n keen\\commander", "\\Read me", "Me first.txt",
        // Bytes of the names with every byte value, typed as their glyphs.
        utf8("\x01\x02"), utf8("\\BYTES\\\x5C"), utf8("\x9C"), "`", "$"};
    std::vector<std::string> query_bytes;
    ex << ",\"queries\":[";
    for (std::size_t i = 0; i < queries.size(); ++i) {
        // The page reads glyphs; the rules read bytes: map the query back.
        std::string bytes;
        for (std::size_t k = 0; k < queries[i].size();) {
            const unsigned char c = static_cast<unsigned char>(queries[i][k]);
            char32_t cp = c;
            std::size_t n = 1;
            if (c >= 0xE0) {
                cp = ((c & 0x0F) << 12) | ((queries[i][k + 1] & 0x3F) << 6) |
                     (queries[i][k + 2] & 0x3F);
                n = 3;
            } else if (c >= 0xC0) {
                cp = ((c & 0x1F) << 6) | (queries[i][k + 1] & 0x3F);
                n = 2;
            }
            int byte = cp < 0x80 ? static_cast<int>(cp) : unicode_to_cp437(cp);
            for (int b = 1; b < 32 && byte < 0; ++b)
                if (cp437_to_unicode(static_cast<std::uint8_t>(b)) == cp) byte = b;
            bytes += static_cast<char>(byte);
            k += n;
        }
        ex << (i ? "," : "") << "{\"q\":" << json(queries[i])
           << ",\"hits\":" << json(find_hits(inv, bytes)) << "}";
        query_bytes.push_back(bytes);
    }
    const auto typed = find_hits(inv, "readme");
    ASSERT_EQ(typed.size(), 4u);
    ex << "],\"typed\":{\"q\":\"readme\",\"click\":2,\"hits\":" << json(typed) << "}";
    ex << ",\"hostile\":"
       << json(std::vector<std::string>{HOSTILE_FOLDER, rtrim(HOSTILE_DESCRIPTION), "<B>BOLD",
                                        HOSTILE_LONG_NAMES[0], HOSTILE_LONG_NAMES[1]});
    ex << ",\"glyphs\":{\"disk\":1,\"dir\":1,\"names\":" << json(glyph_names) << "}";

    // Duplicates: names met more than once, letter case aside, each group
    // in catalogue order.
    std::map<std::string, std::vector<std::vector<std::string>>> groups;
    for (const DiskEntry* dir = inv.first_disk; dir; dir = dir->next)
        for (const FileEntry* f = dir->files; f; f = f->next)
            groups[folded(f->file_name)].push_back({utf8(rtrim(dir->disk_name)),
                                                    utf8(folder_of(*dir)),
                                                    utf8(shown_name(f->file_name))});
    ex << ",\"duplicates\":[";
    bool first = true;
    for (const auto& [name, members] : groups) {
        if (members.size() < 2) continue;
        ex << (first ? "" : ",") << "[" << json(members.front()[2]) << "," << json(members) << "]";
        first = false;
    }
    ex << "]}";
    tree.write("expected.json", ex.str());
    std::filesystem::create_directories(TALLIVER_SCREENSHOTS);
    std::ofstream(std::string(TALLIVER_SCREENSHOTS) + "/site-expected.json") << ex.str();

    // The same searches through talliver --find, over the same catalogue
    // saved: its lines (disk, DOS path) are find_matches' hits, so the page,
    // the command and the matcher agree.
    {
        RunFolders folders;
        folders.dir("work/inv");
        CommandLine line;
        line.inventory_dir = folders.at("work/inv");
        CatalogueFiles files;
        ASSERT_TRUE(locate_catalogue(line, files));
        ASSERT_TRUE(save_catalogue(files, inv));
        for (const std::string& q : query_bytes) {
            if (q.empty()) continue;
            SCOPED_TRACE(q);
            std::vector<std::string> want;
            const FindQuery query = make_find_query(q);
            for (const DiskEntry* dir = inv.first_disk; dir; dir = dir->next)
                for (const FileEntry* f = dir->files; f; f = f->next) {
                    if (!find_matches(query, inv, *f)) continue;
                    char path[DOS_PATH_MAX];
                    char* end = put_dos_path(path, *f);
                    mark_control_bytes(path, end);
                    want.push_back(rtrim(dir->disk_name) + "\t" + std::string(path, end));
                }
            std::vector<std::string> got;
            std::istringstream lines(
                run_output(folders.shell_line(shell_quoted(TALLIVER_BINARY) + " --find " +
                                              shell_quoted(q) + " --inventory inv")));
            for (std::string l; std::getline(lines, l);)
                got.push_back(l.substr(0, l.find('\t', l.find('\t') + 1)));
            EXPECT_EQ(got, want);
        }
    }

    const std::string shots = TALLIVER_SCREENSHOTS;
    const std::string command = std::string("/usr/bin/python3 ") + TALLIVER_SITE_CHECK + " " +
                                tree.at("expected.json") + " " + shots + " >" + tree.at("log") +
                                " 2>&1";
    const int status = std::system(command.c_str());
    const std::string log = tree.read("log");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no browser to test the site in: " << log.substr(0, log.find('\n'));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    std::printf("%s(screenshots in %s)\n", log.c_str(), shots.c_str());
}

}  // namespace
}  // namespace talliver::test
