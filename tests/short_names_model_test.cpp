// The aliases of generated directories against a plain model of the rule:
// strings, a std::set of the names taken and a std::map of the prefixes
// counted, step by step as the rule reads (platform/dos/short_names.h). The
// fast form keeps its bytes in fixed buffers and reused tables; whatever it
// does, the aliases must be these.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/short_names.h"

namespace talliver::dos::host {
namespace {

namespace model {

bool short_char(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c != '\0' && std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool valid(const std::string& name) {
    const std::size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string::npos && ext.empty()) return false;
    for (char c : base + ext)
        if (!short_char(c)) return false;
    return true;
}

// The whole part in alias characters.
std::string part(const std::string& raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == ' ' || c == '.') continue;
        if (short_char(upper(c))) {
            out += upper(c);
            continue;
        }
        out += '_';
        if (static_cast<unsigned char>(c) >= 0xC0)
            while (i + 1 < raw.size() && (static_cast<unsigned char>(raw[i + 1]) & 0xC0) == 0x80)
                ++i;
    }
    return out;
}

struct Basis {
    std::string base, ext;
};

Basis basis(std::string name) {
    Basis b;
    const std::size_t first = name.find_first_not_of('.');
    name = first == std::string::npos ? "" : name.substr(first);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        b.base = part(name);
    } else {
        b.base = part(name.substr(0, dot));
        b.ext = part(name.substr(dot + 1)).substr(0, 3);
    }
    if (b.base.empty()) b.base = "_";
    return b;
}

std::string hex4(const std::string& name) {
    std::uint32_t h = 2166136261u;
    for (char c : name) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    const unsigned folded = (h ^ (h >> 16)) & 0xFFFFu;
    char text[5];
    std::snprintf(text, sizeof text, "%04X", folded);
    return text;
}

enum class Kind { named, case_taken, lossy };

std::vector<std::string> aliases(const std::vector<std::string>& names) {
    std::vector<std::string> out(names.size());
    std::vector<Kind> kind(names.size(), Kind::named);
    std::set<std::string> taken;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!valid(names[i])) {
            kind[i] = Kind::lossy;
            continue;
        }
        out[i] = names[i];
        taken.insert(names[i]);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (kind[i] == Kind::named || names[i].size() > 12) continue;
        std::string up = names[i];
        for (char& c : up) c = upper(c);
        if (!valid(up)) continue;
        if (taken.count(up)) {
            kind[i] = Kind::case_taken;
            continue;
        }
        out[i] = up;
        taken.insert(up);
        kind[i] = Kind::named;
    }
    std::vector<Basis> bases(names.size());
    std::map<std::string, int> sharing;
    auto prefix = [&](std::size_t i) { return bases[i].base.substr(0, 6) + "." + bases[i].ext; };
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (kind[i] == Kind::named) continue;
        bases[i] = basis(names[i]);
        if (kind[i] == Kind::lossy) ++sharing[prefix(i)];
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (kind[i] == Kind::named) continue;
        const bool alone = kind[i] == Kind::lossy && sharing[prefix(i)] == 1;
        std::string stem = bases[i].base.substr(0, alone ? 6 : 2);
        if (!alone) stem += hex4(names[i]);
        for (int n = 1; n <= 999999; ++n) {
            const std::string suffix = "~" + std::to_string(n);
            std::string alias = stem.substr(0, std::min(stem.size(), 8 - suffix.size())) + suffix;
            if (!bases[i].ext.empty()) alias += "." + bases[i].ext;
            out[i] = alias;
            if (taken.insert(alias).second) break;
        }
    }
    return out;
}

}  // namespace model

std::vector<std::string> fast_aliases(const std::vector<std::string>& names) {
    const std::vector<std::string_view> views(names.begin(), names.end());
    std::vector<std::string> out;
    for (const ShortName& s : assign_short_names(views)) out.emplace_back(s.data());
    return out;
}

