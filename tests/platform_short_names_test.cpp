#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/short_names.h"

namespace talliver::dos::host {
namespace {

struct Case {
    std::string host;
    std::string alias;
};

std::vector<std::string> aliases_of(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    std::vector<std::string_view> views(names.begin(), names.end());
    std::vector<std::string> out;
    for (const ShortName& s : assign_short_names(views)) out.emplace_back(s.data());
    return out;
}

void expect_aliases(const std::vector<Case>& cases) {
    std::vector<std::string> names;
    for (const Case& c : cases) names.push_back(c.host);
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    const std::vector<std::string> got = aliases_of(names);
    for (const Case& c : cases) {
        const auto at = std::find(sorted.begin(), sorted.end(), c.host) - sorted.begin();
        EXPECT_EQ(got[static_cast<std::size_t>(at)], c.alias) << "host name \"" << c.host << "\"";
    }
}

TEST(ShortNames, OneDirectoryOfEveryKind) {
    expect_aliases({
        {"README.TXT", "README.TXT"},    // valid: kept
        {"readme.txt", "RE5D2C~1.TXT"},  // case-only, but taken: hashed
        {"Makefile", "MAKEFILE"},        // case-only
        {"notes.md", "NOTES.MD"},
        {"A.B", "A.B"},
        {"x", "X"},
        {"My Document.docx", "MY6A82~1.DOC"},   // blank dropped, extension cut,
        {"My Documents.docx", "MY1DFB~1.DOC"},  // a shared prefix: hashed
        {".profile", "PROFIL~1"},               // leading dot dropped
        {"a+b,c;d=e[f]g.txt", "A_B_C_~1.TXT"},  // refused characters
        {"archive.tar.gz", "ARCHIV~1.GZ"},      // inner dots dropped
        {"caf\xc3\xa9.txt", "CAF_~1.TXT"},      // one "_" for a UTF-8 character
        {"tab\there", "TAB_HE~1"},              // control byte
        {"\x01\x7f", "__~1"},
        {"FOO.", "FOO~1"},
        {"TOOLONGNAME", "TOOLON~1"},
        {"verylongfilename.c", "VERYLO~1.C"},
        {"...", "_~1"},
    });
}

TEST(ShortNames, TildeNumbersSkipNamesAlreadyTaken) {
    expect_aliases({
        {"MYDOCU~1.DOC", "MYDOCU~1.DOC"},
        {"My Document.docx", "MY6A82~2.DOC"},
        {"MY1DFB~1.DOC", "MY1DFB~1.DOC"},
        {"My Documents.docx", "MY1DFB~2.DOC"},  // its hashed alias is a host name
        {"my6a82~1.doc", "MY6A82~1.DOC"},       // case-only names come before numbering
        {"My Documentz.docx", "MYA44A~1.DOC"},
        {"NOTESF~1.TXT", "NOTESF~1.TXT"},
        {"notes file.txt", "NOTESF~2.TXT"},  // alone with its prefix, ~1 taken
    });
}

// Each alias of a run comes from its own host name (four hex digits of a
// hash of it), not from its rank among the others.
TEST(ShortNames, LongRunsGetAliasesFromTheirOwnNames) {
    const char* hashes[] = {"F244", "8ED4", "E130", "3D2D", "247C", "3340",
                            "F781", "521C", "3A8E", "3CF6", "5E70", "2631"};
    std::vector<Case> cases;
    for (int i = 1; i <= 12; ++i) {
        char host[32];
        std::snprintf(host, sizeof host, "longfilename%02d.txt", i);
        cases.push_back({host, std::string("LO") + hashes[i - 1] + "~1.TXT"});
    }
    expect_aliases(cases);
}

// An alias is made from a name's first characters: whatever stands past a
// base of nine or an extension of four (blanks, dots and refused characters
// on the way counted as they are met) leaves the alias as it is.
TEST(ShortNames, WhatStandsPastTheKeptCharactersLeavesTheAliasAlone) {
    expect_aliases({
        {"ABCDEFGH.TXT", "ABCDEFGH.TXT"},
        {"ABCDEFGHI.TXT", "AB0D63~1.TXT"},
        {"ABCDEFGH I", "AB3DBB~1"},
        {"ABCDEFG H", "AB1B81~1"},
        {"ABCDEFGH.TEXT", "ABCDEF~1.TEX"},
        {"ABCDEFGH.T X", "ABCDEF~1.TX"},
        {"ABCDEFGH.TX*", "ABCDEF~1.TX_"},
        {"ABCDEFGH.TXTX Y", "AB8301~1.TXT"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.TXT", "ABCD60~1.TXT"},
        {"Quarterly Report 1996.doc", "QU3F57~1.DOC"},
        {"Quarterly Report 1997.doc", "QU1E1C~1.DOC"},
        {"Quarterly.doc", "QUF52F~1.DOC"},
        {"R\xc3\xa9sum\xc3\xa9 tr\xc3\xa8s long.text", "R_SUM_~1.TEX"},
        {"\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89", "______~1"},
        {".profile", "PROFIL~1"},
        {"x.", "X~1"},
    });
}

TEST(ShortNames, NumbersBeyondNineShortenTheBase) {
    std::vector<Case> cases;
    for (int i = 1; i <= 9; ++i) {
        const std::string taken = "LONGFI~" + std::to_string(i) + ".TXT";
        cases.push_back({taken, taken});
    }
    cases.push_back({"longfilename.txt", "LONGF~10.TXT"});
    expect_aliases(cases);
}

// A random host name from a small stock, so that prefixes are shared, upper-
// case forms are taken and host names look like aliases. The generator's
// own numbers (not a distribution's) keep the names the same everywhere.
std::string random_name(std::mt19937& rng) {
    static const char* const prefixes[] = {"report", "Report", "my document", "photo",
                                           "a",      "readme", "Readme",      "longname"};
    static const char* const exts[] = {"", ".txt", ".TXT", ".jpeg", ".c", ".tar.gz"};
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    std::string name = prefixes[pick(std::size(prefixes))];
    switch (pick(4)) {
    case 0:  // a long name
        name += ' ' + std::to_string(rng() % 1000);
        break;
    case 1:  // at most eight characters: kept, upper-cased or lossy
        name = name.substr(0, 1 + pick(8));
        break;
    case 2: {  // a host name in the form of an alias
        char tail[16];
        std::snprintf(tail, sizeof tail, pick(2) ? "~%u" : "%04X~1",
                      static_cast<unsigned>(rng() % 10));
        name = dos_upper(name.substr(0, 2)) + tail;
        break;
    }
    default:  // the upper-case form of a short one
        name = dos_upper(name.substr(0, 1 + pick(7)));
    }
    return name + exts[pick(std::size(exts))];
}

std::map<std::string, std::string> alias_map(const std::set<std::string>& names) {
    const std::vector<std::string> sorted(names.begin(), names.end());
    const std::vector<std::string> aliases = aliases_of(sorted);
    std::map<std::string, std::string> out;
    for (std::size_t i = 0; i < sorted.size(); ++i) out[sorted[i]] = aliases[i];
    std::set<std::string> unique(aliases.begin(), aliases.end());
    EXPECT_EQ(unique.size(), aliases.size()) << "aliases not unique";
    return out;
}

// The names of before whose aliases differ in after.
std::vector<std::string> moved(const std::map<std::string, std::string>& before,
                               const std::map<std::string, std::string>& after) {
    std::vector<std::string> out;
    for (const auto& [name, alias] : before) {
        auto it = after.find(name);
        if (it != after.end() && it->second != alias)
            out.push_back(name + ": " + alias + " -> " + it->second);
    }
    return out;
}

TEST(ShortNames, OneNameAddedOrRemovedMovesAtMostOneOtherAlias) {
    std::mt19937 rng(17);
    for (int trial = 0; trial < 400; ++trial) {
        std::set<std::string> names;
        const std::size_t size = 1 + rng() % 150;
        while (names.size() < size) names.insert(random_name(rng));
        const auto base = alias_map(names);

        std::string added;
        do added = random_name(rng);
        while (names.count(added));
        std::set<std::string> with = names;
        with.insert(added);
        const auto grown = alias_map(with);
        const std::vector<std::string> by_adding = moved(base, grown);
        EXPECT_LE(by_adding.size(), 1u)
            << "adding " << added << ": " << testing::PrintToString(by_adding);
        // The same directory gives the same aliases however it was come to.
        EXPECT_EQ(alias_map(with), grown);

        auto gone = names.begin();
        std::advance(gone, static_cast<long>(rng() % names.size()));
        const std::string removed = *gone;
        std::set<std::string> without = names;
        without.erase(removed);
        const std::vector<std::string> by_removing = moved(base, alias_map(without));
        EXPECT_LE(by_removing.size(), 1u)
            << "removing " << removed << ": " << testing::PrintToString(by_removing);
    }
}

// A thousand long names sharing one prefix, and one more that sorts in
// front of them all: numbering by rank would move every alias.
TEST(ShortNames, ANameAddedInFrontOfAThousandMovesNoneOfThem) {
    std::set<std::string> names;
    for (int i = 1; i <= 1000; ++i)
        names.insert("holiday photo " + std::to_string(1000 + i) + ".jpeg");
    const auto before = alias_map(names);
    names.insert("holiday photo 0000.jpeg");
    const auto after = alias_map(names);
    EXPECT_EQ(moved(before, after), std::vector<std::string>{});
    names.erase("holiday photo 1500.jpeg");
    EXPECT_LE(moved(after, alias_map(names)).size(), 1u);
}

TEST(ShortNames, ManyCollisionsStayUniqueAndQuick) {
    std::vector<std::string> names;
    for (int i = 0; i < 20000; ++i) names.push_back("common prefix " + std::to_string(i));
    const std::vector<std::string> got = aliases_of(names);
    std::vector<std::string> unique = got;
    std::sort(unique.begin(), unique.end());
    EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end());
    for (const std::string& a : got) EXPECT_TRUE(is_valid_short_name(a)) << a;
}

TEST(ShortNames, ValidNames) {
    for (const char* ok : {"A", "README.TXT", "12345678.123", "A-B_C~1.$$$", "{X}.!"})
        EXPECT_TRUE(is_valid_short_name(ok)) << ok;
    for (const char* bad :
         {"", "readme.txt", "123456789", "A.1234", "A.", ".A", "A B", "A+B", "A.B.C", "\xc3\xa9"})
        EXPECT_FALSE(is_valid_short_name(bad)) << bad;
}

TEST(ShortNames, CreationNamesAreUpperCaseAndCutAsDosCutsThem) {
    std::string host;
    ASSERT_TRUE(creation_name("file-inv.tlv", host));
    EXPECT_EQ(host, "FILE-INV.TLV");
    ASSERT_TRUE(creation_name("longfilename.text", host));
    EXPECT_EQ(host, "LONGFILE.TEX");
    for (const char* bad : {"", "A*.TXT", "A?", "A+B", "A B"})
        EXPECT_FALSE(creation_name(bad, host)) << bad;
}

TEST(ShortNames, PatternsMatchAsInDirectoryEntries) {
    struct Match {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Match table[] = {
        {"*.*", "README.TXT", true},
        {"*.*", "MAKEFILE", true},
        {"*", "MAKEFILE", true},
        {"*", "README.TXT", false},
        {"*.TXT", "README.TXT", true},
        {"*.txt", "README.TXT", true},
        {"READ?E.*", "README.TXT", true},
        {"R*.T?T", "README.TXT", true},
        {"A?.C", "A.C", true},
        {"A?.C", "AB.C", true},
        {"A?.C", "ABC.C", false},
        {"FOO", "FOOBAR", false},
        {"*.*", ".", true},
        {"*.*", "..", true},
        {"R*X.TXT", "README.TXT", true},
    };
    for (const Match& m : table)
        EXPECT_EQ(fcb_matches(fcb_form(m.pattern), fcb_form(m.name)), m.matches)
            << m.pattern << " against " << m.name;
}

// Only ASCII letters fold: the code page's accented letters above 7Fh are
// other names in either case, as DOS keeps them.
TEST(ShortNames, NamesAreTheSameButForTheCaseOfAsciiLetters) {
    using Names = std::pair<std::string, std::string>;
    const std::vector<Names> same = {
        {"readme.txt", "README.TXT"}, {"Util", "UTIL"}, {"CAF\x82", "CAF\x82"}, {"", ""}};
    const std::vector<Names> different = {
        {"README.TXT", "README.TX"},
        {"README.TXT", "README.TXU"},
        {"CAF\x82", "CAF\x90"},  // é and É
        {"a{", "A["},            // bytes 20h apart that are no letters
    };
    for (const auto& [a, b] : same) {
        EXPECT_TRUE(same_dos_name(a, b)) << a << " against " << b;
        EXPECT_TRUE(same_dos_name(b, a)) << b << " against " << a;
    }
    for (const auto& [a, b] : different) {
        EXPECT_FALSE(same_dos_name(a, b)) << a << " against " << b;
        EXPECT_FALSE(same_dos_name(b, a)) << b << " against " << a;
    }
}

}  // namespace
}  // namespace talliver::dos::host
