/*
 * Turns the text that isoinfo prints for an image into a map from directory to records, for
 * comparison with what the program reads. Heading lines select the current directory and the
 * record lines after them are added to it, so the order of lines matters. Helpers reduce a
 * recorded name to its plain form and build an image with a given tool and time zone.
 */
#include "tests/support/iso_listing.h"

#include <regex>
#include <sstream>

#include "tests/support/host_tools.h"

namespace talliver::test {

namespace {

int month_number(const std::string& name) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int m = 0; m < 12; ++m)
        if (name == months[m]) return m + 1;
    // Zero stands for a name that isn't an English month abbreviation.
    return 0;
}

}  // namespace

IsoTree isoinfo_listing(const std::string& image) {
    IsoTree tree;
    // Without the tool the tree is empty, the same as for an image that gives no listing.
    if (!have_tool("isoinfo")) return tree;
    const std::string text = run_output("isoinfo -l -i " + shell_quoted(image));
    // "d---------   0    0    0   2048 Dec 20 2026 [     23 02]  NAME;1 "
    static const std::regex line_form(
        R"(^([-d])\S*\s+\d+\s+\d+\s+\d+\s+(\d+)\s+(\w{3})\s+(\d+)\s+(\d{4})\s+\[\s*(\d+)\s+([0-9A-F]+)\]?\s+(.*?)\s*$)");
    std::istringstream lines(text);
    std::string line;
    std::string dir;
    while (std::getline(lines, line)) {
        if (line.rfind("Directory listing of ", 0) == 0) {
            // The heading's prefix is 21 characters long; the path follows it.
            dir = line.substr(21);
            while (!dir.empty() && dir.back() == ' ') dir.pop_back();
            // Creates the key, so a directory without records still appears in the tree.
            tree[dir];
            continue;
        }
        std::smatch m;
        // Skips blank lines, anything before the first heading and lines of another form.
        if (dir.empty() || !std::regex_match(line, m, line_form)) continue;
        IsoRecord r;
        // The sample line above gives size 2048, month 12, day 20, year 2026, sector 23, flags 2
        // and the name "NAME;1".
        r.size = std::stoull(m[2]);
        r.month = month_number(m[3]);
        r.day = std::stoi(m[4]);
        r.year = std::stoi(m[5]);
        r.lsn = std::stoul(m[6]);
        // isoinfo shows a flags byte whose top bit is set sign-extended and
        // cut ("FFFF"): that bit says more extents of the file follow.
        const std::string flags = m[7];
        // Two digits are read as hexadecimal; any other length becomes 0x80 alone, without the
        // lower bits.
        r.flags = flags.size() == 2 ? static_cast<unsigned>(std::stoul(flags, nullptr, 16)) : 0x80;
        r.name = m[8];
        tree[dir].push_back(r);
    }
    return tree;
}

// Drops the version and then a dot left without an extension: "README.;1" gives "README",
// "FILE.TXT;1" gives "FILE.TXT". The dot entries return first, since ".." would otherwise lose a
// dot.
std::string iso_name(const std::string& recorded) {
    if (recorded == "." || recorded == "..") return recorded;
    std::string name = recorded;
    if (const std::size_t semicolon = name.rfind(';'); semicolon != std::string::npos)
        name.resize(semicolon);
    if (name.size() > 1 && name.back() == '.') name.pop_back();
    return name;
}

bool make_iso(const std::string& maker, const std::string& image, const std::string& source,
              const char* zone) {
    // maker goes in unquoted so that it can carry options, and the TZ prefix applies to that
    // command alone. zone must not be null.
    return run_quiet("TZ=" + std::string(zone) + " " + maker + " -o " + shell_quoted(image) + " " +
                     shell_quoted(source)) == 0;
}

}  // namespace talliver::test