// A name of the kinds directories hold: long names sharing a few prefixes,
// 8.3 names in either case, dots in odd places, refused characters,
// UTF-8 and blanks.
std::string generated_name(std::mt19937& rng) {
    static const char* const PREFIXES[] = {
        "Some Long File Name ", "holiday photo ", "README",   "report", "a",  ".hidden",
        "Caf\xc3\xa9 ",         "x.y.z",          "ABCDEFGH", "abcdef", "..", "tab\there"};
    static const char* const EXTENSIONS[] = {"",   ".txt", ".TXT",    ".text",         ".jpeg",
                                             ".c", ".",    ".tar.gz", ".\xe2\x82\xac", ".D0C"};
    static const char PIECES[] = "aZ9 _~.+,;=[]!#$%&'()-@^`{}\x01\x7f";
    std::string name = PREFIXES[rng() % std::size(PREFIXES)];
    switch (rng() % 4) {
    case 0:
        name += std::to_string(rng() % 2000);
        break;
    case 1:
        for (std::uint32_t n = rng() % 6; n > 0; --n) name += PIECES[rng() % (sizeof PIECES - 1)];
        break;
    case 2:
        name = name.substr(0, 1 + rng() % 8);
        break;
    default:
        break;
    }
    name += EXTENSIONS[rng() % std::size(EXTENSIONS)];
    if (rng() % 3 == 0)
        for (char& c : name) c = model::upper(c);
    return name;
}

std::vector<std::string> sorted_unique(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& n) { return n == "." || n == ".."; }),
                names.end());
    return names;
}

TEST(ShortNamesModel, GeneratedDirectoriesGetTheModelsAliases) {
    std::mt19937 rng(2027);
    for (int trial = 0; trial < 1500; ++trial) {
        std::vector<std::string> names;
        const std::uint32_t size = 1 + rng() % (trial % 50 == 0 ? 3000 : 120);
        for (std::uint32_t i = 0; i < size; ++i) names.push_back(generated_name(rng));
        names = sorted_unique(names);
        const std::vector<std::string> first = model::aliases(names);
        ASSERT_EQ(fast_aliases(names), first) << "trial " << trial;

        // The same directory with some of those aliases as host names of
        // their own: every try that finds its alias taken moves on.
        for (std::size_t i = 0; i < first.size(); ++i)
            if (first[i] != names[i] && rng() % 2 == 0) names.push_back(first[i]);
        names = sorted_unique(names);
        ASSERT_EQ(fast_aliases(names), model::aliases(names)) << "trial " << trial << " again";
    }
}

// Numbers past 9 and past 99 shorten the stem, readable and hashed alike:
// the names a long name's first tries would take stand there already.
TEST(ShortNamesModel, TriesPastNineAndNinetyNine) {
    struct Case {
        const char* long_name;
        int taken;  // "~1" to "~taken" of its first choice are host names already
    };
    for (const Case c : {Case{"abcdefghij.txt", 9}, Case{"abcdefghij.txt", 120},
                         Case{"Quarterly Report 1996.doc", 15}, Case{"x y", 10}}) {
        std::vector<std::string> names{c.long_name};
        const std::string first = model::aliases(names)[0];
        const std::string stem = first.substr(0, first.find('~'));
        const std::string ext =
            first.find('.') == std::string::npos ? "" : first.substr(first.find('.'));
        for (int n = 1; n <= c.taken; ++n) {
            const std::string suffix = "~" + std::to_string(n);
            names.push_back(stem.substr(0, std::min(stem.size(), 8 - suffix.size())) + suffix +
                            ext);
        }
        // And a twin that shares the prefix, so that the pair is hashed.
        std::vector<std::string> twins = names;
        twins.push_back(std::string(c.long_name) + "2");
        for (std::vector<std::string>* set : {&names, &twins}) {
            *set = sorted_unique(*set);
            const std::vector<std::string> want = model::aliases(*set);
            EXPECT_EQ(fast_aliases(*set), want) << c.long_name << " with " << c.taken;
        }
        // The case reaches the number it is about: the first one free.
        const std::vector<std::string> got = fast_aliases(names);
        const auto at = std::find(names.begin(), names.end(), std::string(c.long_name));
        const std::string suffix = "~" + std::to_string(c.taken + 1);
        EXPECT_EQ(got[static_cast<std::size_t>(at - names.begin())],
                  stem.substr(0, std::min(stem.size(), 8 - suffix.size())) + suffix + ext);
    }
}

}  // namespace
}  // namespace talliver::dos::host
